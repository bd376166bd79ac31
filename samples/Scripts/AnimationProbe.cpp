/*
 * Logs the state of an animated object on every Update and starts one crossfade at the first
 * touch. Start looks up the animation, the arm and a second object by name, and Update reads those
 * stored pointers from then on. Two further methods take animation events and log them with the
 * current time, so event lines can be compared with the per-frame lines.
 */
#include "samples/Scripts/AnimationProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kTouchBegan = 0;
QuarnStringLiteral s_Bob("Bob");
QuarnStringLiteral s_Swing("Swing");
QuarnStringLiteral s_Arm("Arm");
QuarnStringLiteral s_CulledLamp("Culled Lamp");

// Returns -1 when there is no animation or no state of that name, which keeps a missing state
// apart from one standing at time 0.
float StateTime(M::Animation* animation, QuarnStringLiteral& name)
{
    M::AnimationState* state = animation ? M::Animation_GetState(animation, name.Get()) : nullptr;
    return state ? M::AnimationState_get_time(state) : -1.0f;
}

// The arm is searched for from this object's own transform, the lamp by name through
// GameObject_Find. Whatever is not found stays null, and Update then logs 0 for it.
void AnimationProbe_Start(AnimationProbe* self)
{
    self->m_Animation = M::Component_GetComponent<M::Animation>(self);
    self->m_Arm = M::Transform_Find(M::Component_get_transform(self), s_Arm.Get());
    M::GameObject* culled = M::GameObject_Find(s_CulledLamp.Get());
    self->m_CulledLamp = culled ? M::GameObject_get_transform(culled) : nullptr;
}

void AnimationProbe_Update(AnimationProbe* self)
{
    bool touched = false;
    // Every touch is examined, and one in its first phase is enough; fingers merely held down do
    // not count.
    for (int32_t i = 0, count = M::Input_get_touchCount(); i < count; ++i)
        touched |= M::Input_GetTouch(i).m_Phase == kTouchBegan;
    char text[200];
    // m_CrossFaded lets only the first touch through. Without an animation the flag stays false,
    // as nothing was started.
    if (touched && !self->m_CrossFaded && self->m_Animation)
    {
        self->m_CrossFaded = true;
        M::Animation_CrossFade(self->m_Animation, s_Swing.Get(), 0.3f, int32_t(M::PlayMode::StopSameLayer));
        // The buffer is logged before the frame line below reuses it, so the crossfade line comes
        // first.
        std::snprintf(text, sizeof text, "Anim: crossfade at %.5f", M::Time_get_time());
        LogFromSampleScript(text);
    }
    const float y = M::Transform_get_position(M::Component_get_transform(self)).y;
    const float arm = self->m_Arm ? M::Transform_get_localEulerAngles(self->m_Arm).y : 0.0f;
    const float culled = self->m_CulledLamp ? M::Transform_get_position(self->m_CulledLamp).y : 0.0f;
    const bool playing = self->m_Animation && M::Animation_get_isPlaying(self->m_Animation);
    // Both state times are printed side by side, so the log shows how each clip advances before,
    // during and after the fade.
    std::snprintf(text, sizeof text, "Anim: t %.5f y %.5f arm %.5f bob %.5f swing %.5f playing %d culled %.5f",
                  M::Time_get_time(), y, arm, StateTime(self->m_Animation, s_Bob),
                  StateTime(self->m_Animation, s_Swing), playing ? 1 : 0, culled);
    LogFromSampleScript(text);
}

void LogEvent(const char* name, const char* value)
{
    char text[200];
    std::snprintf(text, sizeof text, "Anim: event %s %s at %.5f", name, value, M::Time_get_time());
    LogFromSampleScript(text);
}

void AnimationProbe_OnSwingHalf(AnimationProbe*, QuarnString* value)
{
    // The converted copy belongs to this function and must outlive LogEvent, which formats it into
    // its own buffer. A null string is logged as empty text.
    char* utf8 = value ? quarn_string_to_utf8(value) : nullptr;
    LogEvent("OnSwingHalf", utf8 ? utf8 : "");
    quarn_free(utf8);
}

// Takes the whole event record: its value is the event's own time in the clip.
void AnimationProbe_OnSwingLate(AnimationProbe*, M::AnimationEvent* e)
{
    char value[32];
    // A null event is logged as -1.00000.
    std::snprintf(value, sizeof value, "%.5f", e ? M::AnimationEvent_get_time(e) : -1.0f);
    LogEvent("OnSwingLate", value);
}
} // namespace

void DeclareAnimationProbe(QuarnImage* image)
{
    s_Bob.Declare();
    s_Swing.Declare();
    s_Arm.Declare();
    s_CulledLamp.Declare();
    // The two event handlers are registered under the names by which they are found, each with its
    // own parameter type: a string for OnSwingHalf, the event record for OnSwingLate.
    QuarnDeclareClass<AnimationProbe>(image, "", "AnimationProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Animation", &AnimationProbe::m_Animation, kQuarnFieldPrivate)
        .Field("m_Arm", &AnimationProbe::m_Arm, kQuarnFieldPrivate)
        .Field("m_CulledLamp", &AnimationProbe::m_CulledLamp, kQuarnFieldPrivate)
        .Field("m_CrossFaded", &AnimationProbe::m_CrossFaded, kQuarnFieldPrivate)
        .Method("Start", &AnimationProbe_Start, kQuarnMethodPrivate)
        .Method("Update", &AnimationProbe_Update, kQuarnMethodPrivate)
        .Method("OnSwingHalf", &AnimationProbe_OnSwingHalf, kQuarnMethodPrivate)
        .Method("OnSwingLate", &AnimationProbe_OnSwingLate, kQuarnMethodPrivate);
}
