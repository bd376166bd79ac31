/*
 * Reads and sets a behaviour's enabled flag, and asks whether it is active as well, through
 * internal calls listed in a macro table and registered under Component. No flag is cached here,
 * so each read asks the native side.
 */
#include "Managed/OrvexEngine/Behaviour.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_BEHAVIOUR_INTERNAL_CALLS(X)                                                                    \
    X(GetEnabled, "OrvexEngine.Behaviour::get_enabled()", bool (*)(Behaviour*))                              \
    X(SetEnabled, "OrvexEngine.Behaviour::set_enabled(System.Boolean)", void (*)(Behaviour*, bool))          \
    X(GetIsActiveAndEnabled, "OrvexEngine.Behaviour::get_isActiveAndEnabled()", bool (*)(Behaviour*))

namespace
{
// Expanded in an unnamed namespace, so short names such as GetEnabled cannot clash with accessors
// in other sources.
ORVEX_BEHAVIOUR_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

bool Behaviour_get_enabled(Behaviour* self)
{
    return GetEnabled()(self);
}

void Behaviour_set_enabled(Behaviour* self, bool value)
{
    SetEnabled()(self, value);
}

bool Behaviour_get_isActiveAndEnabled(Behaviour* self)
{
    return GetIsActiveAndEnabled()(self);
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
