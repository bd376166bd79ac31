/*
 * Implements the reference count, the labelled allocation and the single stored continuation that
 * operations share. The creator holds the first reference, and the Release that takes the count
 * from 1 to 0 deletes the object. InvokeCoroutine and CleanupCoroutine both end a continuation by
 * clearing the callback pointer, which also serves as the flag that one is pending.
 */
#include "Runtime/Resources/AsyncOperation.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/PPtr.h"

AsyncOperation::AsyncOperation()
    : m_RefCount(1), m_CoroutineCallback(nullptr), m_CoroutineCleanup(nullptr), m_CoroutineUserData(nullptr),
      m_CoroutineBehaviour(0)
{
}

AsyncOperation::~AsyncOperation() {}

void* AsyncOperation::operator new(size_t size)
{
    return MallocWithLabel(size, 16, kMemResource, 0, "", __LINE__);
}

void AsyncOperation::operator delete(void* memory) { FreeWithLabel(memory, kMemResource); }

void AsyncOperation::Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }

void AsyncOperation::Release()
{
    // fetch_sub returns the count from before the subtraction, so 1 means this caller dropped the
    // last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData,
                                          CoroutineCleanup cleanup)
{
    m_CoroutineCallback = callback;
    // An ID can outlive its object, where a pointer would dangle; InvokeCoroutine looks it up
    // again and skips the callback when nothing is found.
    m_CoroutineBehaviour = behaviour ? behaviour->GetInstanceID() : 0;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::InvokeCoroutine()
{
    if (!m_CoroutineCallback)
        return;
    if (Object* behaviour = PPtr<Object>::FromInstanceID(m_CoroutineBehaviour))
        m_CoroutineCallback(behaviour, m_CoroutineUserData);
    if (m_CoroutineCleanup)
        m_CoroutineCleanup(m_CoroutineUserData);
    m_CoroutineCallback = nullptr;
}

void AsyncOperation::CleanupCoroutine()
{
    if (!m_CoroutineCallback)
        return;
    if (m_CoroutineCleanup)
        m_CoroutineCleanup(m_CoroutineUserData);
    m_CoroutineCallback = nullptr;
}

int ClampScriptPriority(int priority)
{
    if (priority >= 0)
        return priority;
    ErrorString("Priority can't be set to negative value");
    return 0;
}

void SetAsyncOperationPriorityFromScript(AsyncOperation& operation, int priority)
{
    operation.SetPriority(ClampScriptPriority(priority));
}
