#include "X11ErrorPolicy.h"

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names. The internal header
// gives the connection's resource id range.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
namespace
{
/** The errors of our own that no test has answered for yet. */
struct PendingErrors
{
    std::mutex lock;
    std::vector<std::string> descriptions;

    void add(std::string description)
    {
        const std::scoped_lock guard{lock};
        descriptions.push_back(std::move(description));
    }

    std::vector<std::string> take()
    {
        const std::scoped_lock guard{lock};
        return std::exchange(descriptions, {});
    }
};

PendingErrors& pendingErrors()
{
    static PendingErrors errors;
    return errors;
}

/** Whether the error is about a window of another program: Xlib gives every client its own
    range of resource ids, and another program's window may close at any moment. */
bool isAboutAnotherClientsWindow(Display* display, const XErrorEvent& error)
{
    const bool aboutAWindow = error.error_code == BadWindow || error.error_code == BadDrawable;
    return aboutAWindow && error.resourceid != 0 &&
           (error.resourceid & ~display->resource_mask) != display->resource_base;
}

int logError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    const bool ours = !isAboutAnotherClientsWindow(display, *error);

    char line[512] = {};
    std::snprintf(line, sizeof(line),
                  "X error: %s (error code %d, request code %d, minor code %d, resource 0x%lx%s)",
                  text, error->error_code, error->request_code, error->minor_code,
                  error->resourceid, ours ? "" : ", a window of another client: ignored");
    std::fprintf(stderr, "%s\n", line);
    if (ours)
        pendingErrors().add(line);
    return 0;
}

int logConnectionLoss(Display*)
{
    // Xlib ends the process after this returns: say why before it does.
    std::fprintf(stderr, "X error: the connection to the X server was lost\n");
    std::fflush(stderr);
    return 0;
}

/** Fails the running test with every error of ours that arrived while it ran. */
class FailTestsOnX11Errors : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        // Errors from before this test belong to no test: they fail the run at its end.
        for (auto& description : pendingErrors().take())
            earlier.push_back(std::move(description));
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const auto& description : pendingErrors().take())
            ADD_FAILURE() << description;
    }

public:
    std::vector<std::string> earlier;
};

FailTestsOnX11Errors* listener = nullptr;
} // namespace

void installX11ErrorPolicy()
{
    XSetErrorHandler(logError);
    XSetIOErrorHandler(logConnectionLoss);
    auto owned = std::make_unique<FailTestsOnX11Errors>();
    listener = owned.get();
    // The listener list takes ownership of its listeners.
    testing::UnitTest::GetInstance()->listeners().Append(owned.release());
}

int exitStatusAfterX11Errors(int testStatus)
{
    auto outside = pendingErrors().take();
    if (listener != nullptr)
        outside.insert(outside.begin(), listener->earlier.begin(), listener->earlier.end());
    for (const auto& description : outside)
        std::fprintf(stderr, "outside every test: %s\n", description.c_str());
    return outside.empty() ? testStatus : 1;
}
} // namespace testsupport
