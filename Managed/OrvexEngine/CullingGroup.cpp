#include "Managed/OrvexEngine/CullingGroup.h"

namespace OrvexEngine
{
void CullingGroup_SendEvents(CullingGroup* group, QuarnIntPtr events, int32_t count)
{
    const auto* records = static_cast<const CullingGroupEvent*>(events.value);
    if (!group)
        quarn_throw_null_reference();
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
    DeclareEngineCallback<StateChangedTag, CullingGroupEvent>(image, group, "OrvexEngine", "StateChanged");
    group.Field("m_Ptr", &CullingGroup::m_Ptr, kQuarnFieldPrivate)
        .Field("m_OnStateChanged", &CullingGroup::m_OnStateChanged, kQuarnFieldPrivate)
        .StaticMethod("SendEvents", &CullingGroup_SendEvents, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
