/*
 * Logs a humanoid figure's motion once a frame, and each IK callback its animator makes. Start
 * looks up the right hand once and keeps it in m_Hand; LateUpdate reads that and its own frame
 * counter. The declare function readies the path literal and registers the callbacks under their
 * names.
 */
#include "samples/Scripts/FigureProbe.h"

#include <cstdio>
#include <string>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_RightHand("Hips/Spine/Chest/RightShoulder/RightUpperArm/RightLowerArm/RightHand");

void FigureProbe_Start(FigureProbe* self)
{
    // The path is followed from this figure's own transform, so the bones must be named and nested
    // exactly so; LateUpdate allows for a hand that is null.
    self->m_Hand = M::Transform_Find(M::Component_get_transform(self), s_RightHand.Get());
}

void FigureProbe_LateUpdate(FigureProbe* self)
{
    const M::Vector3 root = M::Transform_get_position(M::Component_get_transform(self));
    // Without a hand the height is logged as 0, which looks the same as a hand at world height 0.
    const float hand = self->m_Hand ? M::Transform_get_position(self->m_Hand).y : 0.0f;
    char text[200];
    std::snprintf(text, sizeof text, "FigureProbe: %s frame %d dt %.6f root z %.6f hand y %.6f",
                  GameObjectNameOf(self).c_str(), int(self->m_Frame), double(M::Time_get_deltaTime()),
                  double(root.z), double(hand));
    LogFromSampleScript(text);
    // Raised after logging, so the first line reads frame 0.
    ++self->m_Frame;
}

void FigureProbe_OnAnimatorIK(FigureProbe* self, int32_t layer)
{
    char text[160];
    std::snprintf(text, sizeof text, "FigureProbe: %s OnAnimatorIK layer %d", GameObjectNameOf(self).c_str(),
                  int(layer));
    LogFromSampleScript(text);
}
} // namespace

void DeclareFigureProbe(QuarnImage* image)
{
    s_RightHand.Declare();
    QuarnDeclareClass<FigureProbe>(image, "", "FigureProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Hand", &FigureProbe::m_Hand, kQuarnFieldPrivate)
        .Field("m_Frame", &FigureProbe::m_Frame, kQuarnFieldPrivate)
        .Method("Start", &FigureProbe_Start, kQuarnMethodPrivate)
        .Method("LateUpdate", &FigureProbe_LateUpdate, kQuarnMethodPrivate)
        .Method("OnAnimatorIK", &FigureProbe_OnAnimatorIK, kQuarnMethodPrivate);
}
