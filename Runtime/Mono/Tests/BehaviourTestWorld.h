#pragma once
// A small engine for the script-component tests: the engine classes the cache and the
// life cycle look for (declared into the bridge tests' engine assembly), a script assembly
// whose methods record their calls, and a fixture with a fresh object registry holding
// GameObject, Transform, MonoBehaviour, a Collider class and the delayed-call manager.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

/// Managed wrapper layout shared by every test class.
struct TestWrapper : QuarnObject
{
    int32_t instanceID;
    int32_t padding;
    void* cachedPtr;
};
struct TestColliderWrapper : TestWrapper
{
};
struct TestRenderTextureWrapper : TestWrapper
{
};
struct TestBitStream : QuarnObject
{
};
struct TestNetworkMessageInfo : QuarnObject
{
};

struct BehaviourTestClasses
{
    QuarnImage* scripts;
    // engine classes
    QuarnClass* component;
    QuarnClass* behaviour;
    QuarnClass* monoBehaviour;
    QuarnClass* scriptableObject;
    QuarnClass* stateMachineBehaviour;
    QuarnClass* sharedAttribute;
    QuarnClass* collider;
    QuarnClass* setupCoroutine;
    // scripts
    QuarnClass* recorder;       ///< every life-cycle method, each records "<name>:<method>"
    QuarnClass* throwingAwake;  ///< Awake raises; OnEnable and Update record
    QuarnClass* badSignatures;  ///< methods the cache must refuse
    QuarnClass* coroutineStart; ///< IEnumerator Start, plain Main
    QuarnClass* baseScript;     ///< Update, FixedUpdate
    QuarnClass* derivedScript;  ///< own Update, static LateUpdate
    QuarnClass* outer;
    QuarnClass* inner;          ///< nested in outer
    QuarnClass* globalScript;   ///< no namespace
    QuarnClass* abstractScript;
    QuarnClass* genericScript;
    QuarnClass* notDerived;
    QuarnClass* scriptable;     ///< a ScriptableObject
    QuarnClass* stateMachine;   ///< a StateMachineBehaviour, not shared
    QuarnClass* sharedStateMachine;
    QuarnClass* messenger;      ///< message methods and methods called by name
    QuarnClass* selfDestroying; ///< Awake destroys its own GameObject
    QuarnClass* emptyUpdate;    ///< an empty Update (benchmarks)
    QuarnClass* updateRaiser;   ///< Update records, then raises
    QuarnClass* updateDestroyer; ///< Update records, then destroys its own behaviour
    QuarnClass* updateHook;      ///< Update records, then runs UpdateHook() when one is set
};

const BehaviourTestClasses& GetBehaviourTestClasses();
/// What the script methods recorded, in order.
std::vector<std::string>& ScriptCalls();
/// What an updateHook behaviour's Update does after recording; cleared by the world's set-up.
std::function<void(MonoBehaviour&)>& UpdateHook();
/// What the script methods recorded, in order, leaving none recorded.
std::vector<std::string> TakeScriptCalls();

/// Fresh registry, message handler, behaviour managers and delayed-call manager per test.
class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject& MakeGameObject(const char* name, bool active = true);
    /// A MonoBehaviour bound to the class and added to the GameObject.
    MonoBehaviour& AddScript(GameObject& gameObject, QuarnClass* klass, bool enabled = true);
    /// One delayed-call pass of the frame after the Update behaviours.
    static void RunDelayedCalls();
    static void UpdatePass();
    void DestroyAll();

    const BehaviourTestClasses& c = GetBehaviourTestClasses();
    std::vector<int> m_Made;
    Object* m_DelayedCalls = nullptr;
};

/// The registry, managers and test classes without a fixture (benchmarks).
void SetUpBehaviourWorld();
void TearDownBehaviourWorld();
