// Scenes: storing, recalling and the snapshot hand-off to the audio thread.

#include "processor/VanqMarrowfenProcessor.h"

void VanqMarrowfenProcessor::releaseAppliedScene()
{
}

bool VanqMarrowfenProcessor::activatePendingScene()
{
    return false;
}
