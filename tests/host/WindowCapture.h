#pragma once

#include <cstdint>
#include <vector>

namespace hosttest
{
/** Has the X server render the window and its children into memory of their own, so other
    programs' windows that overlap it (tests run in parallel) leave its pixels alone. */
void renderOffScreen(void* nativeWindowHandle);

/** Whether the X server has mapped the window and all its ancestors. */
[[nodiscard]] bool isWindowViewable(void* nativeWindowHandle);

/** The pixels of an X11 window, child windows included, row by row; empty when the window
    cannot be read. Kept apart from the framework's headers: Xlib's macros clash with them. */
[[nodiscard]] std::vector<std::uint32_t> captureWindowPixels(void* nativeWindowHandle);
} // namespace hosttest
