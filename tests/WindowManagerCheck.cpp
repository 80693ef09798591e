// Exits with 0 when a window manager manages the default screen of $DISPLAY, 1 when none does
// and 2 when the display cannot be opened. The test script polls it until the display answers,
// then after starting the window manager: the framework's windows need one, and a manager that
// died at start-up leaves nothing else to notice.
#include <X11/Xlib.h>

namespace
{
bool redirectRefused = false;

int recordError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        redirectRefused = true;
    return 0;
}
} // namespace

int main()
{
    Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 2;

    // Only one client may redirect the root window's structure requests, and a window manager
    // is the client that does: the server refuses a second one with BadAccess.
    XSetErrorHandler(recordError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    XCloseDisplay(display);
    return redirectRefused ? 0 : 1;
}
