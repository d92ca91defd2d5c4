/*
 * Builds parameter IDs as "h", the one-based head number, an underscore and a base, so head 0 with
 * "level" gives "h1_level"; step IDs add a one-based step number, and probability and accent IDs
 * extend the step ID.
 */
#include "params/ParameterIds.h"

namespace marrowfen::params
{
juce::String headParamId (int head, const juce::String& base)
{
    return "h" + juce::String (head + 1) + "_" + base;
}

juce::String stepParamId (int head, int step)
{
    return "h" + juce::String (head + 1) + "_step" + juce::String (step + 1);
}

juce::String probabilityParamId (int head, int step)
{
    return stepParamId (head, step) + "_probability";
}

juce::String sequenceParamId (int head, int step, int kind)
{
    if (kind == 0)
        return stepParamId (head, step);
    if (kind == 1)
        return probabilityParamId (head, step);
    return stepParamId (head, step) + "_accent";
}
} // namespace marrowfen::params
