#include "Managed/OrvexEngine/Coroutine.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// The runtime runs finalisers only where the player drains them, on the main thread, so
// the native record is released there and never on a collector thread.
void Coroutine_Finalize(Coroutine* self)
{
    static InternalCallSlot<void (*)(Coroutine*)> s_Release;
    s_Release.Get("OrvexEngine.Coroutine::ReleaseCoroutine")(self);
}
} // namespace

void DeclareCoroutine(QuarnImage* image)
{
    QuarnDeclareClass<Coroutine>(image, "OrvexEngine", "Coroutine")
        .Parent(QuarnClassOf<YieldInstruction>)
        .Field("m_Ptr", &Coroutine::m_Ptr, kQuarnFieldPrivate)
        .Virtual("Finalize", &Coroutine_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
