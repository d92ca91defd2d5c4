// States from a host are untrusted bytes. These tests load damaged, truncated and mutated states and
// check that each check of the reader leaves in place what the format says, that nothing crashes,
// and that nothing allocates more than the compressed data in the blob could justify.

#include "StateFixture.h"

#include "processor/StateXml.h"

#include <functional>
#include <limits>
#include <random>

#include <iterator>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
  #define MARROWFEN_UNDER_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MARROWFEN_UNDER_SANITIZER 1
#endif
#ifndef MARROWFEN_UNDER_SANITIZER
 #define MARROWFEN_UNDER_SANITIZER 0
#endif

#if defined(__linux__)
 #include <sys/resource.h>
 #include <unistd.h>
 #include <fstream>
#endif

using namespace statetest;

namespace
{
constexpr double testRate = 8000.0;

//==============================================================================
// A state described field by field, so that a case can damage one of them.
struct SlotRecipe
{
    bool present = false;
    stateblob::Audio audio;
    std::optional<int> numSamples;      // in place of the audio's length
    std::optional<int> compressedBytes; // in place of the stream's length
    std::optional<std::string> stream;  // in place of the audio's zlib stream
};

struct FieldRecipe
{
    bool present = false;
    stateblob::Audio audio;
    std::optional<int> numSamples;
    double lengthSeconds = 0.0;
    int writePosition = 0;
    double fieldOrigin = 0.0, songPosition = 0.0, samplesPerBeat = 0.0;
    bool gridValid = false;
    std::optional<int> compressedBytes;
    std::optional<std::string> stream;
};

struct StateRecipe
{
    std::string magic = "KVOR";
    int version = 2;
    std::string xml;
    std::optional<int> xmlLength;
    std::array<SlotRecipe, 6> slots;
    bool writeActiveField = true;
    int activeField = 0;
    bool writeFields = true;
    std::array<FieldRecipe, 2> fields;
    std::optional<size_t> truncateAt;

