#pragma once

#include <cstdint>
#include <vector>

namespace hosttest
{
/** The pixels of an X window as the X server shows it, child windows included (a plug-in's
    embedded view is one), as 0xAARRGGBB values row by row. Empty when the window cannot be read:
    no display, or a window that is not mapped. Kept apart from the framework's headers, whose
    names clash with Xlib's. */
[[nodiscard]] std::vector<std::uint32_t> captureX11Window(unsigned long window, int width,
                                                          int height);
} // namespace hosttest
