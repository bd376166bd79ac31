#pragma once
// The device's motion hardware as the shell sees it: an operation queue with a thread of its
// own, and a motion manager whose accelerometer hands its samples to such a queue. Linux has no
// live sensor: samples come from the input script (FRAME accel X Y Z) through
// DeliverAccelerometerSample, which waits until the handler has run on the queue's thread, so
// two runs of one script agree. The accelerometer is there unless the device profile says
// accelerometer=0; the gyroscope and device motion are never available, so their data are null.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct HostVector3
{
    double x = 0, y = 0, z = 0;
};

struct HostQuaternion
{
    double x = 0, y = 0, z = 0, w = 1;
};

struct HostAccelerometerData
{
    HostVector3 acceleration; ///< in g, in the device's frame
    double timestamp = 0;     ///< seconds
};

struct HostGyroData
{
    HostVector3 rotationRate;
};

struct HostDeviceMotion
{
    HostQuaternion attitude;
    HostVector3 rotationRate, userAcceleration, gravity;
};

/// Runs added operations one at a time, in order, on a thread of its own.
class HostOperationQueue
{
public:
    HostOperationQueue();
    ~HostOperationQueue(); ///< finishes what was added, then ends the thread
    HostOperationQueue(const HostOperationQueue&) = delete;
    HostOperationQueue& operator=(const HostOperationQueue&) = delete;

    void AddOperation(std::function<void()> operation);
    void WaitUntilAllOperationsAreFinished();
    bool IsOnQueueThread() const { return std::this_thread::get_id() == m_Thread.get_id(); }

private:
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Operations;
    bool m_Busy = false;
    bool m_Stopping = false;
    std::thread m_Thread;
};

/// The error argument is null for a good sample.
using HostAccelerometerHandler = std::function<void(const HostAccelerometerData* data, const char* error)>;

class HostMotionManager
{
public:
    HostMotionManager();
    ~HostMotionManager();
    HostMotionManager(const HostMotionManager&) = delete;
    HostMotionManager& operator=(const HostMotionManager&) = delete;

    bool IsAccelerometerAvailable() const;
    bool IsGyroAvailable() const { return false; }
    bool IsDeviceMotionAvailable() const { return false; }

    /// Samples go to handler on queue until stopped (an unavailable accelerometer never starts).
    void StartAccelerometerUpdates(HostOperationQueue* queue, HostAccelerometerHandler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const { return m_Queue != nullptr; }
    void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
    double GetAccelerometerUpdateInterval() const { return m_AccelerometerInterval; }

    void StartGyroUpdates() {}
    void StopGyroUpdates() {}
    void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
    void StartDeviceMotionUpdates() {}
    void StopDeviceMotionUpdates() {}
    void SetDeviceMotionUpdateInterval(double seconds) { m_DeviceMotionInterval = seconds; }
    const HostGyroData* GetGyroData() const { return nullptr; }
    const HostDeviceMotion* GetDeviceMotion() const { return nullptr; }

    /// Hands a sample to each manager whose accelerometer runs and waits until its handler
    /// has run on the manager's queue. Main thread.
    static void DeliverAccelerometerSample(const HostAccelerometerData& sample);

private:
    HostOperationQueue* m_Queue = nullptr;
    HostAccelerometerHandler m_Handler;
    double m_AccelerometerInterval = 0.01;
    double m_GyroInterval = 0.01;
    double m_DeviceMotionInterval = 0.01;
};
