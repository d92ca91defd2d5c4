#include <gtest/gtest.h>

#include "EditorRig.h"
#include "editor/CaptionLists.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <memory>
#include <string>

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

// In the editor, a caption chosen in a box sets the bound parameter to the choice of the same index.
struct ChosenCaptionCase
{
    const char* boxId;
    const char* caption;
    int choice;
};

void PrintTo (const ChosenCaptionCase& c, std::ostream* os) { *os << c.boxId << " " << c.caption; }

class ChosenCaption : public ::testing::TestWithParam<ChosenCaptionCase> {};

TEST_P (ChosenCaption, SetsTheChoiceOfTheSameIndex)
{
    using namespace marrowfen::editorRig;
    const auto& c = GetParam();
    ProcessorDriver driver;
    VanqMarrowfenEditor editor (driver.processor);

    auto& box = findComponent<juce::ComboBox> (editor, c.boxId);
    int chosenId = 0;
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == c.caption)
            chosenId = box.getItemId (i);
    ASSERT_NE (chosenId, 0) << "no item " << c.caption;

    box.setSelectedId (chosenId); // what the box's menu does with the user's choice
    deliverPendingMessages();
    EXPECT_EQ (driver.parameter (c.boxId), (float) c.choice);
}

INSTANTIATE_TEST_SUITE_P (
    EveryList, ChosenCaption,
    ::testing::Values (ChosenCaptionCase { "h3_filterType", "BITCRUSH", 5 },       // the last texture
                       ChosenCaptionCase { "h1_lfoDivision", "1/8 T", 17 },        // the last division
                       ChosenCaptionCase { "h4_lfo2Division", "1/1 D", 10 },       // the first dotted one
                       ChosenCaptionCase { "h6_lfo2Destination", "STUTTER DECAY", 17 },
                       ChosenCaptionCase { "h2_lfoDestination", "SIZE / LOCK", 5 }));
