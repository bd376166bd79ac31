/*
 * Registers an abstract script class whose shared Update calls the derived script's Spawn until
 * spawned reaches maxCount.
 */
#include "samples/Scripts/AbstractSpawner.h"

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
void AbstractSpawner_Update(samples::AbstractSpawner* self)
{
    // Update only reads spawned, so the count has to be raised elsewhere, or Spawn runs on every
    // Update. With spawned at 0, a maxCount of 0 or less means no call.
    if (self->spawned >= self->maxCount)
        return;
    // The slot is looked up once, on the first call below the limit, then reused for each derived
    // class.
    static const int32_t s_Spawn = quarn_virtual_slot(QuarnClassOf<samples::AbstractSpawner>, "Spawn", 0);
    quarn_call_virtual<void>(s_Spawn, self);
}
} // namespace

void DeclareAbstractSpawner(QuarnImage* image)
{
    using samples::AbstractSpawner;
    QuarnDeclareClass<AbstractSpawner>(image, "", "AbstractSpawner")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Field("maxCount", &AbstractSpawner::maxCount)
        .Field("prefab", &AbstractSpawner::prefab)
        .Field("spawned", &AbstractSpawner::spawned, kQuarnFieldPrivate | kQuarnFieldNotSerialized)
        .Method("Update", &AbstractSpawner_Update, kQuarnMethodPrivate)
        .Abstract("Spawn", QuarnTypeRefOf<void>(), {}, kQuarnMethodFamily);
}
