#include "X11ErrorPolicy.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The framework's message manager must exist for the whole run: processors, value trees and
// widgets all expect it, as they do inside a host.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::installX11ErrorPolicy();
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        status = RUN_ALL_TESTS();
    }
    return testsupport::exitStatusAfterX11Errors(status);
}
