/*
 * Installs a process-wide Xlib error handler that returns without doing anything.
 */
#include "X11Errors.h"

#include <X11/Xlib.h>

namespace editortest
{
namespace
{
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void ignoreX11Errors()
{
    XSetErrorHandler(ignoreError);
}
} // namespace editortest
