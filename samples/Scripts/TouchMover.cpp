/*
 * Walks an object towards a tagged target and logs the way there. Start looks the target up once
 * and keeps it in m_Target. Update first counts the touches that begin in this frame and then
 * takes a step whose length depends on that count, so a new touch already speeds up the same
 * frame's step. Without a target, touches and position are still logged but the Transform is left
 * alone.
 */
#include "samples/Scripts/TouchMover.h"

#include <cstdio>

#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kTouchBegan = 0;
QuarnStringLiteral s_FinishTag("Finish");
QuarnStringLiteral s_NothingTagged("TouchMover: nothing tagged Finish");

void Say(const char* format, double a = 0, double b = 0, double c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    LogFromSampleScript(text);
}

void TouchMover_Start(TouchMover* self)
{
    self->m_Target = M::GameObject_FindGameObjectWithTag(s_FinishTag.Get());
    if (!self->m_Target)
    {
        LogFromSampleScript(s_NothingTagged.Get());
        return;
    }
    char* name = quarn_string_to_utf8(M::Object_get_name(self->m_Target));
    char text[160];
    std::snprintf(text, sizeof text, "TouchMover: heading for %s", name ? name : "");
    // The name has been copied into text by now, so its UTF-8 buffer can be released.
    quarn_free(name);
    LogFromSampleScript(text);
}

void TouchMover_Update(TouchMover* self)
{
    for (int32_t i = 0, count = M::Input_get_touchCount(); i < count; ++i)
    {
        const M::Touch touch = M::Input_GetTouch(i);
        if (touch.m_Phase != kTouchBegan)
            continue;
        ++self->m_TouchesBegun;
        Say("TouchMover: touch began at (%.1f, %.1f)", touch.m_Position.x, touch.m_Position.y);
    }

    M::Transform* transform = M::Component_get_transform(self);
    M::Vector3 position = M::Transform_get_position(transform);
    if (self->m_Target)
    {
        const M::Vector3 goal = M::Transform_get_position(M::GameObject_get_transform(self->m_Target));
        M::Vector3 toGoal = M::Vector3_op_Subtraction(goal, position);
        const float distance = M::Vector3_get_magnitude(&toGoal);
        // With two touches begun and a frame of 0.02 s the step is 3 * 0.02 = 0.06 units.
        const float step = float(1 + self->m_TouchesBegun) * M::Time_get_deltaTime();
        // A goal within reach is taken exactly, so the walk can't overshoot: at distance 0.05 and
        // step 0.06 the object lands on it. Otherwise the offset is divided by its length and
        // scaled to step.
        if (distance <= step)
            position = goal;
        else if (distance > 0)
            position = M::Vector3_op_Addition(
                position, M::Vector3_op_Multiply(M::Vector3_op_Division(toGoal, distance), step));
        M::Transform_set_position(transform, position);
    }
    Say("TouchMover: position (%.3f, %.3f, %.3f)", position.x, position.y, position.z);
}
} // namespace

void DeclareTouchMover(QuarnImage* image)
{
    s_FinishTag.Declare();
    s_NothingTagged.Declare();
    QuarnDeclareClass<TouchMover>(image, "", "TouchMover")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Target", &TouchMover::m_Target, kQuarnFieldPrivate)
        .Field("m_TouchesBegun", &TouchMover::m_TouchesBegun, kQuarnFieldPrivate)
        .Method("Start", &TouchMover_Start, kQuarnMethodPrivate)
        .Method("Update", &TouchMover_Update, kQuarnMethodPrivate);
}
