/*
 * Sets its object's rotation from the wall clock each frame, with yaw worked out from the hour and
 * minute.
 */
#include "Managed/Game/World/ClockSun.h"

#include <cmath>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnLibrary.h"

namespace Game
{
namespace
{
constexpr float kPitch = 19.0f;
// A tick is 100 ns, so ten million make a second.
constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;

void ClockSun_Start(ClockSun*)
{
}

void ClockSun_Update(ClockSun* self)
{
    // One query for both fields, each frame: the hour and the minute belong to one moment.
    const int64_t minutes = quarn_date_time_ticks(quarn_date_time_now()) / kTicksPerMinute;
    // Whole days are multiples of 1440 minutes, so the remainders give the time of day.
    const int hour = int(minutes / 60 % 24), minute = int(minutes % 60);
    self->sunAngles.y = ClockSunYaw(hour, minute);
    self->sunAngles.x = kPitch;
    OrvexEngine::Transform_set_eulerAngles(OrvexEngine::Component_get_transform(self), self->sunAngles);
}
} // namespace

float ClockSunYaw(int hour, int minute)
{
    // 9:30 gives 3 * 30 + 15 = 105 degrees; 0:59 gives 360 + 29.5 = 389.5.
    return std::fabs(float(hour - 12)) * 30.0f + float(minute) * 0.5f;
}

void DeclareClockSun(QuarnImage* image)
{
    QuarnDeclareClass<ClockSun>(image, "", "ClockSun")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("sunAngles", &ClockSun::sunAngles)
        .Method("Start", &ClockSun_Start, kQuarnMethodPrivate)
        .Method("Update", &ClockSun_Update, kQuarnMethodPrivate);
}
} // namespace Game
