/*
 * Ties a managed gradient to its native record through two native calls, Init and Cleanup. The
 * constructor allocates the object and runs Init, the finaliser runs Cleanup, and marshalling
 * copies only m_Ptr.
 */
#include "Managed/OrvexEngine/Gradient.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
void Init(Gradient* self)
{
    // The slot is static so that it lasts from one call to the next; Cleanup has a slot of its
    // own.
    static InternalCallSlot<void (*)(Gradient*)> s_Call;
    s_Call.Get("OrvexEngine.Gradient::Init()")(self);
}
void Cleanup(Gradient* self)
{
    static InternalCallSlot<void (*)(Gradient*)> s_Call;
    s_Call.Get("OrvexEngine.Gradient::Cleanup()")(self);
}
// Runs on the finaliser drain: the native record is freed, the base finaliser always runs
// after it and a failed release is raised again.
void Gradient_Finalize(Gradient* self)
{
    FinalizeAfterRelease(self, &Cleanup);
}
} // namespace

Gradient* Gradient_ctor()
{
    auto* self = static_cast<Gradient*>(quarn_object_new(QuarnClassOf<Gradient>));
    Init(self);
    return self;
}

// Both sides then hold the same native address, so the copy is good only while that record has not
// been freed.
void Gradient_MarshalToNative(const Gradient* managed, Gradient_marshaled* native) { native->m_Ptr = managed->m_Ptr; }
void Gradient_MarshalFromNative(const Gradient_marshaled* native, Gradient* managed) { managed->m_Ptr = native->m_Ptr; }
void Gradient_MarshalCleanup(Gradient_marshaled*) {}

void DeclareGradient(QuarnImage* image)
{
    QuarnDeclareClass<Gradient>(image, "OrvexEngine", "Gradient")
        .Field("m_Ptr", &Gradient::m_Ptr, kQuarnFieldPrivate)
        .Method(".ctor", &Init)
        .Method("Init", &Init, kQuarnMethodPrivate)
        .Method("Cleanup", &Cleanup, kQuarnMethodPrivate)
        .Virtual("Finalize", &Gradient_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
