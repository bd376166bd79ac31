/*
 * Holds pending calls in a multimap keyed by due time, so a pass takes them from the front and
 * stops at the first one not yet due. Schedule fixes a call's due time, frame and pass stamp;
 * Update runs what is due and matches the mask; cancelling goes by object ID and callback.
 * Callbacks may schedule and cancel during a pass: m_Next holds the pass's next position, and an
 * erase moves it on first if it points at the doomed entry. The clean-up, if given, releases the
 * user data once a call is finished, dropped or cancelled.
 */
#include "Runtime/Objects/DelayedCallManager.h"

#include <algorithm>
#include <vector>

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)

namespace
{
DelayedCallClock s_Clock;
DestroyObjectFunction s_DestroyFunction = nullptr;

double Read(double (*clock)())
{
    return clock ? clock() : 0.0;
}

// Picks the clock a delay is counted from. With both rate bits set the earlier clock wins: fixed
// time 9.98, frame time 10.0 and a delay of 2 give a due time of 11.98.
double BaseTime(int mode)
{
    const bool fixed = (mode & kRunFixedFrameRate) != 0;
    const bool dynamic = (mode & kRunDynamicFrameRate) != 0;
    if (fixed && dynamic)
        return std::min(Read(s_Clock.getFixedTime), Read(s_Clock.getFrameTime));
    if (fixed)
        return Read(s_Clock.getFixedTime);
    if (dynamic)
        return Read(s_Clock.getFrameTime);
    return Read(s_Clock.getCurrentTime);
}

int FrameCount()
{
    return s_Clock.getFrameCount ? s_Clock.getFrameCount() : 0;
}

// Both rate bits let a fixed or a dynamic pass run the destruction, whichever comes first once it
// is due; the third bit makes ClearAll carry it out early instead of dropping it.
constexpr int kDestroyAfterDelayMode = kRunOnClearAll | kRunDynamicFrameRate | kRunFixedFrameRate; // 67
} // namespace

// The struct is copied, so the caller need not keep it; null puts back the empty clock.
void SetDelayedCallClock(const DelayedCallClock* clock)
{
    s_Clock = clock ? *clock : DelayedCallClock();
}

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Next(m_Calls.end())
{
}

DelayedCallManager::~DelayedCallManager()
{
    for (auto& entry : m_Calls)
        if (entry.second.cleanup)
            entry.second.cleanup(entry.second.userData);
    m_Calls.clear();
}

DelayedCall* DelayedCallManager::Schedule(DelayedCallback callback, int objectID, void* userData,
                                          DelayedCallCleanup cleanup, int mode, float delay, float repeatRate)
{
    DelayedCall call;
    call.time = double(delay) + BaseTime(mode);
    // A call scheduled in frame 7 with kWaitForNextFrame gets 8 and is held back while the count
    // is below that; -1 never holds a call back.
    call.frame = (mode & kWaitForNextFrame) ? FrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.call = callback;
    call.cleanup = cleanup;
    call.object = objectID;
    call.mode = mode;
    // Update raises the counter before it walks, so a call scheduled from a callback in pass 5 is
    // stamped 5 and skipped until pass 6. This keeps a callback that reschedules itself with no
    // delay from looping within one pass.
    call.timeStamp = m_PassCounter;
    // Equal due times: a multimap inserts after the existing equal keys.
    return &m_Calls.emplace(call.time, call)->second;
}

void DelayedCallManager::Remove(Container::iterator it)
{
    if (it == m_Next)
        ++m_Next;
    m_Calls.erase(it);
}

void DelayedCallManager::Update(int mask)
{
    const double time = Read(s_Clock.getCurrentTime);
    const int frame = FrameCount();
    m_PassCounter++;

    Container::iterator it = m_Calls.begin();
    while (it != m_Calls.end() && it->first <= time)
    {
        // Saved before any callback runs, because the current entry is erased below and a callback
        // may cancel the following one.
        m_Next = std::next(it);
        DelayedCall& call = it->second;
        if ((call.mode & mask) == 0 || call.timeStamp == m_PassCounter || call.frame > frame)
        {
            it = m_Next;
            continue;
        }

        Object* object = call.object ? Object::IDToPointer(call.object) : nullptr;
        // The entry is erased before its callback runs, so everything needed afterwards comes from
        // this copy.
        const DelayedCall copy = call;
        // Object ID 0 ends here too: the call is dropped at its due time, and just its user data
        // is released.
        if (!object)
        {
            Remove(it);
            if (copy.cleanup)
                copy.cleanup(copy.userData);
        }
        else if (copy.repeat)
        {
            // The next due time counts from the last due time, not from now, so lateness does not
            // add up: due at 1.0 with rate 0.25, it moves to 1.25 even if this pass runs at 1.1.
            // It is inserted before the callback so that the callback can cancel its own
            // repetition. The user data passes on to the new entry, hence no clean-up.
            DelayedCall again = copy;
            again.time += double(copy.repeatRate);
            if (copy.mode & kWaitForNextFrame)
                again.frame = frame + 1;
            m_Calls.emplace(again.time, again);
            Remove(it);
            copy.call(object, copy.userData);
        }
        else
        {
            Remove(it);
            copy.call(object, copy.userData);
            if (copy.cleanup)
                copy.cleanup(copy.userData);
        }
        it = m_Next;
    }
    m_Next = m_Calls.end();
}

