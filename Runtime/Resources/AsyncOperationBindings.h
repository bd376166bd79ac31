#pragma once
// The internal calls of the managed OrvexEngine.AsyncOperation: each maps onto one slot of
// the native operation its object holds; an object without one raises
// NullReferenceException "GetRef".
#include <cstdint>

namespace OrvexEngine
{
struct AsyncOperation;
}
class AsyncOperation;

/// The managed object's native operation (null when it holds none).
AsyncOperation* GetNativeAsyncOperation(OrvexEngine::AsyncOperation* self);
/// A managed object for a native operation takes over the caller's reference.
void SetNativeAsyncOperation(OrvexEngine::AsyncOperation* self, AsyncOperation* operation);

void AsyncOperation_CUSTOM_InternalDestroy(OrvexEngine::AsyncOperation* self);
bool AsyncOperation_Get_Custom_PropIsDone(OrvexEngine::AsyncOperation* self);
float AsyncOperation_Get_Custom_PropProgress(OrvexEngine::AsyncOperation* self);
int32_t AsyncOperation_Get_Custom_PropPriority(OrvexEngine::AsyncOperation* self);
void AsyncOperation_Set_Custom_PropPriority(OrvexEngine::AsyncOperation* self, int32_t priority);
bool AsyncOperation_Get_Custom_PropAllowSceneActivation(OrvexEngine::AsyncOperation* self);
void AsyncOperation_Set_Custom_PropAllowSceneActivation(OrvexEngine::AsyncOperation* self, bool allow);
