// Internal-call list. Format: per managed class a group of registrars, each
//   static void Register_<Namespace>_<Class>_<Method>()
//   { RegisterInternalCall("<Namespace>.<Class>::<Method>", (const void*)&<native function>); }
// followed by one call per registrar in the list function, group by group. RegisterInternalCall
// is declared in Runtime/Mono/InternalCalls.h.
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Resources/AsyncOperationBindings.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

// ---- OrvexEngine.AsyncOperation ----
static void Register_OrvexEngine_AsyncOperation_InternalDestroy()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::InternalDestroy",
                         (const void*)&AsyncOperation_CUSTOM_InternalDestroy);
}
static void Register_OrvexEngine_AsyncOperation_get_isDone()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_isDone", (const void*)&AsyncOperation_Get_Custom_PropIsDone);
}
static void Register_OrvexEngine_AsyncOperation_get_progress()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_progress",
                         (const void*)&AsyncOperation_Get_Custom_PropProgress);
}
static void Register_OrvexEngine_AsyncOperation_get_priority()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_priority",
                         (const void*)&AsyncOperation_Get_Custom_PropPriority);
}
static void Register_OrvexEngine_AsyncOperation_set_priority()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::set_priority",
                         (const void*)&AsyncOperation_Set_Custom_PropPriority);
}
static void Register_OrvexEngine_AsyncOperation_get_allowSceneActivation()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_allowSceneActivation",
                         (const void*)&AsyncOperation_Get_Custom_PropAllowSceneActivation);
}
static void Register_OrvexEngine_AsyncOperation_set_allowSceneActivation()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::set_allowSceneActivation",
                         (const void*)&AsyncOperation_Set_Custom_PropAllowSceneActivation);
}

// ---- OrvexEngine.Coroutine ----
static void Register_OrvexEngine_Coroutine_ReleaseCoroutine()
{
    RegisterInternalCall("OrvexEngine.Coroutine::ReleaseCoroutine", (const void*)&Coroutine_CUSTOM_ReleaseCoroutine);
}

void RunInternalCallRegistrationList()
{
    Register_OrvexEngine_AsyncOperation_InternalDestroy();
    Register_OrvexEngine_AsyncOperation_get_isDone();
    Register_OrvexEngine_AsyncOperation_get_progress();
    Register_OrvexEngine_AsyncOperation_get_priority();
    Register_OrvexEngine_AsyncOperation_set_priority();
    Register_OrvexEngine_AsyncOperation_get_allowSceneActivation();
    Register_OrvexEngine_AsyncOperation_set_allowSceneActivation();
    Register_OrvexEngine_Coroutine_ReleaseCoroutine();
}
