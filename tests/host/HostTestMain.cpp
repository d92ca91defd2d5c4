#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "HostXErrorHandler.h"

// Hosting a VST 3 module needs the message manager: instances are created, queried and given their state
// on the message thread, as in a host.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    installHostXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
