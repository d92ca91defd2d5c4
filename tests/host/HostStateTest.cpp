#include "PluginHostFixture.h"

#include "ExpectedParameters.h"

#include "../unit/StateBlob.h"

namespace
{
juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// The plug-in's own saved state inside a host's: a VST 3 instance's component state, which the
// framework's wrapper follows with data of its own (the reader stops where the layout ends).
std::optional<stateblob::Blob> pluginState (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return std::nullopt;

    const auto* component = xml->getChildByName ("IComponent");
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    return stateblob::parse (state);
}

bool hasSound (const std::optional<stateblob::Audio>& audio)
{
    if (audio)
        for (int c = 0; c < 2; ++c)
            for (float sample : audio->channel (c))
                if (sample != 0.0f)
                    return true;
    return false;
}

// Settings a user might make, as parameter index and the normalised value a host stores; each lands on a
// legal value of its parameter.
const std::pair<int, float> changedSettings[] {
    { 1, (87.5f - 30.0f) / 270.0f },                                      // BPM 87.5 of 30 to 300
    { 4, 1.0f },                                                          // Master FX: Reverb, the last choice
    { 27, 1.0f },                                                         // Play on
    { 35, (72.0f - 36.0f) / 48.0f },                                      // Root Note 72 of 36 to 84
    { headParameterIndex (3, 2),                                          // Head 3 Cutoff 1234.5 Hz
      juce::NormalisableRange<float> (20.0f, 20000.0f, 0.1f, 0.25f).convertTo0to1 (1234.5f) },
    { headParameterIndex (6, 33),                                         // Head 6 Position 3.125
      juce::NormalisableRange<float> (0.005f, 5.995f, 0.001f, 0.5f).convertTo0to1 (3.125f) },
    { stepParameterIndex (1, 1, 0), 0.0f },                               // Head 1 Step 1, on by default
    { stepParameterIndex (4, 16, 0), 1.0f },                              // Head 4 Step 16
    { stepParameterIndex (2, 128, 2), 0.5f / 1.5f },                      // Head 2 Step 128 Accent 0.5 of 0 to 1.5
};
} // namespace

