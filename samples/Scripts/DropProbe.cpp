/*
 * Logs an object's height once at the start and once after a fixed wait, so that a fall can be
 * read from two lines. Start must run before Update, since it stores the time that Update measures
 * from. m_Reported makes the second line a one-off.
 */
#include "samples/Scripts/DropProbe.h"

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

// The format must hold exactly one floating-point conversion, which receives the world y.
void SayHeight(const char* format, DropProbe* self)
{
    const M::Vector3 position = M::Transform_get_position(M::Component_get_transform(self));
    char text[120];
    std::snprintf(text, sizeof text, format, double(position.y));
    LogFromSampleScript(text);
}

void DropProbe_Start(DropProbe* self)
{
    // The first level is replaced by a later one; the drop goes on across it.
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(root));
    self->m_StartTime = M::Time_get_time();
    SayHeight("DropProbe: dropped from %.3f", self);
}

void DropProbe_Update(DropProbe* self)
{
    // Reports in the first frame at or past the limit, not exactly on it: with a start at 0.5 s,
    // that is the first Update whose time is 2.5 s or more.
    if (self->m_Reported || M::Time_get_time() - self->m_StartTime < kWatchSeconds)
        return;
    self->m_Reported = true;
    SayHeight("DropProbe: height %.3f after two seconds", self);
}
} // namespace

void DeclareDropProbe(QuarnImage* image)
{
    QuarnDeclareClass<DropProbe>(image, "", "DropProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_StartTime", &DropProbe::m_StartTime, kQuarnFieldPrivate)
        .Field("m_Reported", &DropProbe::m_Reported, kQuarnFieldPrivate)
        .Method("Start", &DropProbe_Start, kQuarnMethodPrivate)
        .Method("Update", &DropProbe_Update, kQuarnMethodPrivate);
}
