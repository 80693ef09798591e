/*
 * Reads the pixels of X11 windows for the host tests over one shared Xlib connection. A window is
 * first redirected off screen, then polled until viewable, then captured; each function syncs with
 * the server so that it acts on the current state. Without a display, redirection does nothing and
 * the other two report false or an empty vector.
 */
#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <cstddef>

namespace hosttest
{
namespace
{
/** One connection for the whole run: a redirection lasts as long as the connection that made it. */
Display* getDisplay()
{
    // A failed open is remembered too: the null stays for the rest of the run.
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

Window toWindow(void* nativeWindowHandle)
{
    // The handle carries the window's number, not an address, so it is never dereferenced.
    return (Window) reinterpret_cast<std::uintptr_t>(nativeWindowHandle);
}
} // namespace

void renderOffScreen(void* nativeWindowHandle)
{
    auto* display = getDisplay();
    int eventBase = 0;
    int errorBase = 0;
    if (display == nullptr || !XCompositeQueryExtension(display, &eventBase, &errorBase))
        return;
    // In automatic mode the server still draws the window's contents to its parent, so it stays
    // visible on screen.
    XCompositeRedirectWindow(display, toWindow(nativeWindowHandle), CompositeRedirectAutomatic);
    XSync(display, False);
}

bool isWindowViewable(void* nativeWindowHandle)
{
    auto* display = getDisplay();
    if (display == nullptr)
        return false;
    XWindowAttributes attributes{};
    XSync(display, False);
    // A mapped window under an unmapped ancestor reports IsUnviewable and so gives false.
    return XGetWindowAttributes(display, toWindow(nativeWindowHandle), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

std::vector<std::uint32_t> captureWindowPixels(void* nativeWindowHandle)
{
    auto* display = getDisplay();
    if (display == nullptr)
        return {};

    const auto window = toWindow(nativeWindowHandle);
    std::vector<std::uint32_t> pixels;
    XWindowAttributes attributes{};
    XSync(display, False);
    if (XGetWindowAttributes(display, window, &attributes) != 0)
    {
        if (auto* image = XGetImage(display, window, 0, 0, (unsigned int)attributes.width,
                                    (unsigned int)attributes.height, AllPlanes, ZPixmap))
        {
            pixels.reserve((std::size_t)attributes.width * (std::size_t)attributes.height);
            // Pixel (x, y) lands at y * width + x, in the window's own pixel layout, with no
            // conversion of channels.
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                    pixels.push_back((std::uint32_t)XGetPixel(image, x, y));
            XDestroyImage(image);
        }
    }
    return pixels;
}
} // namespace hosttest
