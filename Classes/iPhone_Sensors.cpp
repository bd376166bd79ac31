#include "Classes/iPhone_Sensors.h"

namespace
{
bool g_SensorsRunning = false;
} // namespace

extern "C" {
void OrvexStartMotionSensors()
{
    g_SensorsRunning = true;
}

void OrvexStopMotionSensors()
{
    g_SensorsRunning = false;
}

void OrvexUpdateMotionSensors()
{
}

void OrvexPollGameControllers()
{
}

void OrvexFinishVideoPlayback()
{
}
}

bool AreMotionSensorsRunning()
{
    return g_SensorsRunning;
}
