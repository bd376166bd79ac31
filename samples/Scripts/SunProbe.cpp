#include "samples/Scripts/SunProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/Transform.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
QuarnStringLiteral s_SunName("Sun");
QuarnStringLiteral s_NoSun("SunProbe: no object is named Sun");

void SunProbe_Start(SunProbe* self)
{
    self->m_Sun = OrvexEngine::GameObject_Find(s_SunName.Get());
    if (!self->m_Sun)
        LogFromSampleScript(s_NoSun.Get());
}

void SunProbe_LateUpdate(SunProbe* self)
{
    if (!self->m_Sun)
        return;
    const OrvexEngine::Vector3 angles =
        OrvexEngine::Transform_get_eulerAngles(OrvexEngine::GameObject_get_transform(self->m_Sun));
    char text[128];
    std::snprintf(text, sizeof text, "SunProbe: sun angles (%.1f, %.1f, %.1f)", angles.x, angles.y, angles.z);
    LogFromSampleScript(text);
}
} // namespace

void DeclareSunProbe(QuarnImage* image)
{
    s_SunName.Declare();
    s_NoSun.Declare();
    QuarnDeclareClass<SunProbe>(image, "", "SunProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Sun", &SunProbe::m_Sun, kQuarnFieldPrivate)
        .Method("Start", &SunProbe_Start, kQuarnMethodPrivate)
        .Method("LateUpdate", &SunProbe_LateUpdate, kQuarnMethodPrivate);
}
