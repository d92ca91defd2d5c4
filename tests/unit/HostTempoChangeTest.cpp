// Host tempo changes: a tempo ramped block by block, and a jump of the tempo on a bar line inside a
// block that the plug-in hears of at the next block. Whatever the tempo does, every step line fires
// once and on its line, the field loop reads on without a jump, and a stutter keeps repeating.

#include "HostSong.h"
#include "ProcessorFixture.h"

#include "params/ParameterIds.h"

#include <cmath>
