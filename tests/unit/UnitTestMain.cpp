#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined(__SANITIZE_THREAD__)
// Saving copies a field while the audio thread may be recording into it: a rolling snapshot by
// design (see FieldEngine::copyFieldTo), each sample a whole aligned float. That one race is
// expected; every other one is reported. (copyRecording's copy tells the sanitizer itself.)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:FieldEngine::copyFieldTo\n";
}

// A long enough history to name the earlier access of a race (the suppression above needs it).
extern "C" const char* __tsan_default_options()
{
    return "history_size=7";
}
#endif

// The processor starts a timer and owns framework objects that expect the message manager.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
