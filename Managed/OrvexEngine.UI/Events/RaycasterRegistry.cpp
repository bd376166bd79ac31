/*
 * Holds the process-wide list of raycasters, created on first use. Adding appends and removing
 * closes the gap, so the remaining entries keep their order, and a raycaster appears at most once
 * as long as changes go through these functions.
 */
#include "Managed/OrvexEngine.UI/Events/RaycasterRegistry.h"

#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"

namespace OrvexEngine::UI
{
namespace
{
// Has no fields and is declared abstract and sealed: it just carries the static methods.
struct RaycasterRegistry : QuarnObject
{
};

QuarnClass* RaycasterListClass()
{
    return quarn_list_class(QuarnClassOf<UIRaycaster>);
}

/// The one list, held by a strong handle for the life of the process.
QuarnList* Raycasters()
{
    static QuarnList* s_Raycasters = []
    {
        // The handle keeps the managed list alive while this native static refers to it.
        QuarnList* list = quarn_list_new(RaycasterListClass(), 0);
        quarn_gc_handle_new(list, false);
        return list;
    }();
    return s_Raycasters;
}

// Compares addresses and returns -1 when absent, which Add takes as leave to append and Remove as
// nothing to do.
int32_t IndexOf(QuarnList* list, UIRaycaster* raycaster)
{
    for (int32_t i = 0; i < list->size; ++i)
        if (list->items->Data<UIRaycaster*>()[i] == raycaster)
            return i;
    return -1;
}
} // namespace

void RaycasterRegistry_Add(UIRaycaster* raycaster)
{
    QuarnList* list = Raycasters();
    if (IndexOf(list, raycaster) < 0)
        ListAppend(list, raycaster);
}

void RaycasterRegistry_Remove(UIRaycaster* raycaster)
{
    QuarnList* list = Raycasters();
    const int32_t at = IndexOf(list, raycaster);
    if (at >= 0)
        quarn_list_remove_at(list, at);
}

QuarnList* RaycasterRegistry_get_Raycasters()
{
    return Raycasters();
}

void DeclareRaycasterRegistry(QuarnImage* image)
{
    quarn_detail::MethodSignature getRaycasters =
        quarn_detail::StaticSignature(&RaycasterRegistry_get_Raycasters);
    // QuarnList does not name its element type, so the derived return type is replaced with the
    // closed list type.
    getRaycasters.returnType = QuarnTypeRefOfClass(RaycasterListClass());
    QuarnDeclareClass<RaycasterRegistry>(image, "OrvexEngine.UI", "RaycasterRegistry")
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("AddRaycaster", &RaycasterRegistry_Add)
        .StaticMethod("RemoveRaycaster", &RaycasterRegistry_Remove)
        .AddMethod("GetRaycasters", getRaycasters, kQuarnMethodPublic | kQuarnMethodStatic);
}
} // namespace OrvexEngine::UI
