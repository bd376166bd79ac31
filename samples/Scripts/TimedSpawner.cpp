/*
 * Registers a concrete spawner whose Spawn does nothing but count its calls in spawned, a field
 * the struct takes from AbstractSpawner.
 */
#include "samples/Scripts/TimedSpawner.h"

#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
void TimedSpawner_Spawn(samples::TimedSpawner* self) { ++self->spawned; }
} // namespace

void DeclareTimedSpawner(QuarnImage* image)
{
    QuarnDeclareClass<samples::TimedSpawner>(image, "", "TimedSpawner")
        .Parent(QuarnClassOf<samples::AbstractSpawner>)
        .Field("interval", &samples::TimedSpawner::interval)
        .Virtual("Spawn", &TimedSpawner_Spawn, kQuarnMethodFamily);
}
