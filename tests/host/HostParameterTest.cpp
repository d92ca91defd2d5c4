#include "ExpectedParameters.h"
#include "PluginHostFixture.h"

#include <set>

namespace
{
// The framework's client appends these after the plug-in's own parameters: its bypass switch, then one
// stand-in per MIDI controller (130 controller numbers on each of 16 channels) so that hosts which turn
// controllers into parameter changes can still deliver them.
constexpr int bypassIndex = numPluginParameters;
constexpr int midiControllersPerChannel = 130;
constexpr int numMidiControllerProxies = 16 * midiControllersPerChannel;

// Gives the ID string a host stores for the parameter, or an empty String when the parameter is
// not a HostedAudioProcessorParameter.
juce::String hostedId (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return {};
}
} // namespace

class HostParameters : public PluginHostFixture
{
public:
    // The base suite setup runs first. HasFatalFailure skips creating an instance when that setup
    // failed, which leaves shared null.
    static void SetUpTestSuite()
    {
        PluginHostFixture::SetUpTestSuite();

        // Listing parameters does not change an instance, so the suite shares one.
        if (! HasFatalFailure())
            shared = createInstance();
    }

    // The shared instance is destroyed before the base suite teardown, so it goes while the
    // fixture's suite-level state still exists.
    static void TearDownTestSuite()
    {
        shared.reset();
        PluginHostFixture::TearDownTestSuite();
    }

protected:
    void SetUp() override
    {
        PluginHostFixture::SetUp();
        // Each test stops here with a fatal failure instead of dereferencing a null shared
        // instance.
        ASSERT_NE (shared, nullptr);
    }

    // Returns the array by reference, and its indices are the positions a host lists.
    static const juce::Array<juce::AudioProcessorParameter*>& parameters() { return shared->getParameters(); }

    static std::unique_ptr<juce::AudioPluginInstance> shared;
};

std::unique_ptr<juce::AudioPluginInstance> HostParameters::shared;

TEST_F (HostParameters, ListsOwnParametersThenBypassThenMidiControllerStandIns)
{
    ASSERT_EQ (parameters().size(), numPluginParameters + 1 + numMidiControllerProxies);

    auto* bypass = parameters()[bypassIndex];
    EXPECT_EQ (shared->getBypassParameter(), bypass);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_TRUE (bypass->isAutomatable());
    // A normalised value of 0 means bypass is off.
    EXPECT_EQ (bypass->getValue(), 0.0f) << "an insert starts active";

    for (int i = 0; i < numPluginParameters; ++i)
        ASSERT_TRUE (parameters()[i]->isAutomatable()) << "parameter " << i;

    // Channel by channel, controller by controller; a host must not offer them for automation.
    for (int p = 0; p < numMidiControllerProxies; ++p)
    {
        const auto& proxy = *parameters()[bypassIndex + 1 + p];
        // The index splits into channel and controller, both counted from 0. For example, p = 131
        // gives 131 / 130 = 1 and 131 % 130 = 1, so the name is "MIDI CC 1|1".
        const auto expectedName = "MIDI CC " + juce::String (p / midiControllersPerChannel) + "|"
                                  + juce::String (p % midiControllersPerChannel);

        ASSERT_EQ (proxy.getName (100), expectedName) << "stand-in " << p;
        ASSERT_FALSE (proxy.isAutomatable()) << expectedName;
    }
}

TEST_F (HostParameters, OwnParametersCarryTheirNamesInLayoutOrder)
{
    const auto expected = expectedParameters();
    // A matching count keeps expected[i] in range in the loop below.
    ASSERT_EQ ((int) expected.size(), numPluginParameters);
    ASSERT_GE (parameters().size(), numPluginParameters);

    int mismatches = 0;

    for (int i = 0; i < numPluginParameters; ++i)
    {
        const auto name = parameters()[i]->getName (1024);

        // ++mismatches runs only on a mismatch because of the short-circuit. Every mismatch is
        // counted, but only the first 10 are reported.
        if (name != expected[(size_t) i].name && ++mismatches <= 10)
            ADD_FAILURE() << "parameter " << i << " is \"" << name << "\", expected \"" << expected[(size_t) i].name << "\"";
    }

    EXPECT_EQ (mismatches, 0);
}

// Hosts keep automation lanes and saved values under the number the client derives from each string ID
// (its hash with the top bit cleared), so those numbers must follow the IDs and never collide.
TEST_F (HostParameters, HostIdsFollowTheStringIdsAndAreUnique)
{
    const auto expected = expectedParameters();
    ASSERT_GE (parameters().size(), numPluginParameters);

    int mismatches = 0;

    for (int i = 0; i < numPluginParameters; ++i)
    {
        // The mask clears the top bit, which keeps the number within 0 to 2147483647. It is then
        // compared as its decimal String form.
        const auto hash = (juce::uint32) expected[(size_t) i].id.hashCode() & 0x7fffffffu;
        const auto id = hostedId (*parameters()[i]);

        if (id != juce::String (hash) && ++mismatches <= 10)
            ADD_FAILURE() << "parameter " << i << " (" << expected[(size_t) i].id << ") has host ID " << id;
    }

    EXPECT_EQ (mismatches, 0);

    std::set<juce::String> seen;
    for (auto* parameter : parameters())
        EXPECT_TRUE (seen.insert (hostedId (*parameter)).second)
            << "host ID " << hostedId (*parameter) << " of \"" << parameter->getName (100) << "\" is taken twice";
}

