#include "Managed/OrvexEngine/Coroutine.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine
{
namespace
{
// The runtime runs finalisers only where the player drains them, on the main thread, so
// the native record is released there and never on a collector thread.
// A failed release still runs the base finaliser, then raises again.
void ReleaseCoroutine(Coroutine* self)
{
    static InternalCallSlot<void (*)(Coroutine*)> s_Release;
    s_Release.Get("OrvexEngine.Coroutine::ReleaseCoroutine()")(self);
}

void Coroutine_Finalize(Coroutine* self)
{
    FinalizeAfterRelease(self, &ReleaseCoroutine);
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
