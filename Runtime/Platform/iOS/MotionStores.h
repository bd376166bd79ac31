#pragma once
// The latest motion, location and heading readings the shell passes in, and the queue of this
// touch frame's accelerometer samples. The shell writes them through the entry points below;
// the accelerometer's samples arrive on its queue's thread, everything else on the main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct AccelerationEvent
{
    float x, y, z;
    float dt; ///< seconds since the previous sample
};

struct LastLocation
{
    double timestamp; ///< seconds since 1970
    float latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
};

struct LastHeading
{
    float magneticHeading, trueHeading;
    int32_t unused; ///< never written
    float x, y, z;
    double timestamp; ///< seconds since 1970
};

struct MotionStores
{
    Vector3f rotationRate, rotationRateUnbiased, gravity, userAcceleration;
    Quaternionf attitude;
    LastLocation location;
    LastHeading heading;
};

constexpr int kMaxAccelerationEventsPerFrame = 120;

/// A copy of the stores (main thread).
MotionStores GetMotionStores();

/// Adds a sample to this touch frame's queue (a new touch frame empties it first).
void QueueAccelerationEvent(float x, float y, float z, double timestamp);
/// Empties the queue and zeroes the current acceleration.
void ClearAccelerationEvents();
std::vector<AccelerationEvent> GetAccelerationEvents();
Vector3f GetCurrentAcceleration();

extern "C" {
void OrvexSetGyroRotationRate(float x, float y, float z);
void OrvexSetGyroRotationRateUnbiased(float x, float y, float z);
void OrvexSetGravity(float x, float y, float z);
void OrvexSetUserAcceleration(float x, float y, float z);
void OrvexSetAttitude(float x, float y, float z, float w);
void OrvexSetLastLocation(double timestamp, float latitude, float longitude, float altitude,
                          float horizontalAccuracy, float verticalAccuracy);
void OrvexSetLastHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp);
void OrvexQueueAccelerationSample(float x, float y, float z, double timestamp);
}
