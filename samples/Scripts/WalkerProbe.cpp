/*
 * Writes one long log line per frame about a walker, its camera and a rider on a plank, plus a
 * line for each jump event. LateUpdate assembles its line in a single buffer: the walker's own
 * values, a camera part if there is a main camera, then the rider and the plank. The jump methods
 * share LogWalkerEvent. Both kinds of line take their frame number from m_Frames, which LateUpdate
 * alone advances here.
 */
#include "samples/Scripts/WalkerProbe.h"

#include <cstdio>

#include "Managed/Game/Stock/ThirdPersonWalker.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Time.h"
#include "samples/Scripts/ProbeScreen.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_WalkerDone("WalkerProbe: done");

void LogWalkerEvent(WalkerProbe* self, const char* what)
{
    char text[160];
    // LateUpdate increments m_Frames right after reading it, so the field holds the number of the
    // next frame line: an event between the lines of frames 4 and 5 is logged as frame 5.
    std::snprintf(text, sizeof text, "WalkerProbe: %s frame %d y %.4f", what, self->m_Frames,
                  double(M::Transform_get_position(M::Component_get_transform(self)).y));
    LogFromSampleScript(text);
}

void WalkerProbe_StartJump(WalkerProbe* self)
{
    LogWalkerEvent(self, "jump");
}

void WalkerProbe_OnJumpApex(WalkerProbe* self)
{
    LogWalkerEvent(self, "apex");
}

void WalkerProbe_OnJumpLanded(WalkerProbe* self)
{
    LogWalkerEvent(self, "landed");
}

void WalkerProbe_LateUpdate(WalkerProbe* self)
{
    const int32_t frame = self->m_Frames++;
    // The frame is counted before this check, so a frame that throws for a missing reference still
    // uses up its number.
    if (!ProbeAlive(self->walker) || !ProbeAlive(self->rider) || !ProbeAlive(self->plank))
        quarn_throw_null_reference();
    // The field's type is plain MonoBehaviour and the static cast checks nothing, so the object
    // assigned there must really be a ThirdPersonWalker for pace, gait and heading to be valid.
    auto* walker = static_cast<Game::ThirdPersonWalker*>(self->walker);
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 at = M::Transform_get_position(own);
    char text[400];
    // length is the offset at which the next part continues, on the terminator of the text so far.
    // If the camera part is left out, the rider part follows directly.
    int length = std::snprintf(text, sizeof text,
                               "WalkerProbe: frame %d time %.4f pace %.4f gait %d at %.4f %.4f %.4f yaw %.2f", frame,
                               double(M::Time_get_time()), double(walker->pace), walker->gait,
                               double(at.x), double(at.y), double(at.z),
                               double(M::Transform_get_eulerAngles(own).y));
    if (M::Camera* camera = M::Camera_get_main())
    {
        const M::Vector3 ahead = M::Vector3_op_Addition(at, walker->heading);
        const M::Vector3 s = ProbeScreenPoint(camera, at), f = ProbeScreenPoint(camera, ahead);
        length += std::snprintf(text + length, sizeof text - size_t(length),
                                " camera %.2f screen %.1f %.1f ahead %.1f %.1f",
                                double(M::Transform_get_eulerAngles(M::Component_get_transform(camera)).y),
                                double(s.x), double(s.y), double(f.x), double(f.y));
    }
    // In the plank's own space a rider that is carried along keeps the same numbers while the
    // plank moves and turns, so a change here means the rider slipped or walked.
    const M::Vector3 riding = M::Transform_InverseTransformPoint(self->plank, M::Transform_get_position(self->rider));
    std::snprintf(text + length, sizeof text - size_t(length), " rider %.4f %.4f %.4f plank %.2f", double(riding.x),
                  double(riding.y), double(riding.z), double(M::Transform_get_eulerAngles(self->plank).y));
    LogFromSampleScript(text);
    if (frame == self->lastFrame)
        LogFromSampleScript(s_WalkerDone.Get());
}
} // namespace

void DeclareWalkerProbe(QuarnImage* image)
{
    s_WalkerDone.Declare();
    QuarnDeclareClass<WalkerProbe>(image, "", "WalkerProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("walker", &WalkerProbe::walker)
        .Field("rider", &WalkerProbe::rider)
        .Field("plank", &WalkerProbe::plank)
        .Field("lastFrame", &WalkerProbe::lastFrame)
        .Field("m_Frames", &WalkerProbe::m_Frames, kQuarnFieldPrivate)
        .Method("StartJump", &WalkerProbe_StartJump, kQuarnMethodPrivate)
        .Method("OnJumpApex", &WalkerProbe_OnJumpApex, kQuarnMethodPrivate)
        .Method("OnJumpLanded", &WalkerProbe_OnJumpLanded, kQuarnMethodPrivate)
        .Method("LateUpdate", &WalkerProbe_LateUpdate, kQuarnMethodPrivate);
}
