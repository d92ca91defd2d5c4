#pragma once

// One output sample split by where it came from: the dry input part and the heads' and loop's
// parts of the saturated wet part, so that input + heads + loop is the engine's output before the
// master effect. Left then right in each pair.
struct SourceFrame
{
    float input[2] {};
    float heads[2] {};
    float loop[2] {};
};
