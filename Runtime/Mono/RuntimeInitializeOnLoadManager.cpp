/*
 * Runs recorded script methods around the awake of a scene's objects. Two registered scene hooks
 * lead to RunPhase, which filters by load mode and fetches the manager; ExecuteMethods then picks
 * the two lists of the phase. A list holds indices into the method table, a method row holds the
 * index of its class row, and a class row holds indices into the assembly and namespace names.
 * These links come from serialized data, so each one is range-checked before use.
 */
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/SettingsTransfers.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)

namespace
{
constexpr int kLoadModeFirstLevel = 2;
constexpr int kLoadModeFour = 4;

// Turns a stored index into a pointer, or null when out of range: with three elements, 0 to 2 give
// an element, while -1 and 3 give null. The pointer refers into the vector itself and holds only
// until that vector is resized.
template <class T> const T* At(const std::vector<T>& list, int32_t index)
{
    return index >= 0 && size_t(index) < list.size() ? &list[size_t(index)] : nullptr;
}

ScriptingClassPtr FindRecordedClass(const char* assemblyName, const char* namespaceName,
                                    const char* className)
{
    // The stored assembly name never decides: core library first, then the assemblies in order.
    if (MonoManager* manager = GetMonoManager())
        return manager->FindClass(assemblyName, namespaceName, className);
    return FindScriptingClass(assemblyName, namespaceName, className);
}

void RunPhase(int loadMode, RuntimeInitializeOnLoadManager::Phase phase)
{
    if (loadMode != kLoadModeFirstLevel && loadMode != kLoadModeFour)
        return;
    // The cast is unchecked, so this slot must hold a RuntimeInitializeOnLoadManager. The lookup
    // is repeated for every run and no pointer is kept between loads; an empty slot means nothing
    // runs.
    auto* manager = static_cast<RuntimeInitializeOnLoadManager*>(
        GetManagerByIndex(ManagerContext::kRuntimeInitializeOnLoadManager));
    if (manager)
        manager->ExecuteMethods(phase);
}
} // namespace

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    // The order of these calls, Align included, is the stored layout. Changing it makes existing
    // data read into the wrong fields.
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    // A bool does not fill an aligned unit, so the Align after it keeps the next array element at
    // an aligned start.
    transfer.Transfer(m_IsOrvexClass, "m_IsOrvexClass");
    transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    // The base class's data comes first in the stream, ahead of the tables and lists.
    Super::Transfer(transfer);
    TransferAlignedStringList(transfer, m_AssemblyNames, "m_AssemblyNames");
    TransferAlignedStringList(transfer, m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeOrvexMethodExecutionOrders, "m_BeforeOrvexMethodExecutionOrders");
    transfer.Transfer(m_AfterOrvexMethodExecutionOrders, "m_AfterOrvexMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}
ORVEX_IMPLEMENT_SERIALIZE_WITH(RuntimeInitializeOnLoadManager)

void RuntimeInitializeOnLoadManager::ExecuteMethods(Phase phase)
{
    if (phase == kBeforeSceneAwake)
    {
        ExecuteMethodList(m_BeforeOrvexMethodExecutionOrders);
        ExecuteMethodList(m_BeforeMethodExecutionOrders);
    }
    else
    {
        ExecuteMethodList(m_AfterOrvexMethodExecutionOrders);
        ExecuteMethodList(m_AfterMethodExecutionOrders);
    }
}

void RuntimeInitializeOnLoadManager::ExecuteMethodList(const std::vector<int32_t>& list)
{
    // A copy: nothing a called method does may change the walk.
    const std::vector<int32_t> order = list;
    for (int32_t index : order)
    {
        // For index 4, row 4 of the methods might name class 1, whose row then gives the two name
        // indices. The rows are fetched anew for each index and last used before the invocation,
        // so no pointer into the tables is relied on after managed code has run.
        const ClassMethodInfo* method = At(m_ClassMethodInfos, index);
        const ClassInfo* info = method ? At(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const std::string* assembly = info ? At(m_AssemblyNames, info->m_AssemblyNameIndex) : nullptr;
        const std::string* nameSpace = info ? At(m_NamespaceNames, info->m_NamespaceIndex) : nullptr;
        // A bad method or class index leaves both names null as well, so this one test covers all
        // four lookups and info is not null below.
        if (!assembly || !nameSpace)
            continue;
        ScriptingClassPtr klass =
            FindRecordedClass(assembly->c_str(), nameSpace->c_str(), info->m_ClassName.c_str());
        if (!klass)
            continue;
        ScriptingMethodPtr found = FindScriptingMethodByName(klass, method->m_MethodName.c_str(), -1);
        if (!found)
            continue;
        ScriptingInvocation invocation(found);
        // Receives what the method throws, separately for each call; its value is not read here,
        // so the loop continues either way.
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

void RuntimeInitializeOnLoadManager::OnBeforeSceneAwake(int, AwakeAfterLoadQueue&, int loadMode)
{
    RunPhase(loadMode, kBeforeSceneAwake);
}

void RuntimeInitializeOnLoadManager::OnAfterSceneAwake(int, AwakeAfterLoadQueue&, int loadMode)
{
    RunPhase(loadMode, kAfterSceneAwake);
}

void InitializeClass_RuntimeInitializeOnLoadManager()
{
    // The hooks are static functions, so registering them needs no manager instance; it is looked
    // up when a scene loads.
    GetRuntimeHooks().sceneBeforeAwake.Register(&RuntimeInitializeOnLoadManager::OnBeforeSceneAwake);
    GetRuntimeHooks().sceneAfterAwake.Register(&RuntimeInitializeOnLoadManager::OnAfterSceneAwake);
}

void CleanupClass_RuntimeInitializeOnLoadManager()
{
    // Must name the same functions that were registered, hook by hook.
    GetRuntimeHooks().sceneBeforeAwake.Unregister(&RuntimeInitializeOnLoadManager::OnBeforeSceneAwake);
    GetRuntimeHooks().sceneAfterAwake.Unregister(&RuntimeInitializeOnLoadManager::OnAfterSceneAwake);
}