class HostState : public PluginHostFixture
{
protected:
    static void applyChangedSettings (juce::AudioPluginInstance& instance)
    {
        for (const auto& [index, value] : changedSettings)
        {
            auto* parameter = instance.getParameters()[index];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    }

    // Every one of the plug-in's parameters on `restored` holds the value it has on `original`.
    static void expectSameParameters (juce::AudioPluginInstance& restored, juce::AudioPluginInstance& original)
    {
        for (int i = 0; i < numPluginParameters; ++i)
        {
            const auto& expected = *original.getParameters()[i];
            const auto& actual = *restored.getParameters()[i];
            EXPECT_FLOAT_EQ (actual.getValue(), expected.getValue()) << expected.getName (100);
            EXPECT_EQ (actual.getCurrentValueAsText(), expected.getCurrentValueAsText()) << expected.getName (100);
        }
    }
};

TEST_F (HostState, DefaultStateLoadsIntoAFreshInstance)
{
    auto original = createInstance();
    ASSERT_NE (original, nullptr);

    const auto state = saveState (*original);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    expectSameParameters (*restored, *original);
    EXPECT_TRUE (saveState (*restored) == state) << "loading and saving again changes nothing";
}

TEST_F (HostState, ChangedParametersComeBackInAFreshInstance)
{
    auto original = createInstance();
    ASSERT_NE (original, nullptr);
    applyChangedSettings (*original);

    for (const auto& [index, value] : changedSettings)
        ASSERT_NE (value, original->getParameters()[index]->getDefaultValue()) << "parameter " << index << " keeps its default";

    const auto state = saveState (*original);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    expectSameParameters (*restored, *original);
}

// While the transport runs, a host's parameter changes reach the plug-in through the audio callback rather
// than through its controller; they must be in the saved state all the same.
TEST_F (HostState, ChangesMadeWhilePlayingAreSaved)
{
    auto original = createPreparedInstance();
    ASSERT_NE (original, nullptr);

    playHeadAt (*original, 120.0, 0.0, true);
    render (*original, juce::AudioBuffer<float> (2, blockSize));
    applyChangedSettings (*original);
    render (*original, juce::AudioBuffer<float> (2, 4 * blockSize));

    const auto state = saveState (*original);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    expectSameParameters (*restored, *original);
}

TEST_F (HostState, StateLoadsIntoAnInstanceThatIsProcessing)
{
    auto original = createInstance();
    ASSERT_NE (original, nullptr);
    applyChangedSettings (*original);
    const auto state = saveState (*original);

    auto restored = createPreparedInstance();
    ASSERT_NE (restored, nullptr);
    playHeadAt (*restored, 120.0, 0.0, false);
    render (*restored, stereoSine (blockSize));

    restored->setStateInformation (state.getData(), (int) state.getSize());
    const auto output = render (*restored, stereoSine (4 * blockSize));

    expectSameParameters (*restored, *original);
    EXPECT_TRUE (std::isfinite (output.getMagnitude (0, output.getNumSamples())));
}

// Audio recorded into the field while the host's transport played is part of the saved state and
// comes back, sample for sample and with its position facts, in a fresh instance.
TEST_F (HostState, RecordedFieldsComeBackInAFreshInstance)
{
    auto original = createPreparedInstance();
    ASSERT_NE (original, nullptr);
    playHeadAt (*original, 120.0, 0.0, true);
    render (*original, stereoSine (16 * blockSize));

    const auto state = saveState (*original);
    const auto recorded = pluginState (state);
    ASSERT_TRUE (recorded.has_value()) << "the component state follows the layout";
    ASSERT_TRUE (recorded->fields[0].present);
    EXPECT_EQ (recorded->fields[0].numSamples, 384000) << "4 bars at 120 bpm, 48 kHz";
    EXPECT_TRUE (hasSound (recorded->fields[0].audio)) << "the sine was recorded";

    auto restored = createPreparedInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    // Stopped, with a position: the field is held, so this block records nothing over it.
    playHeadAt (*restored, 120.0, 0.0, false);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    render (*restored, silence);

    const auto again = pluginState (saveState (*restored));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->activeField, recorded->activeField);

    for (size_t f = 0; f < 2; ++f)
    {
        const auto& expected = recorded->fields[f];
        const auto& actual = again->fields[f];
        ASSERT_EQ (actual.present, expected.present) << "field " << f;
        if (! expected.present)
            continue;

        EXPECT_EQ (actual.numSamples, expected.numSamples) << "field " << f;
        EXPECT_EQ (actual.lengthSeconds, expected.lengthSeconds) << "field " << f;
        EXPECT_EQ (actual.writePosition, expected.writePosition) << "field " << f;
        EXPECT_EQ (actual.fieldOrigin, expected.fieldOrigin) << "field " << f;
        EXPECT_EQ (actual.songPosition, expected.songPosition) << "field " << f;
        EXPECT_EQ (actual.samplesPerBeat, expected.samplesPerBeat) << "field " << f;
        EXPECT_EQ (actual.gridValid, expected.gridValid) << "field " << f;
        ASSERT_TRUE (actual.audio.has_value() && expected.audio.has_value()) << "field " << f;
        EXPECT_TRUE (actual.audio->left == expected.audio->left) << "field " << f << ", channel 0";
        EXPECT_TRUE (actual.audio->right == expected.audio->right) << "field " << f << ", channel 1";
    }
}

