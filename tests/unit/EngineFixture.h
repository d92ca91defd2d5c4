#pragma once

// Helpers the engine-level tests share: a prepared engine holding a given field, a head whose
// window sits at a fixed place in that field, and an LFO bank prepared as the processor prepares it.

#include "engine/FieldEngine.h"
#include "engine/LfoBank.h"

#include <cmath>
#include <memory>

// An engine prepared at the rate (two 48 s buffers) whose field is `content`, taken over at once.
inline std::unique_ptr<FieldEngine> makeEngineWithField (double sampleRate, const juce::AudioBuffer<float>& content)
{
    auto engine = std::make_unique<FieldEngine>();
    engine->prepare (sampleRate, 512);
    engine->setLength (content.getNumSamples(), false);
    engine->loadField (content, nullptr);
    engine->applyPendingBuffer();
    return engine;
}

// A head whose window starts 0.25 s into the field (an absolute position), with no LFO; level and
// the other settings are left to the caller.
inline HeadParams windowedHead (int playMode, float modeAmount, float sizeSeconds)
{
    HeadParams p;
    p.positionIsAbsolute = true;
    p.positionSeconds = 0.25f;
    p.sizeSeconds = sizeSeconds;
    p.playMode = playMode;
    p.modeAmount = modeAmount;
    return p;
}

// The processor's prepare of an LFO bank: the rate, the 5 ms destination smoothing, a reset.
inline void prepareLfoBank (LfoBank& bank, double sampleRate)
{
    bank.sampleRate = sampleRate;
    bank.smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    bank.reset();
}
