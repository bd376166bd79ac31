/*
 * Creates web requests, counts their holders and tells waiters when one is done. CallWhenDone
 * retains the request and schedules WWWDoneStep, which polls IsDone frame by frame and, once it is
 * true, runs the callback and cancels itself. That cancellation leads to WWWDoneCleanup, which
 * drops the waiter's reference and frees its record. InstallWWWCoroutineHooks offers the same path
 * to coroutines.
 */
#include "Runtime/Platform/iOS/WebRequest/WWW.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Platform/iOS/WebRequest/iPhoneWWW.h"

const char* const kWWWEngineVersion = "5.3.2f1";

namespace
{
/// Behind CallWhenDone: one repeating delayed call per waiter.
struct WWWDoneCallback
{
    WWW* request;
    DelayedCallback callback;
    Object* object;
    void* userData;
    DelayedCallCleanup cleanup;
};

// Frame passes only, from the next frame on; with the repeat rate of -1 the step runs once in
// every frame until it cancels itself.
constexpr int kWWWDoneMode = kRunDynamicFrameRate | kWaitForNextFrame; // 10

bool IsRecord(void* userData, void* record)
{
    return userData == record;
}

void WWWDoneCleanup(void* userData)
{
    WWWDoneCallback* record = static_cast<WWWDoneCallback*>(userData);
    record->request->Release();
    if (record->cleanup)
        record->cleanup(record->userData);
    ORVEX_DELETE(record, kMemWebRequest);
}

void WWWDoneStep(Object* object, void* userData)
{
    WWWDoneCallback* record = static_cast<WWWDoneCallback*>(userData);
    if (!record->request->IsDone())
        return;
    // Read before the callback, which may destroy the object.
    const int instanceID = record->object ? record->object->GetInstanceID() : 0;
    record->callback(object, record->userData);
    // The callback may have scheduled again on the same request: the record picks this call.
    CancelDelayedCalls(instanceID, &WWWDoneStep, &IsRecord, record);
}

void CoroutineCallWhenDone(void* request, DelayedCallback callback, Object* behaviour, void* userData,
                           DelayedCallCleanup cleanup)
{
    static_cast<WWW*>(request)->CallWhenDone(callback, behaviour, userData, cleanup);
}
} // namespace

WWW* WWW::Create(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool useCache,
                 const Hash128& hash, uint32_t crc)
{
    const char* text = url ? url : "";
    WWWHeaders copy = headers;
    // Matches https as well; a header of the same name from the caller is overwritten in the copy.
    if (std::strncmp(text, "http", 4) == 0)
        copy["X-Orvex-Version"] = kWWWEngineVersion;
    return ORVEX_NEW(iPhoneWWW, kMemWebRequest)(text, body, length, copy, useCache, hash, crc);
}

void WWW::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // The virtual destructor runs the derived class's too; the memory then goes back to the label
    // Create used.
    this->~WWW();
    ORVEX_FREE(kMemWebRequest, this);
}

void WWW::CallWhenDone(DelayedCallback callback, Object* object, void* userData, DelayedCallCleanup cleanup)
{
    WWWDoneCallback* record = ORVEX_NEW(WWWDoneCallback, kMemWebRequest)(
        WWWDoneCallback{this, callback, object, userData, cleanup});
    Retain();
    ScheduleDelayedCall(&WWWDoneStep, object ? object->GetInstanceID() : 0, record, &WWWDoneCleanup, kWWWDoneMode,
                        0.0f, -1.0f);
}

double CalculateEta(int32_t bytesDone, int32_t bytesExpected, double startTime)
{
    double elapsed = GetSecondsSinceStartup() - startTime;
    // Keeps the first moments of a transfer from giving an inflated speed, and elapsed from being
    // 0.
    if (elapsed < 0.1)
        elapsed = 0.1;
    const double speed = double(bytesDone) / elapsed;
    const int64_t left = int64_t(bytesExpected) - int64_t(bytesDone);
    const double remaining = left > 0 ? double(left) : 0.0;
    // 250 of 1000 bytes in 0.5 s give 500 bytes per second and 1.5 s left. With no bytes done the
    // speed is 0, and the floating-point division gives infinity, or not-a-number if nothing is
    // left either.
    return remaining / speed;
}

void InstallWWWCoroutineHooks()
{
    CoroutineWebRequestHooks hooks;
    hooks.callWhenDone = &CoroutineCallWhenDone;
    hooks.poller = &WWWDoneStep;
    SetCoroutineWebRequestHooks(&hooks);
}
