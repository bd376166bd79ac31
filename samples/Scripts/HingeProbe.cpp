/*
 * Measures how far a motor-driven wheel turns over a fixed number of physics steps and logs it
 * once. FixedUpdate counts the steps, stores the angle at the end of the run-up and compares with
 * it at the end of the watch.
 */
#include "samples/Scripts/HingeProbe.h"

#include <cmath>
#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/HingeAngle.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
// Counted in fixed steps, not frames: how many steps a frame runs is the clock's business.
constexpr int kRunUpSteps = 5, kWatchedSteps = 50;

void HingeProbe_Start(HingeProbe* self)
{
    // The root is kept rather than the wheel alone, so that what the wheel hangs on survives a
    // level load with it.
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(root));
}

void HingeProbe_FixedUpdate(HingeProbe* self)
{
    const int step = ++self->m_Steps;
    // Only steps 5 and 55 do any work; the rest just count.
    if (step != kRunUpSteps && step != kRunUpSteps + kWatchedSteps)
        return;
    M::Transform* transform = M::Component_get_transform(self);
    const double degrees = DegreesAboutZ(M::Transform_get_rotation(transform));
    if (step == kRunUpSteps)
    {
        self->m_StartDegrees = float(degrees);
        return;
    }
    // Folds the difference into -180 to 180, so a start of 170 and an end of -100 give -270, then
    // 90. Turns beyond half a circle can't be told apart.
    const double turned = std::remainder(degrees - double(self->m_StartDegrees), 360.0);
    char text[120];
    // The 50 in the text is written out and has to follow kWatchedSteps.
    std::snprintf(text, sizeof text, "HingeProbe: wheel at height %.2f turned %.0f degrees in 50 fixed steps",
                  double(M::Transform_get_position(transform).y), turned);
    LogFromSampleScript(text);
}
} // namespace

void DeclareHingeProbe(QuarnImage* image)
{
    QuarnDeclareClass<HingeProbe>(image, "", "HingeProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Steps", &HingeProbe::m_Steps, kQuarnFieldPrivate)
        .Field("m_StartDegrees", &HingeProbe::m_StartDegrees, kQuarnFieldPrivate)
        .Method("Start", &HingeProbe_Start, kQuarnMethodPrivate)
        .Method("FixedUpdate", &HingeProbe_FixedUpdate, kQuarnMethodPrivate);
}
