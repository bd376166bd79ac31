/*
 * Puts touches, animation state changes and the body's movement on one frame count, so that log
 * lines from two separate classes can be matched. Update flips the controller's bool and logs it
 * under s_Frame, LateUpdate logs the motion under the same number and then advances it, and the
 * StateLogger callbacks read it in between. Both classes therefore depend on the static counter,
 * and on the state names that LogState hashes.
 */
#include "samples/Scripts/AnimatorProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/AnimatorStateInfo.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kTouchBegan = 0;
QuarnStringLiteral s_Moving("Moving");
QuarnStringLiteral s_Body("Body");
QuarnStringLiteral s_Idle("Base Layer.Idle");
QuarnStringLiteral s_Move("Base Layer.Move");
// Static, so it is shared by every probe instance: two live probes would advance it twice a frame.
// Nothing here sets it back to 0.
int32_t s_Frame = 0;

void AnimatorProbe_Start(AnimatorProbe* self)
{
    self->m_Animator = M::Component_GetComponent<M::Animator>(self);
    self->m_Body = M::Transform_Find(M::Component_get_transform(self), s_Body.Get());
}

void AnimatorProbe_Update(AnimatorProbe* self)
{
    for (int32_t i = 0, count = M::Input_get_touchCount(); i < count; ++i)
    {
        // With no Animator the flip is skipped too, so m_Moving keeps the value last sent. Two
        // touches that begin in one frame flip it twice, false to true to false, and log both.
        if (M::Input_GetTouch(i).m_Phase != kTouchBegan || !self->m_Animator)
            continue;
        self->m_Moving = !self->m_Moving;
        M::Animator_SetBool(self->m_Animator, s_Moving.Get(), self->m_Moving);
        char text[100];
        std::snprintf(text, sizeof text, "AnimatorProbe: frame %d Moving %s", int(s_Frame),
                      self->m_Moving ? "true" : "false");
        LogFromSampleScript(text);
    }
}

void AnimatorProbe_LateUpdate(AnimatorProbe* self)
{
    // A missing Body logs 0.000000, which looks the same as a Body resting at x 0.
    const float x = self->m_Body ? M::Transform_get_localPosition(self->m_Body).x : 0.0f;
    char text[120];
    std::snprintf(text, sizeof text, "AnimatorProbe: frame %d dt %.6f body x %.6f", int(s_Frame),
                  double(M::Time_get_deltaTime()), double(x));
    LogFromSampleScript(text);
    // Advanced after the log, so this line and the frame's earlier touch lines share a number.
    ++s_Frame;
}

void LogState(const char* what, const M::AnimatorStateInfo& info)
{
    // The comparison is on the full path, so the literals must keep their layer prefix, as in
    // "Base Layer.Idle".
    const char* state = info.m_FullPath == M::Animator_StringToHash(s_Idle.Get())   ? "Idle"
                        : info.m_FullPath == M::Animator_StringToHash(s_Move.Get()) ? "Move"
                                                                                     : "another state";
    char text[100];
    std::snprintf(text, sizeof text, "StateLogger: %s %s frame %d", what, state, int(s_Frame));
    LogFromSampleScript(text);
}

void StateLogger_OnStateEnter(StateLogger*, M::Animator*, M::AnimatorStateInfo info, int32_t)
{
    LogState("enter", info);
}

void StateLogger_OnStateExit(StateLogger*, M::Animator*, M::AnimatorStateInfo info, int32_t)
{
    LogState("exit", info);
}
} // namespace

int32_t GetAnimatorProbeFrame()
{
    return s_Frame;
}

void DeclareAnimatorProbe(QuarnImage* image)
{
    s_Moving.Declare();
    s_Body.Declare();
    s_Idle.Declare();
    s_Move.Declare();
    QuarnDeclareClass<AnimatorProbe>(image, "", "AnimatorProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Animator", &AnimatorProbe::m_Animator, kQuarnFieldPrivate)
        .Field("m_Body", &AnimatorProbe::m_Body, kQuarnFieldPrivate)
        .Field("m_Moving", &AnimatorProbe::m_Moving, kQuarnFieldPrivate)
        .Method("Start", &AnimatorProbe_Start, kQuarnMethodPrivate)
        .Method("Update", &AnimatorProbe_Update, kQuarnMethodPrivate)
        .Method("LateUpdate", &AnimatorProbe_LateUpdate, kQuarnMethodPrivate);
}

void DeclareStateLogger(QuarnImage* image)
{
    // LogState reads s_Idle and s_Move, which DeclareAnimatorProbe declares, so that function has
    // to run as well before a state callback comes.
    QuarnDeclareClass<StateLogger>(image, "", "StateLogger")
        .Parent(QuarnClassOf<OrvexEngine::StateMachineBehaviour>)
        .Method("OnStateEnter", &StateLogger_OnStateEnter)
        .Method("OnStateExit", &StateLogger_OnStateExit);
}
