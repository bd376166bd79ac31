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
QuarnStringLiteral s_Command("OnControl");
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
        const bool pressed = true;
        M::Component_BroadcastMessage(self, s_Command.Get(), quarn_value_box(quarn_corlib().booleanClass, &pressed),
                                      kDontRequireReceiver);
        LogFromSampleScript(s_Done.Get());
        return;
    }
}
} // namespace

void DeclareControlRoot(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_Command, &s_Broadcasting, &s_Done})
        literal->Declare();
    QuarnDeclareClass<ControlRoot>(image, "", "ControlRoot")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Sent", &ControlRoot::m_Sent, kQuarnFieldPrivate)
        .Method("Update", &ControlRoot_Update, kQuarnMethodPrivate);
}
