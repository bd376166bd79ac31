#pragma once
// ClockSun: turns its object by the device's local time each frame: yaw |hour − 12| × 30 +
// minute × 0.5 degrees, pitch 19, roll as stored.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct ClockSun : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Vector3 sunAngles; ///< Euler angles in degrees
};

/// The yaw of the sun at hour (0–23) and minute (0–59), in single precision; above 360 it
/// stays as it is.
float ClockSunYaw(int hour, int minute);

void DeclareClockSun(QuarnImage* image);
} // namespace Game
