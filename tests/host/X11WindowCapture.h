#pragma once

#include <cstdint>
#include <vector>

namespace hosttest
{
/** The pixels of an X window as the X server shows it, child windows included (a plug-in's
    embedded view is one), as 0xAARRGGBB values row by row. Empty when the window cannot be read:
    no display, or a window that is not mapped. Kept apart from the framework's headers, whose
    names clash with Xlib's. */
/** Makes X errors harmless for the rest of the run, as the framework does only in a standalone
    application: Xlib's default handler would end the process on any error, such as a window of
    another process that vanished while the framework looked at the window stack. */
void ignoreX11Errors();

[[nodiscard]] std::vector<std::uint32_t> captureX11Window(unsigned long window, int width,
                                                          int height);
} // namespace hosttest
