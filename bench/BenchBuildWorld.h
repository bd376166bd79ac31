/*
 * Starts the script runtime once per process and gives each BenchBuildWorld its own managers,
 * tags, script hooks and kinematic root body. The constructor installs these in order of need, and
 * the destructor destroys the game objects first, then the managers, then the class state. The
 * runtime itself is not taken down, so a later world finds it running. The caller's class
 * registration travels through a static pointer that worlds share.
 */
#pragma once
// A build of the game's part scripts over real Bullet for the benchmarks: the game's assembly
// started once, the physics scene with the script managers, the game's tags, and the build
// root as a kinematic body with its box; every game object goes with it.
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

inline void StartBenchGameRuntimeOnce()
{
    // The static's initialiser runs on the first call alone, so further worlds skip the whole
    // block.
    static const bool s_Started = []
    {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterGameAssembly();
        quarn_check_declarations();
        LoadDeclaredMetadata();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetGameImage()});
        return true;
    }();
    (void)s_Started;
}

struct BenchBuildWorld
{
    /// registerClasses: the classes the build needs beside the script managers'.
    explicit BenchBuildWorld(void (*registerClasses)(), int positionIterations = 0)
    {
        StartBenchGameRuntimeOnce();
        // Has to be stored before physicsworld::Start, because RegisterClasses takes no argument
        // and reads the caller's function from here.
        s_Register = registerClasses;
        managers = physicsworld::Start(positionIterations, &RegisterClasses, &InitializeClass_MonoBehaviour);
        InitializeClass_Behaviour();
        InstallScriptingObjectHooks();
        delayedCalls = Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerByIndex(ManagerContext::kDelayedCallManager, delayedCalls);
        tags = static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
        tags->Reset();
        SetManagerByIndex(ManagerContext::kTagManager, tags);
        tags->RegisterTag(TagManager::kFirstUserTag, GameLiterals::kTagBuildRoot);
        tags->RegisterTag(TagManager::kFirstUserTag + 1, GameLiterals::kTagWater);
        mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
        mono->RebuildClassIDToScriptingClass();
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
        InstallScriptComponentHooks();

        root = &physicsworld::MakeGameObject(made, GameLiterals::kNameRoot, Vector3f(0, 0, 0));
        // The tag is looked up by name, so it must have been registered above first.
        root->SetTag(uint16_t(tags->StringToTag(GameLiterals::kTagBuildRoot)));
        physicsworld::AddComponent<Rigidbody>(*root).SetIsKinematic(true);
        physicsworld::AddComponent<BoxCollider>(*root);
    }
    ~BenchBuildWorld()
    {
        RemoveScriptComponentHooks();
        // The list is emptied and refilled from a search over the live game objects. That picks up
        // objects that scripts created during a run and drops pointers to objects already
        // destroyed.
        made.clear();
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, true);
        for (Object* object : all)
            made.push_back(static_cast<GameObject*>(object));
        physicsworld::DestroyGameObjects(made);
        SetScriptingClassForClassIDFunction(nullptr);
        DeleteObject(mono);
        // The slot is emptied before its manager is deleted, so it is not left pointing at freed
        // memory.
        SetManagerByIndex(ManagerContext::kTagManager, nullptr);
        DeleteObject(tags);
        SetManagerByIndex(ManagerContext::kDelayedCallManager, nullptr);
        DeleteObject(delayedCalls);
        physicsworld::Stop(managers);
        SetObjectScriptingHooks(nullptr);
        CleanupClass_Behaviour();
        CleanupClass_MonoBehaviour();
    }
    // A copy would delete the same managers a second time in its destructor.
    BenchBuildWorld(const BenchBuildWorld&) = delete;
    BenchBuildWorld& operator=(const BenchBuildWorld&) = delete;

    // Relies on the Rigidbody the constructor adds; the result of the search is dereferenced
    // without a check.
    Rigidbody& RootBody() const { return *static_cast<Rigidbody*>(root->FindComponentOfExactClass(ClassID(Rigidbody))); }

    physicsworld::Managers managers;
    Object* delayedCalls = nullptr;
    TagManager* tags = nullptr;
    MonoManager* mono = nullptr;
    GameObject* root = nullptr;
    std::vector<GameObject*> made;

private:
    static void RegisterClasses()
    {
        RegisterClass_MonoBehaviour();
        RegisterClass_DelayedCallManager();
        RegisterClass_MonoManager();
        RegisterClass_TagManager();
        if (s_Register)
            s_Register();
    }
    static inline void (*s_Register)() = nullptr;
};
