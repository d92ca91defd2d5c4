#include "engine/FieldEngine.h"

// The field loop and the song alignment. The loop is never switched on yet: it adds nothing, its
// playhead stands still and the field keeps its own write position.

void FieldEngine::setLoop (bool, int, float, float, bool, double, double, bool, double) {}

void FieldEngine::alignToSongPosition (double) {}

// The loop's contribution to one sample.
void FieldEngine::renderFieldLoop (float loopSum[2], int)
{
    loopSum[0] = loopSum[1] = 0.0f;
}
