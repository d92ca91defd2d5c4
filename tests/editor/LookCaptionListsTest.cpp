#include <gtest/gtest.h>

#include "editor/CaptionLists.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <memory>

namespace
{
struct CaptionCase
{
    const char* name;
    const juce::StringArray* captions;
    const char* parameterId;
    int expectedCount;
};

void PrintTo (const CaptionCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class LookCaptionLists : public ::testing::TestWithParam<CaptionCase>
{
protected:
    // One processor for the table; it must go before the message manager does at the end of main.
    static void SetUpTestSuite() { processor = std::make_unique<VanqMarrowfenProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static inline std::unique_ptr<VanqMarrowfenProcessor> processor;
};

// Entry i of a box's list stands for choice i of its parameter, so each list must be the parameter's
// own choices in capitals, in the same order and of the same length.
TEST_P (LookCaptionLists, AreTheBoundParametersChoicesInCapitals)
{
    const auto& c = GetParam();

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->getValueTreeState().getParameter (c.parameterId));
    ASSERT_NE (choice, nullptr);

    ASSERT_EQ (c.captions->size(), c.expectedCount);
    ASSERT_EQ (choice->choices.size(), c.expectedCount);
    for (int i = 0; i < c.expectedCount; ++i)
        EXPECT_EQ ((*c.captions)[i], choice->choices[i].toUpperCase()) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P (
    EveryList, LookCaptionLists,
    ::testing::Values (CaptionCase { "HeadFx", &marrowfen::captions::headFxNames, "h1_filterType", 6 },
                       CaptionCase { "LfoDivision", &marrowfen::captions::lfoDivisionNames, "h1_lfoDivision", 18 },
                       CaptionCase { "Lfo2Division", &marrowfen::captions::lfoDivisionNames, "h6_lfo2Division", 18 },
                       CaptionCase { "LfoDestination", &marrowfen::captions::lfoDestinationNames, "h1_lfoDestination", 18 },
                       CaptionCase { "Lfo2Destination", &marrowfen::captions::lfoDestinationNames, "h6_lfo2Destination", 18 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LookCaptionSpelling, MatchesTheCaptionsTheEditorShows)
{
    using namespace marrowfen::captions;
    EXPECT_EQ (headFxNames.joinIntoString ("|"), juce::String ("OFF|LOW-PASS|HIGH-PASS|BAND-PASS|SATURATION|BITCRUSH"));
    EXPECT_EQ (lfoDivisionNames.joinIntoString ("|"),
               juce::String ("8 BARS|4 BARS|2 BARS|1/1|1/2|1/4|1/8|1/16|1/32|1/64|1/1 D|1/2 D|1/4 D|1/8 D|1/1 T|1/2 T|1/4 T|1/8 T"));
    EXPECT_EQ (lfoDestinationNames.joinIntoString ("|"),
               juce::String ("OFF|POSITION|RATE|LEVEL|SLIP|SIZE / LOCK|PITCH|CUTOFF|FINE|PLAYBACK AMOUNT|RESONANCE|SAT DRIVE|"
                             "SAT TONE|CRUSH BITS|CRUSH DOWNSAMPLE|STUTTER DIVISION|STUTTER REPEATS|STUTTER DECAY"));
}
