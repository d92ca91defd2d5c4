#include <gtest/gtest.h>
#include "processor/VanqMarrowfenProcessor.h"

TEST (ParameterLayout, HasAllParameters)
{
    VanqMarrowfenProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 2600);
}
