#include "Managed/OrvexEngine/Behaviour.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
bool Behaviour_get_enabled(Behaviour* self)
{
    static InternalCallSlot<bool (*)(Behaviour*)> s_Get;
    return s_Get.Get("OrvexEngine.Behaviour::get_enabled")(self);
}

void Behaviour_set_enabled(Behaviour* self, bool value)
{
    static InternalCallSlot<void (*)(Behaviour*, bool)> s_Set;
    s_Set.Get("OrvexEngine.Behaviour::set_enabled")(self, value);
}

bool Behaviour_get_isActiveAndEnabled(Behaviour* self)
{
    static InternalCallSlot<bool (*)(Behaviour*)> s_Get;
    return s_Get.Get("OrvexEngine.Behaviour::get_isActiveAndEnabled")(self);
}

void DeclareBehaviour(QuarnImage* image)
{
    QuarnDeclareClass<Behaviour>(image, "OrvexEngine", "Behaviour")
        .Parent(QuarnClassOf<Component>)
        .Method("get_enabled", &Behaviour_get_enabled)
        .Method("set_enabled", &Behaviour_set_enabled)
        .Method("get_isActiveAndEnabled", &Behaviour_get_isActiveAndEnabled);
}
} // namespace OrvexEngine
