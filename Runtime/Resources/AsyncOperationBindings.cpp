/*
 * Ties a managed AsyncOperation to its native one through the pointer in m_Ptr. The property calls
 * go through GetRef, which raises when there is no native operation, and then make one virtual
 * call on the result. The managed object owns one reference, stored by SetNativeAsyncOperation and
 * given back by AsyncOperation_CUSTOM_InternalDestroy.
 */
#include "Runtime/Resources/AsyncOperationBindings.h"

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Resources/AsyncOperation.h"

namespace
{
::AsyncOperation& GetRef(OrvexEngine::AsyncOperation* self)
{
    ::AsyncOperation* operation = GetNativeAsyncOperation(self);
    // The raise has to leave this function, because the return below dereferences the pointer.
    if (!operation)
        RaiseNullReferenceException("GetRef");
    return *operation;
}
} // namespace

::AsyncOperation* GetNativeAsyncOperation(OrvexEngine::AsyncOperation* self)
{
    return self ? static_cast<::AsyncOperation*>(self->m_Ptr.value) : nullptr;
}

void SetNativeAsyncOperation(OrvexEngine::AsyncOperation* self, ::AsyncOperation* operation)
{
    // No Retain here: the caller's reference moves into the managed object, so the caller must not
    // release it as well.
    self->m_Ptr.value = operation;
}

void AsyncOperation_CUSTOM_InternalDestroy(OrvexEngine::AsyncOperation* self)
{
    // Run by the finaliser: the reference goes once, and the object no longer names it.
    if (::AsyncOperation* operation = GetNativeAsyncOperation(self))
    {
        // Cleared before the release, so a second call finds null and cannot drop the count twice.
        self->m_Ptr.value = nullptr;
        operation->Release();
    }
}

bool AsyncOperation_Get_Custom_PropIsDone(OrvexEngine::AsyncOperation* self) { return GetRef(self).IsDone(); }

float AsyncOperation_Get_Custom_PropProgress(OrvexEngine::AsyncOperation* self) { return GetRef(self).GetProgress(); }

int32_t AsyncOperation_Get_Custom_PropPriority(OrvexEngine::AsyncOperation* self) { return GetRef(self).GetPriority(); }

void AsyncOperation_Set_Custom_PropPriority(OrvexEngine::AsyncOperation* self, int32_t priority)
{
    // The value is checked before the object, so a released operation logs and then raises.
    const int clamped = ClampScriptPriority(priority);
    GetRef(self).SetPriority(clamped);
}

bool AsyncOperation_Get_Custom_PropAllowSceneActivation(OrvexEngine::AsyncOperation* self)
{
    return GetRef(self).GetAllowSceneActivation();
}

void AsyncOperation_Set_Custom_PropAllowSceneActivation(OrvexEngine::AsyncOperation* self, bool allow)
{
    GetRef(self).SetAllowSceneActivation(allow);
}
