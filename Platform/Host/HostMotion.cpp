/*
 * Feeds accelerometer samples to handlers on a worker thread, in step with the caller. The worker
 * sleeps on one condition variable, which also wakes callers waiting for the queue to drain. A
 * started manager enters a process-wide list. Each delivered sample walks a copy of that list, is
 * queued with a copy of the manager's handler, and is waited for before the next manager gets its
 * turn.
 */
#include "Platform/Host/HostMotion.h"

#include <algorithm>
#include <vector>

#include "Platform/Host/HostDeviceProfile.h"

// The new thread uses the other members at once, so m_Thread has to stay the last one declared.
HostOperationQueue::HostOperationQueue() : m_Thread([this] { Run(); }) {}

HostOperationQueue::~HostOperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
}

void HostOperationQueue::AddOperation(std::function<void()> operation)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Operations.push_back(std::move(operation));
    }
    m_Changed.notify_all();
}

void HostOperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // An operation must not wait here on its own queue: m_Busy stays true until that operation
    // returns.
    m_Changed.wait(lock, [this] { return m_Operations.empty() && !m_Busy; });
}

void HostOperationQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Changed.wait(lock, [this] { return m_Stopping || !m_Operations.empty(); });
        // Tests the deque and not m_Stopping, so operations still queued at shutdown run before
        // the thread ends.
        if (m_Operations.empty())
            return;
        std::function<void()> operation = std::move(m_Operations.front());
        m_Operations.pop_front();
        // Set before unlocking; otherwise a waiter could find the deque empty while the operation
        // has yet to run.
        m_Busy = true;
        lock.unlock();
        operation();
        lock.lock();
        m_Busy = false;
        m_Changed.notify_all();
    }
}

namespace
{
// The managers whose accelerometer runs: the main thread starts, stops and feeds them.
std::vector<HostMotionManager*>& Running()
{
    static std::vector<HostMotionManager*> running;
    return running;
}
} // namespace

HostMotionManager::HostMotionManager() = default;

HostMotionManager::~HostMotionManager()
{
    StopAccelerometerUpdates();
}

bool HostMotionManager::IsAccelerometerAvailable() const
{
    return GetHostDeviceProfile().hasAccelerometer;
}

void HostMotionManager::StartAccelerometerUpdates(HostOperationQueue* queue, HostAccelerometerHandler handler)
{
    if (!queue || !handler || !IsAccelerometerAvailable())
        return;
    m_Queue = queue;
    m_Handler = std::move(handler);
    std::vector<HostMotionManager*>& running = Running();
    // A second start replaces queue and handler but adds no second entry, which would deliver each
    // sample twice.
    if (std::find(running.begin(), running.end(), this) == running.end())
        running.push_back(this);
}

void HostMotionManager::StopAccelerometerUpdates()
{
    // Queued handler calls finish before the handler is dropped. The queue is not owned and must
    // still exist here.
    if (m_Queue)
        m_Queue->WaitUntilAllOperationsAreFinished();
    m_Queue = nullptr;
    m_Handler = nullptr;
    std::vector<HostMotionManager*>& running = Running();
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

void HostMotionManager::DeliverAccelerometerSample(const HostAccelerometerData& sample)
{
    for (HostMotionManager* manager : std::vector<HostMotionManager*>(Running()))
    {
        HostAccelerometerHandler handler = manager->m_Handler;
        manager->m_Queue->AddOperation([handler, sample] { handler(&sample, nullptr); });
        manager->m_Queue->WaitUntilAllOperationsAreFinished();
    }
}
