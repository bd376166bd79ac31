/*
 * Counts updates and, at one fixed frame, switches the root's body to physics and tells its parts
 * that the run has begun.
 */
#include "samples/Scripts/RunStarter.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr int32_t kStartFrame = 10;
QuarnStringLiteral s_OnRunStart("OnRunStart");
QuarnStringLiteral s_Started("RunStarter: run started");

void RunStarter_Update(RunStarter* self)
{
    // The old count is compared, so the eleventh Update acts. The count moves on past 10, and
    // later updates return here.
    if (self->m_Frames++ != kStartFrame)
        return;
    if (!self->root)
        quarn_throw_null_reference();
    // The body turns dynamic before the message, so receivers find it so. A root without a body
    // still sends the message.
    if (M::Rigidbody* body = M::GameObject_GetComponent<M::Rigidbody>(self->root))
        M::Rigidbody_set_isKinematic(body, false);
    M::Component_BroadcastMessage(M::GameObject_get_transform(self->root), s_OnRunStart.Get(), nullptr,
                                  kDontRequireReceiver);
    LogFromSampleScript(s_Started.Get());
}
} // namespace

void DeclareRunStarter(QuarnImage* image)
{
    s_OnRunStart.Declare();
    s_Started.Declare();
    QuarnDeclareClass<RunStarter>(image, "", "RunStarter")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("root", &RunStarter::root)
        .Field("m_Frames", &RunStarter::m_Frames, kQuarnFieldPrivate)
        .Method("Update", &RunStarter_Update, kQuarnMethodPrivate);
}