// One expected row: the parameter's index, its name, its displayed text and its unit label.
struct DefaultText
{
    int index;
    const char* name;
    const char* text;
    const char* label;
};

// gtest prints a row by its index and name instead of its raw bytes.
void PrintTo (const DefaultText& row, std::ostream* os) { *os << row.index << " " << row.name; }

// gtest runs the inherited SetUpTestSuite for this suite too, so it also gets a shared instance in
// the same static member.
class HostParameterDefaults : public HostParameters,
                              public ::testing::WithParamInterface<DefaultText>
{
};

TEST_P (HostParameterDefaults, ShowsItsDefaultAsTheHostDisplaysIt)
{
    const auto& row = GetParam();
    // The row's index is checked before it is used to index the list.
    ASSERT_LT (row.index, parameters().size());

    const auto& parameter = *parameters()[row.index];
    EXPECT_EQ (parameter.getName (100), row.name);
    EXPECT_EQ (parameter.getCurrentValueAsText(), row.text);
    EXPECT_EQ (parameter.getLabel(), row.label);
    // getValue and getDefaultValue are both normalised, so a fresh instance must hold exactly its
    // defaults.
    EXPECT_FLOAT_EQ (parameter.getValue(), parameter.getDefaultValue()) << "a new instance holds its defaults";
}

// Percent parameters show their value times 100 rounded to a whole number; other floats show as many
// decimals as their step has; switches show On or Off; choices show their text.
INSTANTIATE_TEST_SUITE_P (Representative, HostParameterDefaults, ::testing::Values (
    DefaultText { 0, "Input", "100%", "%" },
    DefaultText { 1, "BPM", "120.0", "" },
    DefaultText { 4, "Master FX", "Off", "" },
    DefaultText { 5, "FX Source", "Heads", "" },
    DefaultText { 12, "FX Delay Division", "1/8", "" },
    DefaultText { 13, "FX Delay Time", "0.250", "" },
    DefaultText { 14, "FX Feedback", "35%", "%" },
    DefaultText { 17, "Freeze Buffer", "Off", "" },
    DefaultText { 26, "Freeze Quantize", "Bar", "" },
    DefaultText { 31, "Loop Level", "70%", "%" },
    DefaultText { 32, "MIDI On", "On", "" },
    DefaultText { 34, "Key Pitch", "Rate", "" },
    DefaultText { 35, "Root Note", "60", "" },
    DefaultText { 39, "heads Monitor Level", "100%", "%" },
    DefaultText { headParameterIndex (1, 2), "Head 1 Cutoff", "20000.0", "Hz" },
    DefaultText { headParameterIndex (1, 15), "Head 1 Pitch", "0.00", "st" },
    DefaultText { headParameterIndex (1, 16), "Head 1 Fine", "0.0", "cents" },
    DefaultText { headParameterIndex (1, 22), "Head 1 LFO Division", "1/4", "" },
    DefaultText { headParameterIndex (1, 25), "Head 1 LFO Depth", "0%", "%" },
    DefaultText { headParameterIndex (2, 29), "Head 2 LFO 2 Division", "1/4", "" },
    DefaultText { headParameterIndex (1, 33), "Head 1 Position", "0.250", "" },
    DefaultText { headParameterIndex (6, 33), "Head 6 Position", "5.980", "" },
    DefaultText { headParameterIndex (3, 39), "Head 3 Size Lock", "1/16", "" },
    DefaultText { headParameterIndex (4, 40), "Head 4 Level", "70%", "%" },
    DefaultText { headParameterIndex (5, 42), "Head 5 Slip", "0.000", "" },
    DefaultText { stepParameterIndex (1, 1, 0), "Head 1 Step 1", "On", "" },
    DefaultText { stepParameterIndex (1, 2, 0), "Head 1 Step 2", "Off", "" },
    DefaultText { stepParameterIndex (1, 1, 1), "Head 1 Step 1 Probability", "100%", "%" },
    DefaultText { stepParameterIndex (1, 1, 2), "Head 1 Step 1 Accent", "100%", "%" },
    DefaultText { stepParameterIndex (2, 3, 0), "Head 2 Step 3", "On", "" },
    DefaultText { stepParameterIndex (2, 1, 0), "Head 2 Step 1", "Off", "" },
    DefaultText { stepParameterIndex (6, 11, 0), "Head 6 Step 11", "On", "" },
    DefaultText { stepParameterIndex (6, 128, 2), "Head 6 Step 128 Accent", "100%", "%" }),
    [] (const auto& test) { return juce::String (test.param.name).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789").toStdString(); });