void DelayedCallManager::CancelCalls(int objectID, DelayedCallback callback, DelayedCallPredicate predicate,
                                     void* predicateData)
{
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        Container::iterator current = it++;
        const DelayedCall& call = current->second;
        if (call.object != objectID || call.call != callback)
            continue;
        if (predicate && !predicate(call.userData, predicateData))
            continue;
        const DelayedCall copy = call;
        if (current == m_Next)
            ++m_Next;
        m_Calls.erase(current);
        // The clean-up may cancel further calls: restart from a position that survived.
        if (copy.cleanup)
        {
            // Entries sharing this due time may be tested a second time; earlier ones are not
            // revisited.
            const double resumeAt = copy.time;
            copy.cleanup(copy.userData);
            it = m_Calls.lower_bound(resumeAt);
        }
    }
}

void DelayedCallManager::CancelCallsOfEither(int objectID, DelayedCallback a, DelayedCallback b)
{
    CancelCalls(objectID, a, nullptr, nullptr);
    if (b != a)
        CancelCalls(objectID, b, nullptr, nullptr);
}

bool DelayedCallManager::HasDelayedCall(int objectID, DelayedCallback callback, DelayedCallPredicate predicate,
                                        void* predicateData) const
{
    for (const auto& entry : m_Calls)
    {
        const DelayedCall& call = entry.second;
        if (call.object == objectID && call.call == callback &&
            (!predicate || predicate(call.userData, predicateData)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // Taken out first: callbacks and clean-ups may schedule or cancel while we walk.
    std::vector<DelayedCall> calls;
    calls.reserve(m_Calls.size());
    for (auto& entry : m_Calls)
        calls.push_back(entry.second);
    m_Calls.clear();
    // If a callback of a running pass got here, this position ends that pass.
    m_Next = m_Calls.end();
    for (const DelayedCall& call : calls)
    {
        if (call.mode & kRunOnClearAll)
            if (Object* object = call.object ? Object::IDToPointer(call.object) : nullptr)
                call.call(object, call.userData);
        if (call.cleanup)
            call.cleanup(call.userData);
    }
}

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

DelayedCallManager* GetDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerByIndex(ManagerContext::kDelayedCallManager));
}

DelayedCall* ScheduleDelayedCall(DelayedCallback callback, int objectID, void* userData,
                                 DelayedCallCleanup cleanup, int mode, float delay, float repeatRate)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    // Ownership of the user data has passed to this function, so the caller must not use it after
    // a null result.
    if (!manager)
    {
        if (cleanup)
            cleanup(userData);
        return nullptr;
    }
    return manager->Schedule(callback, objectID, userData, cleanup, mode, delay, repeatRate);
}

void CancelDelayedCalls(int objectID, DelayedCallback callback, DelayedCallPredicate predicate, void* predicateData)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCalls(objectID, callback, predicate, predicateData);
}

void CancelCallsOfEither(int objectID, DelayedCallback a, DelayedCallback b)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallsOfEither(objectID, a, b);
}

bool HasDelayedCall(int objectID, DelayedCallback callback, DelayedCallPredicate predicate, void* predicateData)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager && manager->HasDelayedCall(objectID, callback, predicate, predicateData);
}

void SetDelayedDestroyFunction(DestroyObjectFunction function)
{
    s_DestroyFunction = function;
}

void DestroyObjectDelayed(Object* object, void* userData)
{
    if (s_DestroyFunction)
        s_DestroyFunction(object);
    else
        DeleteObject(object);
}

void DestroyObjectAfterDelay(Object* object, float delay)
{
    // A null object is scheduled under ID 0, which resolves to nothing when due.
    ScheduleDelayedCall(&DestroyObjectDelayed, object ? object->GetInstanceID() : 0, nullptr, nullptr,
                        kDestroyAfterDelayMode, delay, 0.0f);
}
