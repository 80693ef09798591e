#pragma once

namespace testsupport
{
/** The one way every test program treats X errors, installed once in main before any window is
    opened. Xlib's default handler would end the process on the first error, and the framework
    installs a handler of its own only in standalone applications.

    Every error is written to stderr with its error, request and resource codes. An error about a
    resource of another client (a window of a parallel test that closed while the framework was
    looking at the window stack) is only logged: nothing this program did caused it. Any other error
    fails the test that was running when it arrived, or the whole run when it arrived outside a
   test, so real faults in our window work still show. */
void installX11ErrorPolicy();

/** Fails the run's exit status when an error of our own arrived outside every test. */
[[nodiscard]] int exitStatusAfterX11Errors(int testStatus);
} // namespace testsupport
