// A script's SetBool by name on an Animator with a controller: the managed Animator's call
// through the internal call (the name's UTF-8 bytes hashed, the controller playables set),
// beside the native setter with the name's CRC-32 computed in C++. The label carries the
// successful sets counted, so a faster build is also shown to reach the parameter.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Tests/ParameterController.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;

namespace
{
struct World
{
    // The same Animator seen from both sides: the native object, its managed wrapper, and the
    // managed string that the script call passes as the parameter name.
    Animator* animator = nullptr;
    M::Animator* managed = nullptr;
    QuarnString* name = nullptr;
};

World& GetWorld()
{
    // Setup runs once, on the first call, and its order matters: the runtime and the engine
    // assembly come first, then the native classes, then the links between the two, and only then
    // the objects that use them.
    static World* w = [] {
        auto* world = new World;
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        LoadDeclaredMetadata();
        SetScriptingAssemblyImages({GetOrvexEngineImage()});
        // The class registrations are handed over as a callback, so StartScriptComponentClasses
        // decides when they run within its own start-up.
        StartScriptComponentClasses([] {
            RegisterClass_MonoManager();
            RegisterClass_AnimatorController();
            RegisterClass_AnimationClip();
            RegisterClass_Avatar();
            RegisterClass_Renderer();
            RegisterClass_Animator();
        });
        InitializeClass_Animator();
        GetMessageHandler().ResolveCallbacks();
        auto* mono =
            static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        // The scripting classes and the lookup from class ID are set up before a managed wrapper
        // is requested for the Animator further down.
        LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
        mono->RebuildClassIDToScriptingClass();
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);

        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
        // The constant is built in the controller's own blob allocator, and its size is computed
        // with that same allocator. The controller then receives both before it is awakened.
        const animatorbuilder::BuiltController built =
            animatorbuilder::BuildControllerConstant(ParameterController(), controller->GetBlobAllocator());
        controller->SetControllerConstant(
            built.constant, animatorbuilder::ComputeControllerSize(*built.constant, controller->GetBlobAllocator()));
        controller->AwakeAfterLoad(0);
        GameObject& gameObject = CreateGameObjectWithHideFlags("Panel", true, 0, "Transform", nullptr);
        world->animator = static_cast<Animator*>(AddComponent(gameObject, ClassID(Animator), nullptr, nullptr, nullptr));
        // The controller is assigned before the Animator is awakened, so the Animator already has
        // its parameters when it wakes.
        world->animator->SetRuntimeAnimatorController(controller);
        world->animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
        world->managed = reinterpret_cast<M::Animator*>(GetOrCreateScriptingWrapper(world->animator));
        // The managed string is created once here, so the timed loop measures the call and the
        // hashing but not the making of a string.
        world->name = quarn_string_new("Moving");
        return world;
    }();
    return *w;
}

/// Whether the parameter took the last value set.
bool HasValue(World& w, bool value)
{
    // The check makes one more native set with the same value and looks at the status it returns.
    // It does not read the parameter back.
    return w.animator->SetBool(Animator::StringToHash("Moving"), value) == kAnimatorParameterSet;
}

void Label(benchmark::State& state, int64_t sets)
{
    // The longest 64-bit number takes 20 characters, so with the prefix and the terminator the
    // text needs 26 of the 48 bytes.
    char label[48];
    std::snprintf(label, sizeof label, "sets=%lld", static_cast<long long>(sets));
    state.SetLabel(label);
}

void BM_AnimatorSetBoolString(benchmark::State& state)
{
    World& w = GetWorld();
    bool value = false;
    for (auto _ : state)
    {
        // The value flips on each pass, so each call asks for a change from the one before.
        value = !value;
        M::Animator_SetBool(w.managed, w.name, value);
    }
    // The managed call gives no status to count, so success is checked once after the loop. The
    // label then shows the full number of iterations, or 0 if the native set is refused.
    Label(state, HasValue(w, value) ? int64_t(state.iterations()) : 0);
}
// target: <= 2x
BENCHMARK(BM_AnimatorSetBoolString);

void BM_AnimatorSetBoolString_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    const char* name = "Moving";
    // Hides the literal from the optimizer, which could otherwise compute the hash while compiling
    // and leave only the setter in the loop.
    benchmark::DoNotOptimize(name);
    bool value = false;
    int64_t sets = 0;
    for (auto _ : state)
    {
        value = !value;
        // The comparison adds 1 for a successful set and 0 otherwise. If each set succeeds, the
        // label equals the iteration count, as it does for the managed benchmark.
        sets += w.animator->SetBool(Animator::StringToHash(name), value) == kAnimatorParameterSet;
    }
    Label(state, sets);
}
// reference: the native Animator::SetBool with the name's CRC-32 computed in C++
BENCHMARK(BM_AnimatorSetBoolString_Reference);
} // namespace
