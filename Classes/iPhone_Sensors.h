#pragma once
// The shell's sensor input: the accelerometer sampled on an operation queue into the engine's
// acceleration queue, the gyroscope and device motion read once a frame, game controllers
// polled once a frame into key states and joystick axes, and the location delegate. Readings
// are turned from the device's frame into the main view's content orientation.
#include <cstdint>

#include "Platform/Host/HostLocation.h"

extern "C" {
void OrvexStartMotionSensors();
void OrvexStopMotionSensors();
void OrvexUpdateMotionSensors();
void OrvexPollGameControllers();
}

/// The main thread tells the sensors the main view's content orientation; the accelerometer's
/// handler reads it from its queue's thread.
void PublishSensorContentOrientation(int orientation);

/// (x, y) of a device-frame vector in content orientation o (z never changes).
void RemapSensorVector(int orientation, float& x, float& y);
/// A compass heading in degrees adjusted for content orientation o.
float AdjustCompassHeading(int orientation, float heading);

/// The aggregated button row B's any-joystick key, and whether some controller holds it.
void ReportAggregatedJoystickButton(int row, int button, bool pressed);

/// Whether the accelerometer runs, at what interval (seconds).
bool IsAccelerometerRunning();
double GetAccelerometerInterval();

/// The shell's location delegate: it stores the last fix and heading in the engine.
class LocationServiceDelegate : public HostLocationManagerDelegate
{
public:
    void DidUpdateLocations(HostLocationManager* manager, const std::vector<HostLocation>& locations) override;
    void DidUpdateHeading(HostLocationManager* manager, const HostHeading& heading) override;
    bool ShouldDisplayHeadingCalibration(HostLocationManager* manager) override;
    void DidFailWithError(HostLocationManager* manager, int error) override;
};

/// 0 at start, 2 after an update, 3 after an error.
int GetLocationStatus();
int GetHeadingStatus();
