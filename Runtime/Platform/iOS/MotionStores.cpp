/*
 * Splits the shell's readings into two stores. Rotation, gravity, user acceleration, attitude,
 * location and heading overwrite fields of g_Stores, which has no lock and is copied out whole, so
 * its writers and readers must share a thread. Accelerometer samples go through Queue(), whose
 * mutex covers every access, and a sample that finds the touch frame counter changed first empties
 * what the earlier frame left.
 */
#include "Runtime/Platform/iOS/MotionStores.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
// The attitude starts as the identity rotation (w is 1), so a read before the first write still
// gives a valid quaternion.
MotionStores g_Stores = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0),
                         Quaternionf(0, 0, 0, 1), LastLocation{}, LastHeading{}};

struct AccelerationQueue
{
    Mutex mutex; // recursive: a new touch frame clears under the same lock
    std::vector<AccelerationEvent> events;
    Vector3f current = Vector3f(0, 0, 0);
    // Negative until the first sample. Clearing leaves it alone, so the first sample of a new
    // frame still measures its dt from the last one of an earlier frame.
    double previousTime = -1;
    uint32_t previousFrame = 0;
};

AccelerationQueue& Queue()
{
    // Never deleted, so a sample that arrives while the process exits still finds a live mutex.
    static AccelerationQueue* s_Queue = new AccelerationQueue();
    return *s_Queue;
}
} // namespace

MotionStores GetMotionStores()
{
    return g_Stores;
}

void QueueAccelerationEvent(float x, float y, float z, double timestamp)
{
    AccelerationQueue& q = Queue();
    AutoLock lock(q.mutex);
    const uint32_t frame = GetTouchFrameCounter();
    if (frame != q.previousFrame)
        ClearAccelerationEvents();
    // Subtracted as doubles and only then narrowed, which keeps small steps between large
    // timestamps: 1000.00 followed by 1000.02 gives about 0.02. The very first sample gets 0.
    const float dt = q.previousTime > 0 ? float(timestamp - q.previousTime) : 0.0f;
    // A full queue drops the sample, yet the current value and the time below still advance.
    if (q.events.size() < size_t(kMaxAccelerationEventsPerFrame))
        q.events.push_back({x, y, z, dt});
    q.current = Vector3f(x, y, z);
    q.previousTime = timestamp;
    q.previousFrame = frame;
}

void ClearAccelerationEvents()
{
    AccelerationQueue& q = Queue();
    AutoLock lock(q.mutex);
    q.events.clear();
    q.current = Vector3f(0, 0, 0);
}

std::vector<AccelerationEvent> GetAccelerationEvents()
{
    AccelerationQueue& q = Queue();
    AutoLock lock(q.mutex);
    // The copy is made before the lock is released, so later samples cannot change the caller's
    // list.
    return q.events;
}

Vector3f GetCurrentAcceleration()
{
    AccelerationQueue& q = Queue();
    AutoLock lock(q.mutex);
    return q.current;
}

extern "C" {
void OrvexSetGyroRotationRate(float x, float y, float z)
{
    g_Stores.rotationRate = Vector3f(x, y, z);
}

void OrvexSetGyroRotationRateUnbiased(float x, float y, float z)
{
    g_Stores.rotationRateUnbiased = Vector3f(x, y, z);
}

void OrvexSetGravity(float x, float y, float z)
{
    g_Stores.gravity = Vector3f(x, y, z);
}

void OrvexSetUserAcceleration(float x, float y, float z)
{
    g_Stores.userAcceleration = Vector3f(x, y, z);
}

void OrvexSetAttitude(float x, float y, float z, float w)
{
    g_Stores.attitude = Quaternionf(x, y, z, w);
}

void OrvexSetLastLocation(double timestamp, float latitude, float longitude, float altitude,
                          float horizontalAccuracy, float verticalAccuracy)
{
    g_Stores.location = {timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

void OrvexSetLastHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp)
{
    // Filled by position: the 0 goes to the unused field, so that x, y, z and the timestamp land
    // in theirs.
    g_Stores.heading = {magneticHeading, trueHeading, 0, x, y, z, timestamp};
}

void OrvexQueueAccelerationSample(float x, float y, float z, double timestamp)
{
    QueueAccelerationEvent(x, y, z, timestamp);
}
}
