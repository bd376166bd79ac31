#include "samples/Scripts/HingeProbe.h"

#include <cmath>
#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr float kWatchSeconds = 1;

void HingeProbe_Start(HingeProbe* self)
{
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(root));
    self->m_StartTime = M::Time_get_time();
}

void HingeProbe_Update(HingeProbe* self)
{
    if (self->m_Reported || M::Time_get_time() - self->m_StartTime < kWatchSeconds)
        return;
    self->m_Reported = true;
    M::Transform* transform = M::Component_get_transform(self);
    const M::Vector3 position = M::Transform_get_position(transform);
    const M::Quaternion rotation = M::Transform_get_rotation(transform);
    // The wheel turns about z alone: its angle from the rotation's z and w.
    const double degrees = 2 * std::atan2(double(rotation.z), double(rotation.w)) * 180 / 3.14159265358979;
    char text[120];
    std::snprintf(text, sizeof text, "HingeProbe: wheel at height %.2f turned %.0f degrees in one second",
                  double(position.y), degrees);
    LogFromSampleScript(text);
}
} // namespace

void DeclareHingeProbe(QuarnImage* image)
{
    QuarnDeclareClass<HingeProbe>(image, "", "HingeProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_StartTime", &HingeProbe::m_StartTime, kQuarnFieldPrivate)
        .Field("m_Reported", &HingeProbe::m_Reported, kQuarnFieldPrivate)
        .Method("Start", &HingeProbe_Start, kQuarnMethodPrivate)
        .Method("Update", &HingeProbe_Update, kQuarnMethodPrivate);
}
