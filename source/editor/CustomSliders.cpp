/*
 * Both slider types pass each attempted value through snapFunction when one is set, and leave it
 * unchanged otherwise.
 */
#include "editor/FieldLoopPositionSlider.h"
#include "editor/HeadTimeSlider.h"

double HeadTimeSlider::snapValue (double attemptedValue, DragMode)
{
    return snapFunction ? snapFunction (attemptedValue) : attemptedValue;
}

double FieldLoopPositionSlider::snapValue (double attemptedValue, DragMode)
{
    return snapFunction ? snapFunction (attemptedValue) : attemptedValue;
}