// A host deactivates and reactivates its plug-ins around an export, a buffer-size change or a
// restart of its audio engine (VST 3 setActive (false), setupProcessing, setActive (true)). The
// fields that a loaded state brought, and the recording made since, are still there afterwards.
TEST_F (HostState, FieldsSurviveDeactivateAndReactivate)
{
    auto recorder = createPreparedInstance();
    ASSERT_NE (recorder, nullptr);
    playHeadAt (*recorder, 120.0, 0.0, true);
    render (*recorder, stereoSine (16 * blockSize));
    const auto state = saveState (*recorder);

    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (state.getData(), (int) state.getSize());

    // Stopped, with a position: the field is held while the audio thread takes the loaded fields over.
    playHeadAt (*instance, 120.0, 0.0, false);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    render (*instance, silence);

    const auto before = pluginState (saveState (*instance));
    ASSERT_TRUE (before.has_value());
    ASSERT_TRUE (before->fields[0].present);
    ASSERT_TRUE (hasSound (before->fields[0].audio)) << "the loaded field holds the recorded sine";

    // Deactivated and set up again at the same rate with another block size, then with the one it had.
    instance->releaseResources();
    instance->prepareToPlay (sampleRate, 2 * blockSize);
    instance->releaseResources();
    instance->prepareToPlay (sampleRate, blockSize);
    render (*instance, silence);

    const auto after = pluginState (saveState (*instance));
    ASSERT_TRUE (after.has_value());
    EXPECT_EQ (after->activeField, before->activeField);

    for (size_t f = 0; f < 2; ++f)
    {
        const auto& expected = before->fields[f];
        const auto& actual = after->fields[f];
        ASSERT_EQ (actual.present, expected.present) << "field " << f;
        if (! expected.present)
            continue;

        EXPECT_EQ (actual.numSamples, expected.numSamples) << "field " << f;
        EXPECT_EQ (actual.writePosition, expected.writePosition) << "field " << f;
        EXPECT_EQ (actual.gridValid, expected.gridValid) << "field " << f;
        ASSERT_TRUE (actual.audio.has_value() && expected.audio.has_value()) << "field " << f;
        EXPECT_TRUE (actual.audio->left == expected.audio->left) << "field " << f << ", channel 0";
        EXPECT_TRUE (actual.audio->right == expected.audio->right) << "field " << f << ", channel 1";
    }
}

// A host that bypasses the plug-in calls its bypassed callback instead of the audio one. A project
// loaded then takes effect all the same: its active field is the one the instance reports (through
// the tail length, which covers the active field) and saves, not the field it played before.
TEST_F (HostState, AStateLoadedUnderBypassTakesEffectWhileBypassed)
{
    constexpr int recordedField = 19; // "Recorded Field": A, B

    // The project: field B recorded at 60 bpm (4 bars: 768,000 samples, 16 s), saved while the host
    // bypassed the plug-in.
    auto recorder = createPreparedInstance();
    ASSERT_NE (recorder, nullptr);
    recorder->getParameters()[recordedField]->setValueNotifyingHost (1.0f);
    playHeadAt (*recorder, 60.0, 0.0, false); // stopped: the field switch happens at once
    render (*recorder, juce::AudioBuffer<float> (2, blockSize));
    playHeadAt (*recorder, 60.0, 0.0, true);
    render (*recorder, stereoSine (8 * blockSize));
    renderBypassed (*recorder, juce::AudioBuffer<float> (2, blockSize));

    const auto state = saveState (*recorder);
    const auto project = pluginState (state);
    ASSERT_TRUE (project.has_value());
    ASSERT_EQ (project->activeField, 1);
    ASSERT_EQ (project->fields[1].numSamples, 768000);
    ASSERT_TRUE (hasSound (project->fields[1].audio));

    // The instance plays field A at 120 bpm (4 bars: 8 s) until the host bypasses it.
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    playHeadAt (*instance, 120.0, 0.0, true);
    render (*instance, stereoSine (4 * blockSize));
    ASSERT_NEAR (instance->getTailLengthSeconds(), 8.0, 1.0 / sampleRate);
    renderBypassed (*instance, stereoSine (blockSize));

    instance->setStateInformation (state.getData(), (int) state.getSize());
    const auto input = stereoSine (2 * blockSize);
    const auto output = renderBypassed (*instance, input);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << "still bypassed";

    EXPECT_NEAR (instance->getTailLengthSeconds(), 16.0, 1.0 / sampleRate) << "the loaded field B is the active one";

    const auto again = pluginState (saveState (*instance));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->activeField, 1);
    ASSERT_TRUE (again->fields[1].present);
    EXPECT_EQ (again->fields[1].numSamples, 768000);
    EXPECT_EQ (again->fields[1].writePosition, project->fields[1].writePosition);
    ASSERT_TRUE (again->fields[1].audio.has_value());
    EXPECT_TRUE (again->fields[1].audio->left == project->fields[1].audio->left);
    EXPECT_TRUE (again->fields[1].audio->right == project->fields[1].audio->right);
}
