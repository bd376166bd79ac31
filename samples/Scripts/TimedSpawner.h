#pragma once
// TimedSpawner: the concrete script over AbstractSpawner.
#include "samples/Scripts/AbstractSpawner.h"

namespace samples
{
struct TimedSpawner : AbstractSpawner
{
    float interval;
};
} // namespace samples

void DeclareTimedSpawner(QuarnImage* image);
