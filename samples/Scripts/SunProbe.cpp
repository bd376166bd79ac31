/*
 * Logs the sun's direction each frame to one decimal. Start looks the object up once and keeps it
 * in m_Sun, which LateUpdate reads; without a sun, Start says so and LateUpdate stays silent. The
 * random draw is logged in either case.
 */
#include "samples/Scripts/SunProbe.h"

#include <cmath>
#include <cstdio>

#include "Managed/OrvexEngine/Random.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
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
    // The first draw of the global random state: the device's seed decides it.
    char text[64];
    // An earlier draw from the same global state would change this number.
    std::snprintf(text, sizeof text, "SunProbe: first random draw %d", OrvexEngine::Random_Range(0, 1000000));
    LogFromSampleScript(text);
}

void SunProbe_LateUpdate(SunProbe* self)
{
    if (!self->m_Sun)
        return;
    const OrvexEngine::Vector3 angles =
        OrvexEngine::Transform_get_eulerAngles(OrvexEngine::GameObject_get_transform(self->m_Sun));
    // Tenths of a degree, in [0, 360): a hair below 0 is read as 0, not as 360 or "-0.0".
    auto tenths = [](float degrees) {
        // 359.97 rounds to 360.0 and wraps to 0 below; -0.04 rounds to -0.0.
        float value = std::round(degrees * 10.0f) / 10.0f;
        if (value >= 360.0f)
            value -= 360.0f;
        // Adding positive zero turns -0.0 into 0.0 and leaves other values as they are.
        return value + 0.0f;
    };
    char text[128];
    std::snprintf(text, sizeof text, "SunProbe: sun angles (%.1f, %.1f, %.1f)", tenths(angles.x), tenths(angles.y),
                  tenths(angles.z));
    LogFromSampleScript(text);
}
} // namespace

void DeclareSunProbe(QuarnImage* image)
{
    // Both literals are declared here, ahead of the Get calls in Start.
    s_SunName.Declare();
    s_NoSun.Declare();
    QuarnDeclareClass<SunProbe>(image, "", "SunProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Sun", &SunProbe::m_Sun, kQuarnFieldPrivate)
        .Method("Start", &SunProbe_Start, kQuarnMethodPrivate)
        .Method("LateUpdate", &SunProbe_LateUpdate, kQuarnMethodPrivate);
}
