#include "HostXErrorHandler.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Components, timers and the processor all expect the message manager. Some tests show windows
// and pop-up menus, as a host lets the editor do.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    installHostXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
