#pragma once
// Callbacks run later on behalf of an object: delayed and repeating invocations, coroutine
// resumption, destruction after a delay. A call belongs to an object by instance ID and is
// dropped when the object is gone at its due time. The player runs the manager several
// times per frame, each time with a mask selecting which calls may run. Main thread only.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Objects/GameManager.h"

typedef void (*DelayedCallback)(Object* object, void* userData);
typedef void (*DelayedCallCleanup)(void* userData);
typedef bool (*DelayedCallPredicate)(void* userData, void* predicateData);

enum DelayedCallMode : int32_t
{
    kRunFixedFrameRate = 0x1,
    kRunDynamicFrameRate = 0x2,
    kRunStartupFrame = 0x4,
    kWaitForNextFrame = 0x8,
    kAfterLoadingCompleted = 0x10,
    kEndOfFrame = 0x20,
    kRunOnClearAll = 0x40,
};

struct DelayedCall
{
    double time = 0;
    int32_t frame = -1;
    float repeatRate = 0;
    bool repeat = false;
    void* userData = nullptr;
    DelayedCallback call = nullptr;
    DelayedCallCleanup cleanup = nullptr;
    int32_t object = 0;
    int32_t mode = 0;
    int32_t timeStamp = 0;
};

/// Where the manager reads time: the time manager installs it; tests pass a virtual
/// clock. Without one every clock reads 0.
struct DelayedCallClock
{
    double (*getCurrentTime)() = nullptr; ///< fixed-step time inside the fixed loop, else frame time
    double (*getFixedTime)() = nullptr;
    double (*getFrameTime)() = nullptr;
    int (*getFrameCount)() = nullptr;
};
void SetDelayedCallClock(const DelayedCallClock* clock);

class DelayedCallManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)

    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the user data of calls still held (without running them).
    ~DelayedCallManager() override;

    /// Runs the calls of mode 0x40 whose object lives, releases every call, then clears
    /// the manager's slot.
    void CleanupBeforeDestroy() override;

    // ---- added operation ----
    virtual void Update(int mask);

    DelayedCall* Schedule(DelayedCallback callback, int objectID, void* userData, DelayedCallCleanup cleanup,
                          int mode, float delay, float repeatRate);
    void CancelCalls(int objectID, DelayedCallback callback, DelayedCallPredicate predicate, void* predicateData);
    void CancelCallsOfEither(int objectID, DelayedCallback a, DelayedCallback b);
    bool HasDelayedCall(int objectID, DelayedCallback callback, DelayedCallPredicate predicate,
                        void* predicateData) const;
    size_t GetCallCount() const { return m_Calls.size(); }

private:
    typedef std::multimap<double, DelayedCall, std::less<double>,
                          stl_allocator<std::pair<const double, DelayedCall>, kMemManager>>
        Container;

    /// Erases, keeping the pass's next position valid.
    void Remove(Container::iterator it);
    void ClearAll();

    Container m_Calls;
    Container::iterator m_Next;
    int32_t m_PassCounter = 0;
};

DelayedCallManager* GetDelayedCallManager();

/// Null when there is no manager (the clean-up then runs at once).
DelayedCall* ScheduleDelayedCall(DelayedCallback callback, int objectID, void* userData,
                                 DelayedCallCleanup cleanup, int mode, float delay, float repeatRate);
void CancelDelayedCalls(int objectID, DelayedCallback callback, DelayedCallPredicate predicate, void* predicateData);
void CancelCallsOfEither(int objectID, DelayedCallback a, DelayedCallback b);
bool HasDelayedCall(int objectID, DelayedCallback callback, DelayedCallPredicate predicate, void* predicateData);

/// Destroys the object after the delay (mode 67), unless it is gone by then.
void DestroyObjectAfterDelay(Object* object, float delay);
/// The callback of DestroyObjectAfterDelay.
void DestroyObjectDelayed(Object* object, void* userData);
/// The destruction DestroyObjectDelayed performs; the object-destruction code installs
/// its immediate destroy. Without one the object is deleted from the table directly.
typedef void (*DestroyObjectFunction)(Object* object);
void SetDelayedDestroyFunction(DestroyObjectFunction function);

void RegisterClass_DelayedCallManager();
