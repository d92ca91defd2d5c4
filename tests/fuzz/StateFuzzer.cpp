// libFuzzer target: arbitrary bytes handed to the processor as a saved state. Every input must load
// without a crash, a sanitizer report or an allocation beyond libFuzzer's -rss_limit_mb; now and then
// the audio thread runs and the processor's own save is loaded back.

#include "processor/VanqMarrowfenProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    VanqMarrowfenProcessor processor;
    juce::AudioBuffer<float> block { 2, 64 };
    juce::MidiBuffer midi;
    std::uint64_t runs = 0;

    Rig() { processor.prepareToPlay (8000.0, 64); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Rig rig;

    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    rig.processor.setStateInformation (data, (int) size);

    if (++rig.runs % 64 == 0)
    {
        rig.block.clear();
        rig.processor.processBlock (rig.block, rig.midi);

        juce::MemoryBlock saved;
        rig.processor.getStateInformation (saved);
        rig.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    }

    return 0;
}
