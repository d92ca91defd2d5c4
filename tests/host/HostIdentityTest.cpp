/*
 * Checks that a hosted VST 3 instance identifies itself the way a host sees it: the scanned
 * description, the instance's MIDI, editor and bus layout, and the program names a VST 3 host
 * reads. The tests use the fixture's description() and createInstance(). For program names,
 * programListNames goes past the framework's wrapper to the raw IComponent and its IUnitInfo
 * interface.
 */
#include "PluginHostFixture.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// The program names a VST 3 host reads from the plug-in's program lists. The framework's own host only
// lists programs when the plug-in also has a program-change parameter, which a single program lacks.
juce::StringArray programListNames (juce::AudioPluginInstance& instance)
{
    // getExtensions calls visitVST3Client only for a VST 3 instance, so for any other format
    // component stays null.
    struct ComponentFinder final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    instance.getExtensions (finder);

    // Not a VST 3 instance, so there are no program lists to read and the result is empty.
    if (finder.component == nullptr)
        return {};

    Steinberg::Vst::IUnitInfo* units = nullptr;

    // A plug-in without unit info gives an empty list rather than a failure. A successful
    // queryInterface hands back a reference that the release below balances.
    if (finder.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
        || units == nullptr)
        return {};

    juce::StringArray names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};

        // A list whose info cannot be read is skipped, and the remaining lists are still read.
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;

        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};

            // String128 is a UTF-16 buffer, so it is read through the framework's UTF-16 pointer
            // type. Names that fail to read are left out of the result.
            if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }

    units->release();
    return names;
}
} // namespace

using HostIdentity = PluginHostFixture;

TEST_F (HostIdentity, ScanFindsAStereoEffectFromItsMaker)
{
    const auto& plugin = description();

    EXPECT_EQ (plugin.pluginFormatName, "VST3");
    EXPECT_EQ (plugin.name, "Marrowfen");
    EXPECT_EQ (plugin.manufacturerName, "Quillbrook");
    EXPECT_EQ (plugin.version, "0.15.1");
    EXPECT_FALSE (plugin.isInstrument);
    EXPECT_TRUE (plugin.category.contains ("Fx")) << "category " << plugin.category;
    EXPECT_EQ (plugin.numInputChannels, 2);
    EXPECT_EQ (plugin.numOutputChannels, 2);
}

TEST_F (HostIdentity, InstanceTakesMidiProducesNoneAndHasAnEditor)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Marrowfen");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

TEST_F (HostIdentity, OffersOneProgramNamedDefault)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Exactly one entry, meaning one program across all lists.
    EXPECT_EQ (programListNames (*instance), juce::StringArray { "Default" });
}
