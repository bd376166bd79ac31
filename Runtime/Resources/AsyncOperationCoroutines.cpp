/*
 * Fills the coroutine hook table with small lambdas that forward to AsyncOperation, so coroutine
 * code can test, continue, retain and release an operation.
 */
#include "Runtime/Resources/AsyncOperationCoroutines.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Resources/AsyncOperation.h"

void InstallCoroutineAsyncOperationHooks()
{
    CoroutineAsyncOperationHooks hooks;
    hooks.isDone = [](AsyncOperation& operation) { return operation.IsDone(); };
    // An operation has one continuation slot, and setContinuation overwrites it without running
    // the old cleanup; this tells whether it is taken.
    hooks.hasContinuation = [](AsyncOperation& operation) { return operation.HasCoroutineCallback(); };
    hooks.setContinuation = [](AsyncOperation& operation, DelayedCallback callback, Object* behaviour,
                               void* userData, DelayedCallCleanup cleanup)
    { operation.SetCoroutineCallback(callback, behaviour, userData, cleanup); };
    hooks.retain = [](AsyncOperation& operation) { operation.Retain(); };
    hooks.release = [](AsyncOperation& operation) { operation.Release(); };
    SetCoroutineAsyncOperationHooks(&hooks);
}