    juce::MemoryBlock build() const
    {
        stateblob::Writer w;
        w.raw (magic.data(), magic.size()).int32 (version);
        w.int32 (xmlLength.value_or ((int) xml.size())).raw (xml.data(), xml.size());

        for (const auto& slot : slots)
        {
            w.boolean (slot.present);
            if (! slot.present)
                continue;
            const auto stream = slot.stream.value_or (stateblob::deflate (slot.audio));
            w.int32 (slot.numSamples.value_or (slot.audio.size())).int32 (slot.compressedBytes.value_or ((int) stream.size()));
            w.raw (stream.data(), stream.size());
        }

        if (writeActiveField)
            w.int32 (activeField);

        for (const auto& field : fields)
        {
            if (! writeActiveField || ! writeFields)
                break;
            w.boolean (field.present);
            if (! field.present)
                continue;
            const auto stream = field.stream.value_or (stateblob::deflate (field.audio));
            w.int32 (field.numSamples.value_or (field.audio.size()))
                .float64 (field.lengthSeconds)
                .int32 (field.writePosition)
                .float64 (field.fieldOrigin)
                .float64 (field.songPosition)
                .float64 (field.samplesPerBeat)
                .boolean (field.gridValid)
                .int32 (field.compressedBytes.value_or ((int) stream.size()));
            w.raw (stream.data(), stream.size());
        }

        auto block = w.block();
        if (truncateAt && *truncateAt < block.getSize())
            block.setSize (*truncateAt);
        return block;
    }
};

SlotRecipe slotOf (int numSamples, std::uint32_t seed)
{
    SlotRecipe slot;
    slot.present = true;
    slot.audio = stateblob::testAudio (numSamples, seed);
    return slot;
}

FieldRecipe fieldOf (int numSamples, std::uint32_t seed, int writePosition, bool grid)
{
    FieldRecipe field;
    field.present = true;
    field.audio = stateblob::testAudio (numSamples, seed);
    field.lengthSeconds = numSamples / testRate;
    field.writePosition = writePosition;
    if (grid)
    {
        field.fieldOrigin = 1.5;
        field.songPosition = 1.5 + writePosition;
        field.samplesPerBeat = 4000.0;
        field.gridValid = true;
    }
    return field;
}

// What the processor holds before the state under test: "mix" 0.2, all six slots, field A active
// and both fields, all different from the state under test.
StateRecipe previousState()
{
    StateRecipe recipe;
    recipe.xml = treeXml ({ { "mix", "0.2" } });
    for (int slot = 0; slot < 6; ++slot)
        recipe.slots[(size_t) slot] = slotOf (20 + slot, 100 + (std::uint32_t) slot);
    recipe.activeField = 0;
    recipe.fields[0] = fieldOf (40, 110, 3, true);
    recipe.fields[1] = fieldOf (30, 111, 4, false);
    return recipe;
}

// The state under test when nothing is damaged: "mix" 0.9, slots 0 and 2, field B active, both fields.
StateRecipe validState()
{
    StateRecipe recipe;
    recipe.xml = treeXml ({ { "mix", "0.9" } });
    recipe.slots[0] = slotOf (64, 1);
    recipe.slots[2] = slotOf (32, 2);
    recipe.activeField = 1;
    recipe.fields[0] = fieldOf (64, 3, 10, true);
    recipe.fields[1] = fieldOf (48, 4, 5, false);
    return recipe;
}

//==============================================================================
// What a load must leave, read from the state saved right after it.
struct Outcome
{
    bool treeApplied;
    const char* slots;  // per slot: 'N' the new state's, 'P' the previous one's, '-' empty, '?' any
    int activeField;    // -1: any
    const char* fields; // per field: 'N' new, 'G' new without a grid, 'P' previous, '?' any
};

struct MalformedCase
{
    const char* name;
    std::function<void (StateRecipe&)> damage;
    Outcome outcome;
};

constexpr Outcome everything { true, "N-N---", 1, "NN" };
constexpr Outcome nothingApplied { false, "PPPPPP", 0, "PP" };
constexpr Outcome treeAndSlotsOnly { true, "N-N---", 0, "PP" };
constexpr Outcome slotLoopEndsAtSlot0 { true, "------", 0, "PP" };

const MalformedCase malformedCases[] {
    { "Valid", [] (auto&) {}, everything },
    { "WrongMagic", [] (auto& r) { r.magic = "KVOX"; }, nothingApplied },
    { "VersionZero", [] (auto& r) { r.version = 0; }, nothingApplied },
    { "VersionThree", [] (auto& r) { r.version = 3; }, nothingApplied },
    { "VersionMinusOne", [] (auto& r) { r.version = -1; }, nothingApplied },
    { "VersionOneIgnoresTheFieldBytes", [] (auto& r) { r.version = 1; }, treeAndSlotsOnly },
    { "XmlLengthNegative", [] (auto& r) { r.xmlLength = -1; }, nothingApplied },
    { "XmlLengthBeyondTheBlob", [] (auto& r) { r.xmlLength = 1 << 30; }, nothingApplied },
    { "XmlCutShort", [] (auto& r) { r.xmlLength = (int) r.xml.size() - 5; }, { false, "??????", -1, "??" } },
    { "XmlNotParsing", [] (auto& r) { r.xml = "<VanqMarrowfenState><PARAM id=\"mix\" value=\"0.9\">"; },
      { false, "N-N---", 1, "NN" } },
    { "XmlWithAnotherRoot", [] (auto& r) { r.xml = treeXml ({ { "mix", "0.9" } }, {}, "OtherState"); },
      { false, "N-N---", 1, "NN" } },
    { "XmlEmpty", [] (auto& r) { r.xml.clear(); }, { false, "N-N---", 1, "NN" } },
    // A slot whose counts fail ends the slot loop: it and the slots after it are empty, none keeps
    // the previous project's audio. The field section is then read from where the counts ended (in
    // the slot's stream), which is no valid active field.
    { "SlotWithOneSample", [] (auto& r) { r.slots[0].numSamples = 1; }, slotLoopEndsAtSlot0 },
    { "SlotAboveTheSampleLimit", [] (auto& r) { r.slots[0].numSamples = 9216001; }, slotLoopEndsAtSlot0 },
    { "SlotClaimingMoreThanItsBytesCanHold", [] (auto& r) { r.slots[0].numSamples = 9216000; }, slotLoopEndsAtSlot0 },
    { "SlotWithNoBytes", [] (auto& r) { r.slots[0].compressedBytes = 0; }, slotLoopEndsAtSlot0 },
    { "SlotBytesBeyondTheBlob", [] (auto& r) { r.slots[0].compressedBytes = 1 << 30; }, slotLoopEndsAtSlot0 },
    // A slot whose stream holds too little is empty; the next slot is read.
    { "SlotStreamShort", [] (auto& r) { r.slots[0].stream = stateblob::deflate (stateblob::testAudio (63, 1)); },
      { true, "--N---", 1, "NN" } },
    { "SlotStreamNotZlib", [] (auto& r) { r.slots[0].stream = std::string (200, '\x5a'); }, { true, "--N---", 1, "NN" } },
    { "ActiveFieldTwo", [] (auto& r) { r.activeField = 2; }, treeAndSlotsOnly },
    { "ActiveFieldMinusOne", [] (auto& r) { r.activeField = -1; }, treeAndSlotsOnly },
    { "EndsBeforeTheActiveField", [] (auto& r) { r.writeActiveField = false; }, treeAndSlotsOnly },
    { "EndsAfterTheActiveField", [] (auto& r) { r.writeFields = false; }, { true, "N-N---", 1, "PP" } },
    { "LastByteMissing", [] (auto& r) { r.truncateAt = r.build().getSize() - 1; }, { true, "N-N---", 0, "NP" } },
    { "FieldWithOneSample", [] (auto& r) { r.fields[0].numSamples = 1; }, treeAndSlotsOnly },
    { "FieldAboveTheSampleLimit", [] (auto& r) { r.fields[0].numSamples = 9216001; }, treeAndSlotsOnly },
    { "FieldClaimingMoreThanItsBytesCanHold", [] (auto& r) { r.fields[0].numSamples = 9216000; }, treeAndSlotsOnly },
    { "SecondFieldAboveTheSampleLimit", [] (auto& r) { r.fields[1].numSamples = 9216001; }, { true, "N-N---", 0, "NP" } },
    { "FortyEightSecondsPass", [] (auto& r) { r.fields[0].lengthSeconds = 48.0; }, everything },
    { "MoreThanFortyEightSecondsEnd", [] (auto& r) { r.fields[0].lengthSeconds = 48.0001; }, treeAndSlotsOnly },
    { "ZeroSeconds", [] (auto& r) { r.fields[0].lengthSeconds = 0.0; }, treeAndSlotsOnly },
    { "NegativeSeconds", [] (auto& r) { r.fields[0].lengthSeconds = -1.0; }, treeAndSlotsOnly },
    { "SecondsNotANumber", [] (auto& r) { r.fields[0].lengthSeconds = std::nan (""); }, treeAndSlotsOnly },
    { "InfiniteSeconds", [] (auto& r) { r.fields[0].lengthSeconds = std::numeric_limits<double>::infinity(); },
      treeAndSlotsOnly },
    { "WritePositionNegative", [] (auto& r) { r.fields[0].writePosition = -1; }, treeAndSlotsOnly },
    { "WritePositionAtTheEnd", [] (auto& r) { r.fields[0].writePosition = 64; }, treeAndSlotsOnly },
    { "WritePositionOnTheLastSample", [] (auto& r) { r.fields[0].writePosition = 63; }, everything },
    { "FieldWithNoBytes", [] (auto& r) { r.fields[0].compressedBytes = 0; }, treeAndSlotsOnly },
    { "FieldBytesBeyondTheBlob", [] (auto& r) { r.fields[0].compressedBytes = 1 << 30; }, treeAndSlotsOnly },
    // Grid facts that are not numbers, or far beyond any song, load the audio without a grid.
    { "OriginNotANumber", [] (auto& r) { r.fields[0].fieldOrigin = std::nan (""); }, { true, "N-N---", 1, "GN" } },
    { "SongPositionInfinite", [] (auto& r) { r.fields[0].songPosition = -std::numeric_limits<double>::infinity(); },
      { true, "N-N---", 1, "GN" } },
    { "BeatNotANumber", [] (auto& r) { r.fields[0].samplesPerBeat = std::nan (""); }, { true, "N-N---", 1, "GN" } },
    { "BeatNegative", [] (auto& r) { r.fields[0].samplesPerBeat = -1.0; }, { true, "N-N---", 1, "GN" } },
    { "OriginAbsurd", [] (auto& r) { r.fields[0].fieldOrigin = 1.0e300; }, { true, "N-N---", 1, "GN" } },
    // A field whose stream holds too little is skipped: it keeps what it had; the next one loads.
    { "FieldStreamShort", [] (auto& r) { r.fields[0].stream = stateblob::deflate (stateblob::testAudio (63, 3)); },
      { true, "N-N---", 1, "PN" } },
    { "SecondFieldAbsent", [] (auto& r) { r.fields[1].present = false; }, { true, "N-N---", 1, "NP" } },
    { "BothFieldsAbsent", [] (auto& r) { r.fields[0].present = r.fields[1].present = false; }, { true, "N-N---", 1, "PP" } },
};

void expectSlot (char expected, const stateblob::Slot& saved, const SlotRecipe& now, const SlotRecipe& before, int index)
{
    const auto what = "slot " + std::to_string (index);
    if (expected == '?')
        return;
    if (expected == '-')
    {
        EXPECT_FALSE (saved.present) << what;
        return;
    }
    ASSERT_TRUE (saved.present) << what;
    expectSameAudio (saved.audio, expected == 'N' ? now.audio : before.audio, what);
}

void expectField (char expected, const stateblob::Field& saved, const FieldRecipe& now, const FieldRecipe& before, int index)
{
    const auto what = std::string ("field ") + (index == 0 ? "A" : "B");
    if (expected == '?')
        return;

    const auto& source = expected == 'P' ? before : now;
    ASSERT_TRUE (saved.present) << what;
    EXPECT_EQ (saved.numSamples, source.audio.size()) << what;
    EXPECT_EQ (saved.lengthSeconds, source.lengthSeconds) << what;
    EXPECT_EQ (saved.writePosition, source.writePosition) << what;

    if (expected == 'G')
    {
        EXPECT_FALSE (saved.gridValid) << what;
        EXPECT_EQ (saved.fieldOrigin, 0.0) << what;
        EXPECT_EQ (saved.songPosition, 0.0) << what;
        EXPECT_EQ (saved.samplesPerBeat, 0.0) << what;
    }
    else
    {
        EXPECT_EQ (saved.gridValid, source.gridValid) << what;
        EXPECT_EQ (saved.fieldOrigin, source.fieldOrigin) << what;
        EXPECT_EQ (saved.songPosition, source.songPosition) << what;
        EXPECT_EQ (saved.samplesPerBeat, source.samplesPerBeat) << what;
    }
    expectSameAudio (saved.audio, source.audio, what);
}

// Run on a processor that was never prepared (a host restoring a project) and on one prepared at
// 8 kHz: either way a save straight after the load gives back what the load kept.
class MalformedState : public ::testing::TestWithParam<std::tuple<MalformedCase, bool>> {};

TEST_P (MalformedState, EachCheckKeepsWhatTheFormatSays)
{
    const auto& [c, prepared] = GetParam();
    const auto before = previousState();
    auto now = validState();
    c.damage (now);

    ProcessorRig rig;
    if (prepared)
        rig.prepare (testRate, 256);

    load (rig.processor, before.build());
    load (rig.processor, now.build());

    EXPECT_FLOAT_EQ (rawValue (rig.processor, "mix"), c.outcome.treeApplied ? 0.9f : 0.2f) << "the tree";

    const auto saved = savedBlob (rig.processor);
    for (int slot = 0; slot < 6; ++slot)
    {
        expectSlot (c.outcome.slots[slot], saved.slots[(size_t) slot], now.slots[(size_t) slot], before.slots[(size_t) slot], slot);
        if (c.outcome.slots[slot] != '?')
        {
            EXPECT_EQ (rig.processor.hasSlot (slot), c.outcome.slots[slot] != '-') << "slot " << slot;
        }
    }

    if (c.outcome.activeField >= 0)
    {
        EXPECT_EQ (saved.activeField, c.outcome.activeField);
    }

    for (int f = 0; f < 2; ++f)
        expectField (c.outcome.fields[f], saved.fields[(size_t) f], now.fields[(size_t) f], before.fields[(size_t) f], f);

    // Whatever was loaded, the audio thread can run and the state saves and loads again.
    if (prepared)
    {
        rig.processOneBlock (256);
        const auto again = save (rig.processor);
        ASSERT_TRUE (stateblob::parse (again).has_value());
        load (rig.processor, again);
    }
}

INSTANTIATE_TEST_SUITE_P (MalformedState, MalformedState,
                          ::testing::Combine (::testing::ValuesIn (malformedCases), ::testing::Bool()),
                          [] (const auto& testInfo)
                          {
                              return std::string (std::get<0> (testInfo.param).name)
                                     + (std::get<1> (testInfo.param) ? "Prepared" : "Unprepared");
                          });

//==============================================================================
// A state that ends inside its slot section holds the slots before that point and no others: each
// later slot reads as empty, whatever the project loaded before kept there.
enum class EndsIn
{
    recordStart, // on the slot record's first byte, its present flag
    counts,      // halfway through the compressed byte count, after numSamples
    audio        // halfway through the compressed stream
};

struct SlotTruncationCase
{
    std::string name;
    int slot; // the slot record the state ends in; 6 is the end of the slot section
    EndsIn where;
};

void PrintTo (const SlotTruncationCase& c, std::ostream* os) { *os << c.name; }

std::vector<SlotTruncationCase> slotTruncationCases()
{
    std::vector<SlotTruncationCase> cases;
    for (int slot = 0; slot < 6; ++slot)
    {
        const auto number = std::to_string (slot);
        cases.push_back ({ "BeforeSlot" + number, slot, EndsIn::recordStart });
        cases.push_back ({ "InSlot" + number + "Counts", slot, EndsIn::counts });
        cases.push_back ({ "InSlot" + number + "Audio", slot, EndsIn::audio });
    }
    cases.push_back ({ "AfterTheLastSlot", 6, EndsIn::recordStart });
    return cases;
}

// Where slot record `slot` begins, from the documented layout: magic, version and XML length (4
// bytes each), the XML, then per earlier slot its present flag (1 byte) and, when present, numSamples
// and the byte count (4 bytes each) and the stream.
size_t slotRecordStart (const StateRecipe& recipe, int slot)
{
    size_t offset = 12 + recipe.xml.size();
    for (int k = 0; k < slot; ++k)
        offset += recipe.slots[(size_t) k].present ? 9 + stateblob::deflate (recipe.slots[(size_t) k].audio).size() : 1;
    return offset;
}

class SlotSectionTruncation : public ::testing::TestWithParam<SlotTruncationCase> {};

TEST_P (SlotSectionTruncation, LeavesNoSlotOfTheEarlierProject)
{
    const auto& c = GetParam();
    const auto before = previousState();

    // All six slots hold audio, each unlike the earlier project's.
    auto now = validState();
    for (int slot = 0; slot < 6; ++slot)
        now.slots[(size_t) slot] = slotOf (40 + slot, 200 + (std::uint32_t) slot);

    const auto start = slotRecordStart (now, c.slot);
    const auto streamBytes = c.slot < 6 ? stateblob::deflate (now.slots[(size_t) c.slot].audio).size() : 0;
    switch (c.where)
    {
        case EndsIn::recordStart: now.truncateAt = start; break;
        case EndsIn::counts:      now.truncateAt = start + 1 + 4 + 2; break;
        case EndsIn::audio:       now.truncateAt = start + 9 + streamBytes / 2; break;
    }

    VanqMarrowfenProcessor processor;
    load (processor, before.build());
    load (processor, now.build());

    EXPECT_FLOAT_EQ (rawValue (processor, "mix"), 0.9f) << "the tree before the slots is applied";

    // The slots the state holds whole are its own; from the one it ends in on, every slot is empty.
    const auto saved = savedBlob (processor);
    for (int slot = 0; slot < 6; ++slot)
    {
        const char expected = slot < c.slot ? 'N' : '-';
        expectSlot (expected, saved.slots[(size_t) slot], now.slots[(size_t) slot], before.slots[(size_t) slot], slot);
        EXPECT_EQ (processor.hasSlot (slot), expected == 'N') << "slot " << slot;
    }
}

INSTANTIATE_TEST_SUITE_P (MalformedState, SlotSectionTruncation, ::testing::ValuesIn (slotTruncationCases()),
                          [] (const auto& testInfo) { return testInfo.param.name; });

//==============================================================================
// The XML text is screened before the framework's recursive parser sees it.
std::string repeated (const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

std::string nested (int depth, const std::string& inner = {})
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<n>";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</n>";
    return text;
}

struct MarkupCase
{
    const char* name;
    std::string text;
    bool accepted;
};

const MarkupCase markupCases[] {
    { "SingleElement", "<a/>", true },
    { "DeclarationCommentsTextReferencesAndCdata",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<a x=\"1\" y='&quot;2&quot;'>t &amp; &#60;&#x3C;"
      "<![CDATA[<b></b>]]><b\tz = \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"/></a>\n",
      true },
    { "SixteenDeep", nested (16), true },
    { "SeventeenDeep", nested (17), false },
    { "TextAfterAZeroByteIsNotRead", std::string ("<a/>\0<<<", 8), true },
    // Close tags the parser never sees must not be counted: here they would hide 200 more levels.
    { "CloseTagsInsideCdata", "<a><![CDATA[" + repeated ("</x>", 200) + "]]>" + nested (200) + "</a>", false },
    { "CloseTagsInsideAComment", "<a><!--" + repeated ("</x>", 200) + "-->" + nested (200) + "</a>", false },
    { "CloseTagsInsideAValue", "<a x=\"" + repeated ("</x>", 200) + "\">" + nested (200) + "</a>", false },
    // A lead byte makes the parser step over the quote that follows it; the text is refused.
    { "LeadByteBeforeAQuote", "<a><b x=\"\xe0\"></b><c y=\">" + nested (30) + "\"/></a>", false },
    { "LoneContinuationByte", "<a x=\"\x80\"/>", false },
    { "OverlongLeadByte", "<a x=\"\xc0\xaf\"/>", false },
    { "TruncatedSequenceAtTheEnd", "<a/>\xe2\x82", false },
    // A document type declaration could define entities that expand into themselves.
    { "DocumentType", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"&xa;\">]><r>&a;</r>", false },
    { "UnknownEntity", "<a>&a;</a>", false },
    { "ReferenceWithoutSemicolon", "<a x=\"&#x\"/>", false },
    { "ReferenceToZero", "<a>&#0;</a>", false },
    { "ReferenceBeyondUnicode", "<a>&#x110000;</a>", false },
    { "UnquotedAttribute", "<a x=1/>", false },
    { "AttributeWithoutValue", "<a x/>", false },
    { "GapAfterTheBracket", "< a/>", false },
    { "TwoRoots", "<a/><b/>", false },
    { "TextAfterTheRoot", "<a/>x", false },
    { "TextBeforeTheRoot", "x<a/>", false },
    { "Unclosed", "<a><b/>", false },
    { "CloseTagFirst", "</a><a/>", false },
    { "CdataOutsideTheRoot", "<![CDATA[x]]><a/>", false },
    { "UnterminatedComment", "<a/><!-- ", false },
    { "Empty", "", false },
};

class StateXmlScreen : public ::testing::TestWithParam<MarkupCase> {};

TEST_P (StateXmlScreen, OnlyPlainShallowMarkupPasses)
{
    const auto& c = GetParam();
    EXPECT_EQ (marrowfen::state::isPlainElementMarkup (c.text.data(), c.text.size()), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (MalformedState, StateXmlScreen, ::testing::ValuesIn (markupCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (StateXmlScreenOnRealTrees, WhatTheProcessorWritesPasses)
{
    VanqMarrowfenProcessor processor;
    processor.setSelectedScene (2);
    processor.storeScene();
    const auto xml = savedBlob (processor).xml;
    EXPECT_TRUE (marrowfen::state::isPlainElementMarkup (xml.data(), xml.size()));
    EXPECT_NE (marrowfen::state::parseStateXml (xml.data(), xml.size()), nullptr);
}

// Texts that exhausted the parser's stack load as a tree that does not parse: the rest of the blob
// is still read, and the framework's XML form is screened the same way.
TEST (MalformedStateXml, DeepOrRecursiveTextDoesNotReachTheParser)
{
    const auto closeTags = repeated ("</x>", 200000);
    const std::string attacks[] {
        "<VanqMarrowfenState><![CDATA[" + closeTags + "]]>" + nested (200000) + "</VanqMarrowfenState>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"&xa;\">]><VanqMarrowfenState>&a;</VanqMarrowfenState>",
        "<VanqMarrowfenState>" + nested (200000) + "</VanqMarrowfenState>",
    };

    for (const auto& text : attacks)
    {
        auto recipe = validState();
        recipe.xml = text;

        VanqMarrowfenProcessor processor;
        load (processor, recipe.build());
        EXPECT_FLOAT_EQ (rawValue (processor, "mix"), 0.5f) << "the tree is not applied";
        EXPECT_TRUE (processor.hasSlot (0)) << "the slots are still read";

        // The framework's form: its magic, the text's length, the text.
        const auto framework = stateblob::Writer().int32 (0x21324356).int32 ((int) text.size() + 1).raw (text.data(), text.size())
                                   .raw ("", 1).block();
        load (processor, framework);
        EXPECT_FLOAT_EQ (rawValue (processor, "mix"), 0.5f);
    }
}

// A tree nested as deep as the screen allows is applied; one level deeper is not.
TEST (MalformedStateXml, TheNestingLimitIsSixteenLevels)
{
    for (const int depth : { 16, 17 })
    {
        // The root is level 1 and the chain of extra children fills the levels below it.
        auto recipe = validState();
        recipe.xml = treeXml ({ { "mix", "0.9" } }, nested (depth - 1) + "\n");

        VanqMarrowfenProcessor processor;
        load (processor, recipe.build());
        EXPECT_FLOAT_EQ (rawValue (processor, "mix"), depth == 16 ? 0.9f : 0.5f) << depth << " levels";
    }
}

//==============================================================================
// A cap on the process's address space while states are loaded: a load that tried to allocate far
// more than its bytes could justify (a field of 9,216,000 samples is 74 MB) fails loudly instead.
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap (size_t headroomBytes)
    {
#if defined(__linux__) && ! MARROWFEN_UNDER_SANITIZER
        std::ifstream statm ("/proc/self/statm");
        size_t pages = 0;
        if (! (statm >> pages) || getrlimit (RLIMIT_AS, &saved) != 0)
            return;

        auto capped = saved;
        const auto wanted = (rlim_t) (pages * (size_t) sysconf (_SC_PAGESIZE) + headroomBytes);
        capped.rlim_cur = saved.rlim_max == RLIM_INFINITY ? wanted : std::min (wanted, saved.rlim_max);
        active = setrlimit (RLIMIT_AS, &capped) == 0;
#else
        juce::ignoreUnused (headroomBytes);
#endif
    }

    ~AddressSpaceCap()
    {
#if defined(__linux__)
        if (active)
            setrlimit (RLIMIT_AS, &saved);
#endif
    }

private:
#if defined(__linux__)
    rlimit saved {};
#endif
    bool active = false;
};

// A richer state (our tree needs a few milliseconds to apply, a foreign root tag none, so most of
// the loops use the latter to spend their time on the binary sections).
juce::MemoryBlock loopState (bool ourTree)
{
    auto recipe = validState();
    if (! ourTree)
        recipe.xml = "<Other/>";
    else
        recipe.xml = "<VanqMarrowfenState stutterOnly=\"1\"><PARAM id=\"freeze\" value=\"1\"/></VanqMarrowfenState>";
    recipe.slots[0] = slotOf (8, 1);
    recipe.slots[2] = slotOf (4, 2);
    recipe.fields[0] = fieldOf (16, 3, 10, true);
    recipe.fields[1] = fieldOf (8, 4, 5, false);
    return recipe.build();
}

TEST (MalformedStateLoops, EveryTruncationLoads)
{
    ProcessorRig rig;
    rig.prepare (testRate, 256);
    const AddressSpaceCap cap (64u << 20);

    for (const bool ourTree : { false, true })
    {
        const auto state = loopState (ourTree);
        for (size_t size = 0; size < state.getSize(); ++size)
        {
            rig.processor.setStateInformation (state.getData(), (int) size);
            if (size % 64 == 0)
                rig.processOneBlock (64);
        }
    }

    ASSERT_TRUE (stateblob::parse (save (rig.processor)).has_value());
}

// Seeded mutations of valid states: byte flips, truncations, insertions, duplicated ranges, edge
// counts and edge doubles. Every one loads; now and then the audio thread runs and the processor's
// own save must read back and load again.
TEST (MalformedStateLoops, MutatedStatesLoad)
{
    std::mt19937 random (20240611u);
    const auto pick = [&random] (size_t count) { return count == 0 ? (size_t) 0 : (size_t) (random() % count); };

    const int edgeInts[] { 0, 1, 2, -1, 3, 8, 48, 64, 9216000, 9216001, 1 << 30, std::numeric_limits<int>::max(),
                           std::numeric_limits<int>::min(), 0x21324356 };
    const double edgeDoubles[] { std::nan (""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 48.0, 48.0001, 1.0e308, -0.0, 4.9e-324, 0.001, 1.0e15 };

    ProcessorRig rig;
    rig.prepare (testRate, 256);
    const AddressSpaceCap cap (64u << 20);

    const std::pair<bool, int> runs[] { { false, 3000 }, { true, 300 } };
    for (const auto& [ourTree, count] : runs)
    {
        const auto original = loopState (ourTree);
        const auto* bytes = static_cast<const char*> (original.getData());

        for (int iteration = 0; iteration < count; ++iteration)
        {
            std::string state (bytes, original.getSize());

            for (int step = 0, steps = 1 + (int) pick (3); step < steps; ++step)
            {
                switch (pick (6))
                {
                    case 0: // flip a few bytes
                        for (int i = 0, n = 1 + (int) pick (4); i < n && ! state.empty(); ++i)
                            state[pick (state.size())] = (char) random();
                        break;
                    case 1: // truncate
                        state.resize (pick (state.size() + 1));
                        break;
                    case 2: // insert random bytes
                    {
                        std::string inserted (1 + pick (16), '\0');
                        for (auto& b : inserted)
                            b = (char) random();
                        state.insert (pick (state.size() + 1), inserted);
                        break;
                    }
                    case 3: // duplicate a range
                    {
                        const auto from = pick (state.size() + 1);
                        const auto length = pick (state.size() - from + 1);
                        state.insert (pick (state.size() + 1), state.substr (from, length));
                        break;
                    }
                    case 4: // an edge count over four bytes
                        if (state.size() >= 4)
                        {
                            const auto value = (std::uint32_t) edgeInts[pick (std::size (edgeInts))];
                            const auto at = pick (state.size() - 3);
                            for (int i = 0; i < 4; ++i)
                                state[at + (size_t) i] = (char) (value >> (8 * i));
                        }
                        break;
                    default: // an edge double over eight bytes
                        if (state.size() >= 8)
                        {
                            const double value = edgeDoubles[pick (std::size (edgeDoubles))];
                            std::uint64_t bits;
                            std::memcpy (&bits, &value, sizeof (bits));
                            const auto at = pick (state.size() - 7);
                            for (int i = 0; i < 8; ++i)
                                state[at + (size_t) i] = (char) (bits >> (8 * i));
                        }
                        break;
                }
            }

            rig.processor.setStateInformation (state.data(), (int) state.size());

            if (iteration % 100 == 0)
            {
                rig.processOneBlock (256);
                const auto saved = save (rig.processor);
                ASSERT_TRUE (stateblob::parse (saved).has_value()) << "iteration " << iteration;
                load (rig.processor, saved);
            }
        }
    }
}
} // namespace
