#include "samples/Scripts/ControlRoot.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Input.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kTouchBegan = 0;
constexpr int32_t kDontRequireReceiver = 1;
QuarnStringLiteral s_Broadcasting("ControlRoot: broadcasting OnControl");
QuarnStringLiteral s_Done("ControlRoot: broadcast done");

void ControlRoot_Update(ControlRoot* self)
{
    if (self->m_Sent)
        return;
    for (int32_t i = 0, count = M::Input_get_touchCount(); i < count; ++i)
    {
        if (M::Input_GetTouch(i).m_Phase != kTouchBegan)
            continue;
        self->m_Sent = true;
        LogFromSampleScript(s_Broadcasting.Get());
        if (self->m_OnControl)
            M::Events::SerializableEvent_Invoke(self->m_OnControl);
        LogFromSampleScript(s_Done.Get());
        return;
    }
}

void ControlRoot_Broadcast(ControlRoot* self, QuarnString* command)
{
    const bool pressed = true;
    M::Component_BroadcastMessage(self, command, quarn_value_box(quarn_corlib().booleanClass, &pressed),
                                  kDontRequireReceiver);
}
} // namespace

void DeclareControlRoot(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_Broadcasting, &s_Done})
        literal->Declare();
    QuarnDeclareClass<ControlRoot>(image, "", "ControlRoot")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Sent", &ControlRoot::m_Sent, kQuarnFieldPrivate)
        .Field("m_OnControl", &ControlRoot::m_OnControl)
        .Method("Update", &ControlRoot_Update, kQuarnMethodPrivate)
        .Method("Broadcast", &ControlRoot_Broadcast);
}
