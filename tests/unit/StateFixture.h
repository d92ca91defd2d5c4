#pragma once

// Helpers the saved-state tests share: saving and loading through the processor's host interface,
// reading the saved blob back with the tests' own parser, and crafting parameter trees.

#include <gtest/gtest.h>

#include "ProcessorFixture.h"
#include "StateBlob.h"

#include <map>
#include <string>

namespace statetest
{
inline juce::MemoryBlock save (VanqMarrowfenProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void load (VanqMarrowfenProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The processor's saved state, read back; every state the processor writes must read back whole.
inline stateblob::Blob savedBlob (VanqMarrowfenProcessor& processor)
{
    const auto block = save (processor);
    auto blob = stateblob::parse (block);
    if (! blob)
    {
        ADD_FAILURE() << "the saved state does not follow the layout (" << block.getSize() << " bytes)";
        return {};
    }
    EXPECT_EQ (blob->bytesRead, block.getSize()) << "bytes after the last field record";
    return *blob;
}

inline float rawValue (VanqMarrowfenProcessor& processor, const juce::String& id)
{
    auto* raw = processor.getValueTreeState().getRawParameterValue (id);
    if (raw == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return 0.0f;
    }
    return raw->load();
}

inline void setValue (VanqMarrowfenProcessor& processor, const juce::String& id, float realValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

// The "value" of every PARAM child (or VALUE child of a scene), by "id".
inline std::map<std::string, double> valuesById (const juce::ValueTree& tree)
{
    std::map<std::string, double> values;
    for (const auto& child : tree)
        if (child.hasProperty ("id"))
            values[child.getProperty ("id").toString().toStdString()] = (double) child.getProperty ("value");
    return values;
}

inline int countChildren (const juce::ValueTree& tree, const juce::Identifier& type)
{
    int count = 0;
    for (const auto& child : tree)
        count += child.hasType (type) ? 1 : 0;
    return count;
}

// Exact sample equality (a bit-identical round trip; -0 and +0 alike).
inline void expectSameAudio (const std::optional<stateblob::Audio>& actual, const std::optional<stateblob::Audio>& expected,
                             const std::string& what)
{
    ASSERT_TRUE (actual.has_value()) << what << ": the audio does not inflate";
    ASSERT_TRUE (expected.has_value()) << what << ": the expected audio does not inflate";
    ASSERT_EQ (actual->size(), expected->size()) << what;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected->size(); ++i)
            ASSERT_EQ (actual->channel (c)[(size_t) i], expected->channel (c)[(size_t) i])
                << what << ", channel " << c << ", sample " << i;
}

inline void expectSameField (const stateblob::Field& actual, const stateblob::Field& expected, const std::string& what)
{
    ASSERT_EQ (actual.present, expected.present) << what;
    if (! expected.present)
        return;

    EXPECT_EQ (actual.numSamples, expected.numSamples) << what;
    EXPECT_EQ (actual.lengthSeconds, expected.lengthSeconds) << what;
    EXPECT_EQ (actual.writePosition, expected.writePosition) << what;
    EXPECT_EQ (actual.fieldOrigin, expected.fieldOrigin) << what;
    EXPECT_EQ (actual.songPosition, expected.songPosition) << what;
    EXPECT_EQ (actual.samplesPerBeat, expected.samplesPerBeat) << what;
    EXPECT_EQ (actual.gridValid, expected.gridValid) << what;
    expectSameAudio (actual.audio, expected.audio, what);
}

// A parameter tree as XML text: our root with "stutterOnly" set, the given PARAM values and any
// further children (already written as XML).
inline std::string treeXml (const std::map<std::string, std::string>& params, const std::string& moreChildren = {},
                            const std::string& rootTag = "VanqMarrowfenState")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + " stutterOnly=\"1\">\n";
    for (const auto& [id, value] : params)
        xml += "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\n";
    return xml + moreChildren + "</" + rootTag + ">\n";
}

// A tree that holds both fields frozen, so that a rendered block leaves their audio as it is.
inline std::string frozenTreeXml (std::map<std::string, std::string> params = {})
{
    params.emplace ("freeze", "1");
    params.emplace ("freezeB", "1");
    return treeXml (params);
}

inline std::string xmlOf (const juce::ValueTree& tree) { return tree.toXmlString().toStdString(); }

inline juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    return buffer;
}

// A prepared rig whose scene recalls wait for the bar line, with the host playing at 120 bpm from a
// quarter note (24,000 samples at 48 kHz) before a bar line; one block of 512 has been rendered.
inline void playBeforeABarLineWithBarQuantizedScenes (ProcessorRig& rig)
{
    rig.setParameter ("sceneQuantize", 2.0f); // on the bar
    rig.playHeadAt (120.0, 4, 4, true, 3.75);
    rig.prepare (48000.0, 512);
    rig.render (silence (512), 512);
}
} // namespace statetest
