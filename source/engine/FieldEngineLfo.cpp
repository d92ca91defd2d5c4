#include "engine/FieldEngine.h"

// One sample of one LFO of one head on the primary engine. The banks carry no modulation yet, so
// nothing moves and every destination reads 0.
void FieldEngine::updateLfo (LfoBank&, int, const LfoSettings&)
{
}
