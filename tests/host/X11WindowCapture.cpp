/*
 * Captures an X11 window as opaque ARGB values over a connection opened for each call, and can
 * silence X errors for the whole process. Error handlers are global in Xlib, so a capture swaps in
 * a counting one around the read and puts the previous one back. A read that raised an error
 * yields no pixels.
 */
#include "X11WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hosttest
{
namespace
{
// Errors seen by countError since captureX11Window last set it to zero.
int failedRequests = 0;

int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// Xlib's default handler ends the process on any error; a failed read just yields nothing here.
int countError(Display*, XErrorEvent*)
{
    ++failedRequests;
    return 0;
}

// Scales one colour channel to 0..255. With mask 0xF800 the shift is 11 and the mask becomes 31,
// so a field of 16 gives 16 * 255 / 31 = 131 and a full field gives 255.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask would make the loop below endless and the division fail.
    if (mask == 0)
        return 0;
    int shift = 0;
    while ((mask & 1UL) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return static_cast<std::uint32_t>(((pixel >> shift) & mask) * 255UL / mask);
}
} // namespace

void ignoreX11Errors()
{
    XSetErrorHandler(ignoreError);
}

std::vector<std::uint32_t> captureX11Window(unsigned long window, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return pixels;

    XSync(display, False);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable)
    {
        const auto previousHandler = XSetErrorHandler(countError);
        failedRequests = 0;
        // The rectangle must lie within the window; a larger width or height raises an X error and
        // leaves the result empty.
        XImage* const image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), AllPlanes, ZPixmap);
        // Brings in errors still on their way while countError is installed.
        XSync(display, False);
        XSetErrorHandler(previousHandler);

        if (image != nullptr && failedRequests == 0)
        {
            pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const auto pixel = XGetPixel(image, x, y);
                    // Alpha is forced to opaque: channels 0x12, 0x34 and 0x56 give 0xFF123456.
                    pixels.push_back(0xFF000000u | (channel(pixel, image->red_mask) << 16) |
                                     (channel(pixel, image->green_mask) << 8) |
                                     channel(pixel, image->blue_mask));
                }
        }
        if (image != nullptr)
            XDestroyImage(image);
    }

    XCloseDisplay(display);
    return pixels;
}
} // namespace hosttest
