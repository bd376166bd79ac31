/*
 * Logs a camera rig's orbit every frame and the title label's text when it changes. Start finds
 * the objects by name and caches them; LateUpdate reads them, and does nothing if one was not
 * found. m_Shown carries the last logged title from frame to frame.
 */
#include "samples/Scripts/OrbitProbe.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_RigName("Camera Rig");
QuarnStringLiteral s_CameraName("RigCamera");
QuarnStringLiteral s_TitleName("Title");

void OrbitProbe_Start(OrbitProbe* self)
{
    // The camera is looked up beneath the rig, so a missing rig leaves both pointers null.
    if (M::GameObject* rig = M::GameObject_Find(s_RigName.Get()))
    {
        self->m_Rig = M::GameObject_get_transform(rig);
        self->m_Camera = M::Transform_Find(self->m_Rig, s_CameraName.Get());
    }
    if (M::GameObject* title = M::GameObject_Find(s_TitleName.Get()))
        self->m_Title = M::GameObject_GetComponent<M::UI::Text>(title);
    // Said once here, as LateUpdate then returns silently each frame; objects that appear later
    // aren't looked for again.
    if (!self->m_Rig || !self->m_Camera || !self->m_Title)
        LogFromSampleScript("OrbitProbe: the rig, its camera or the title is missing");
}

void OrbitProbe_LateUpdate(OrbitProbe* self)
{
    if (!self->m_Rig || !self->m_Camera || !self->m_Title)
        return;
    const M::Vector3 angles = M::Transform_get_eulerAngles(self->m_Rig);
    // Tenths of a degree in [-180, 180) for the pitch and [0, 360) for the yaw.
    auto tenths = [](float degrees, float low) {
        // Rounding comes before wrapping, so a yaw of 359.96 becomes 360.0 and then 0.0 instead of
        // printing as 360.0.
        float value = std::round(degrees * 10.0f) / 10.0f;
        // For a pitch, low is -180, so an angle of 350 is brought to -10.
        while (value >= low + 360.0f)
            value -= 360.0f;
        while (value < low)
            value += 360.0f;
        // Adding zero turns a negative zero into a plain one, so -0.04 prints as 0.0 and not -0.0.
        return value + 0.0f;
    };
    char text[128];
    std::snprintf(text, sizeof text, "OrbitProbe: pitch %.1f yaw %.1f zoom %.3f", tenths(angles.x, -180.0f),
                  tenths(angles.y, 0.0f), M::Transform_get_localPosition(self->m_Camera).z);
    LogFromSampleScript(text);
    QuarnString* shown = M::UI::Text_get_text(self->m_Title);
    // Compares contents, not pointers; m_Shown is null at first, so the opening title is logged
    // too.
    if (self->m_Shown && quarn_string_equals(shown, self->m_Shown))
        return;
    self->m_Shown = shown;
    char* utf8 = quarn_string_to_utf8(shown);
    LogFromSampleScript((std::string("OrbitProbe: title ") + (utf8 ? utf8 : "")).c_str());
    quarn_free(utf8);
}
} // namespace

void DeclareOrbitProbe(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_RigName, &s_CameraName, &s_TitleName})
        literal->Declare();
    QuarnDeclareClass<OrbitProbe>(image, "", "OrbitProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("m_Rig", &OrbitProbe::m_Rig, kQuarnFieldPrivate)
        .Field("m_Camera", &OrbitProbe::m_Camera, kQuarnFieldPrivate)
        .Field("m_Title", &OrbitProbe::m_Title, kQuarnFieldPrivate)
        .Field("m_Shown", &OrbitProbe::m_Shown, kQuarnFieldPrivate)
        .Method("Start", &OrbitProbe_Start, kQuarnMethodPrivate)
        .Method("LateUpdate", &OrbitProbe_LateUpdate, kQuarnMethodPrivate);
}
