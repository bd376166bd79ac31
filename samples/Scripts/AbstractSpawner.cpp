#include "samples/Scripts/AbstractSpawner.h"

#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
void AbstractSpawner_Update(samples::AbstractSpawner* self)
{
    if (self->spawned >= self->maxCount)
        return;
    const QuarnMethod* spawn = quarn_object_virtual_method(
        self, quarn_class_method_from_name(QuarnClassOf<samples::AbstractSpawner>, "Spawn", 0));
    quarn_invoke(spawn, self, nullptr, nullptr);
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
