/*
 * Passes a native culling group's visibility changes to a managed handler and ties the native
 * group's release to the managed object. Change records arrive in SendEvents as one block and go
 * to the handler in m_OnStateChanged one at a time, in order. A group is released through Dispose;
 * one that reaches the finaliser with its pointer still set is reported through FinalizerFailure
 * instead.
 */
#include "Managed/OrvexEngine/CullingGroup.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
void FinalizerFailure(CullingGroup* self)
{
    static InternalCallSlot<void (*)(CullingGroup*)> s_Call;
    s_Call.Get("OrvexEngine.CullingGroup::FinalizerFailure()")(self);
}

// Only an undisposed group reports: the native side logs the failure and takes the group over.
void ReportUndisposed(CullingGroup* self)
{
    // Dispose leaves the pointer zero, so a disposed group makes no native call here.
    if (self->m_Ptr.value)
        FinalizerFailure(self);
}

void CullingGroup_Finalize(CullingGroup* self)
{
    FinalizeAfterRelease(self, &ReportUndisposed);
}
} // namespace

void CullingGroup_Dispose(CullingGroup* self)
{
    static InternalCallSlot<void (*)(CullingGroup*)> s_Call;
    s_Call.Get("OrvexEngine.CullingGroup::Dispose()")(self);
}

void CullingGroup_SendEvents(CullingGroup* group, QuarnIntPtr events, int32_t count)
{
    const auto* records = static_cast<const CullingGroupEvent*>(events.value);
    if (!group)
        quarn_throw_null_reference();
    // With no handler or a count of zero or less, the records are not read, so events may then be
    // null.
    if (!group->m_OnStateChanged || count < 1)
        return;
    // A handler may clear the field: the next delivery then reads null and raises.
    for (int32_t i = 0; i < count; ++i)
        EngineCallback_Invoke(group->m_OnStateChanged, records[i]);
}

void DeclareCullingGroup(QuarnImage* image)
{
    QuarnDeclareValueType<CullingGroupEvent>(image, "OrvexEngine", "CullingGroupEvent")
        .Field("m_Index", &CullingGroupEvent::m_Index, kQuarnFieldPrivate)
        .Field("m_PrevState", &CullingGroupEvent::m_PrevState, kQuarnFieldPrivate)
        .Field("m_ThisState", &CullingGroupEvent::m_ThisState, kQuarnFieldPrivate);
    QuarnClassBuilder group = QuarnDeclareClass<CullingGroup>(image, "OrvexEngine", "CullingGroup");
    // The delegate type is nested in CullingGroup, so the group's builder has to exist before this
    // call.
    DeclareEngineCallback<StateChangedTag, CullingGroupEvent>(image, group, "OrvexEngine", "StateChanged");
    group.Field("m_Ptr", &CullingGroup::m_Ptr, kQuarnFieldPrivate)
        .Field("m_OnStateChanged", &CullingGroup::m_OnStateChanged, kQuarnFieldPrivate)
        .Method("Dispose", &CullingGroup_Dispose)
        .Method("FinalizerFailure", &FinalizerFailure, kQuarnMethodPrivate)
        .Virtual("Finalize", &CullingGroup_Finalize, kQuarnMethodPrivate)
        .StaticMethod("SendEvents", &CullingGroup_SendEvents, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
