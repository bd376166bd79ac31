#pragma once
// RuntimeInitializeOnLoadManager (class 300, manager slot 19): the static script methods a
// build recorded to run around the integration of the first scene, in two pairs of lists
// (the engine's own classes first, then the game's; before and after the scene's objects
// awake). Loaded from the global managers and only read; methods are found by name when
// they run and called without target or arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/GameManager.h"

class AwakeAfterLoadQueue;

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)

    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        std::string m_ClassName;
        int32_t m_NumOfMethods = 0; ///< stored, not read at run time
        int32_t m_MethodIndex = 0;  ///< stored, not read at run time
        bool m_IsOrvexClass = false;
        static const char* GetTypeString() { return "ClassInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        std::string m_MethodName;
        int32_t m_OrderNumber = 0; ///< stored, not read at run time: the lists hold the order
        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    enum Phase
    {
        kBeforeSceneAwake,
        kAfterSceneAwake,
    };

    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
        : GlobalGameManager(label, mode)
    {
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// The phase's engine list, then its game list.
    void ExecuteMethods(Phase phase);
    /// Each element once per appearance, over a copy; misses are skipped silently, a managed
    /// exception is logged and the walk goes on.
    void ExecuteMethodList(const std::vector<int32_t>& list);

    /// The scene hooks (entries 5 and 6): only the first level's load (modes 2 and 4) runs the lists.
    static void OnBeforeSceneAwake(int sceneHandle, AwakeAfterLoadQueue& loadedObjects, int loadMode);
    static void OnAfterSceneAwake(int sceneHandle, AwakeAfterLoadQueue& loadedObjects, int loadMode);

    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeOrvexMethodExecutionOrders;
    std::vector<int32_t> m_AfterOrvexMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;
};

void RegisterClass_RuntimeInitializeOnLoadManager();
void InitializeClass_RuntimeInitializeOnLoadManager();
void CleanupClass_RuntimeInitializeOnLoadManager();
