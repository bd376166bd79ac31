/*
 * Logs a box's world position twice, through SayPosition: once in Start and once in the first
 * Update at least kWatchSeconds later. Start stores the time that Update measures from, and
 * m_Reported ends the watch.
 */
#include "samples/Scripts/SlideProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr float kWatchSeconds = 2;

// The format must hold exactly three floating-point conversions, for x, y and z; text past 159
// characters is cut.
void SayPosition(const char* format, SlideProbe* self)
{
    const M::Vector3 p = M::Transform_get_position(M::Component_get_transform(self));
    char text[160];
    std::snprintf(text, sizeof text, format, double(p.x), double(p.y), double(p.z));
    LogFromSampleScript(text);
}

void SlideProbe_Start(SlideProbe* self)
{
    // The first level is replaced by a later one; the slide goes on across it.
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    // The root is marked, not the box alone, so that the box keeps its parents across the load.
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(root));
    self->m_StartTime = M::Time_get_time();
    SayPosition("SlideProbe: starts at %.3f %.3f %.3f", self);
}

void SlideProbe_Update(SlideProbe* self)
{
    // With a start at 1.5 s, the updates before 3.5 s return here, and so does each one after the
    // report.
    if (self->m_Reported || M::Time_get_time() - self->m_StartTime < kWatchSeconds)
        return;
    self->m_Reported = true;
    SayPosition("SlideProbe: at %.3f %.3f %.3f after two seconds", self);
}
} // namespace

void DeclareSlideProbe(QuarnImage* image)
{
    QuarnDeclareClass<SlideProbe>(image, "", "SlideProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_StartTime", &SlideProbe::m_StartTime, kQuarnFieldPrivate)
        .Field("m_Reported", &SlideProbe::m_Reported, kQuarnFieldPrivate)
        .Method("Start", &SlideProbe_Start, kQuarnMethodPrivate)
        .Method("Update", &SlideProbe_Update, kQuarnMethodPrivate);
}
