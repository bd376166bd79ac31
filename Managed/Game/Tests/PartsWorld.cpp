/*
 * Supplies the fixture that builds small object trees with script components on top of a physics
 * scene and drives them frame by frame. SetUp puts the delayed call, tag and script managers in
 * place before a test makes anything, and TearDown takes them apart once the game objects are
 * gone. A test usually makes a tagged root, hangs parts on it, runs a frame, calls StartRun, and
 * then alternates broadcasts with frames. The tag manager made in SetUp is shared by the helpers
 * that tag the root and the water.
 */
#include "Managed/Game/Tests/PartsWorld.h"

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace
{
void RegisterPartClasses()
{
    RegisterClass_MonoBehaviour();
    RegisterClass_DelayedCallManager();
    RegisterClass_MonoManager();
    RegisterClass_TagManager();
    RegisterClass_HingeJoint();
    RegisterClass_ConfigurableJoint();
    RegisterClass_MeshFilter();
    RegisterClass_ParticleEmitter();
    RegisterClass_EllipsoidParticleEmitter();
    // The weapons' sound sources and arc line.
    RegisterClass_AudioClip();
    RegisterClass_AudioSource();
    RegisterClass_LineRenderer();
}
} // namespace

physicstest::PhysicsSceneTest::ClassRegistration PartsWorldTest::MoreClasses() const
{
    return &RegisterPartClasses;
}

physicstest::PhysicsSceneTest::ClassRegistration PartsWorldTest::MoreInitialization() const
{
    // Covers MonoBehaviour only; SetUp initializes Behaviour itself, and TearDown cleans up both.
    return &InitializeClass_MonoBehaviour;
}

void PartsWorldTest::SetUp()
{
    StartGameRuntimeOnce();
    PhysicsSceneTest::SetUp();
    InitializeClass_Behaviour();
    InstallScriptingObjectHooks();
    m_DelayedCalls = Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, m_DelayedCalls);
    m_Tags = static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
    m_Tags->Reset();
    SetManagerByIndex(ManagerContext::kTagManager, m_Tags);
    // MakeRoot and MakeWater look these two tags up by name, so they must be registered before
    // either is called. They take consecutive user slots.
    m_Tags->RegisterTag(TagManager::kFirstUserTag, GameLiterals::kTagBuildRoot);
    m_Tags->RegisterTag(TagManager::kFirstUserTag + 1, GameLiterals::kTagWater);
    m_Mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    LoadCoreScriptingClasses(m_Mono->GetCoreScriptingClasses());
    m_Mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    InstallScriptComponentHooks();
    // The record of received calls outlives a single test, so it is emptied here to keep an
    // earlier test's calls out of this one.
    ReceiverCalls().clear();
    ListenToGameLog();
}

void PartsWorldTest::TearDown()
{
    StopListeningToGameLog();
    RemoveScriptComponentHooks();
    // Objects the parts detached are roots of their own; gather every live game object.
    m_Made.clear();
    // The list is rebuilt from the live objects instead of extended, so it holds no pointer to an
    // object destroyed during the test and no object twice.
    dynamic_array<Object*> all;
    Object::FindObjectsOfType(ClassID(GameObject), all, true);
    for (Object* object : all)
        m_Made.push_back(static_cast<GameObject*>(object));
    // The objects go while the script, tag and delayed call managers still exist; those are
    // deleted only afterwards.
    physicsworld::DestroyGameObjects(m_Made);
    m_Made.clear();
    SetScriptingClassForClassIDFunction(nullptr);
    DeleteObject(m_Mono);
    // The slot is emptied before the manager is deleted, so the context does not point at a freed
    // object. The delayed call manager below follows the same order.
    SetManagerByIndex(ManagerContext::kTagManager, nullptr);
    DeleteObject(m_Tags);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, nullptr);
    DeleteObject(m_DelayedCalls);
    PhysicsSceneTest::TearDown();
    SetObjectScriptingHooks(nullptr);
    CleanupClass_Behaviour();
    CleanupClass_MonoBehaviour();
}

GameObject& PartsWorldTest::MakeRoot(const Vector3f& position)
{
    GameObject& root = MakeGameObject(GameLiterals::kNameRoot, position);
    root.SetTag(uint16_t(m_Tags->StringToTag(GameLiterals::kTagBuildRoot)));
    Add<Rigidbody>(root).SetIsKinematic(true);
    Add<BoxCollider>(root);
    return root;
}

GameObject& PartsWorldTest::MakePart(const char* name, Transform& parent, const char* script, float yaw, float pitch,
                                     std::initializer_list<const char*> children, const Vector3f& local)
{
    GameObject& part = MakeGameObject(name, Vector3f(0, 0, 0), &parent);
    part.GetTransform().SetLocalPosition(local);
    // Degrees to radians: a yaw of 90 becomes about 1.5708.
    const float d = 3.14159265f / 180.0f;
    part.GetTransform().SetRotation(EulerToQuaternion(Vector3f(pitch * d, yaw * d, 0)));
    // The children are made before the script is added, so a script that looks for them on waking
    // finds them.
    for (const char* child : children)
    {
        GameObject& object = MakeGameObject(child, Vector3f(0, 0, 0), &part.GetTransform());
        object.GetTransform().SetLocalPosition(Vector3f(0, 0, 0));
        Add<BoxCollider>(object).SetSize(Vector3f(0.5f, 0.5f, 0.5f));
    }
    // With a null script the part stays bare, and the caller can add meshes or further children
    // first and call AddScript later.
    if (script)
        AddScript(part, script);
    return part;
}

MonoBehaviour& PartsWorldTest::AddScript(GameObject& gameObject, const char* className, bool test)
{
    QuarnClass* klass = test ? GameTestClass(className) : FindScriptingClass(kGameAssemblyName, "", className);
    EXPECT_NE(klass, nullptr) << className;
    return AddScriptComponent(gameObject, klass);
}

Transform& PartsWorldTest::Child(GameObject& gameObject, const char* name)
{
    // Searches direct children only and returns the first match. A miss records a test failure and
    // returns the object's own transform, since a reference must refer to something.
    Transform& transform = gameObject.GetTransform();
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (transform.GetChild(i).GetName() == std::string(name))
            return transform.GetChild(i);
    ADD_FAILURE() << "no child " << name;
    return transform;
}

MonoBehaviour* PartsWorldTest::FindScript(GameObject& gameObject, const char* className)
{
    // Behaviours without a script instance are skipped, and the class name must match exactly, so
    // a script of a derived class is not found by its base's name.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (auto* behaviour = dynamic_cast<MonoBehaviour*>(&gameObject.GetComponentAtIndex(i)))
            if (behaviour->GetInstance() && std::string(GetScriptingClassName(behaviour->GetClass())) == className)
                return behaviour;
    ADD_FAILURE() << className << " not on " << gameObject.GetName();
    return nullptr;
}

void* PartsWorldTest::Wrap(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

void PartsWorldTest::StartRun(GameObject& root, bool dynamic)
{
    // The body changes state before the broadcast, so OnRunStart handlers already see it as
    // dynamic or kinematic.
    static_cast<Rigidbody*>(root.FindComponentOfExactClass(ClassID(Rigidbody)))->SetIsKinematic(!dynamic);
    Scripting::BroadcastMessage(root, "OnRunStart", nullptr);
}

GameObject& PartsWorldTest::MakeWater(float level)
{
    GameObject& water = MakeGameObject("Water", Vector3f(0, level, 0));
    water.SetTag(uint16_t(m_Tags->StringToTag(GameLiterals::kTagWater)));
    return water;
}

void PartsWorldTest::FixedFrame(double dt)
{
    m_Clock.AdvanceBy(HostSecondsToNanoseconds(dt));
    m_Time->Update();
    // A frame may hold no fixed step or several, depending on the time accumulated. The poses are
    // restored only before the first, because the previous frame ended by moving the bodies to
    // interpolated poses and the simulation must continue from the real ones.
    for (int steps = 0; m_Time->StepFixedTime(); ++steps)
    {
        if (steps == 0)
            m_Manager->RestoreInterpolatedPoses();
        // Scripts run before the physics step so that their forces count in that same step: a push
        // of 2 on mass 1 over 0.02 s shows as a speed of 0.04 right after the frame.
        GetFixedBehaviourManager().Update();
        m_Manager->FixedUpdate();
    }
    m_Manager->InterpolateRigidbodies();
    GetBehaviourManager().Update();
    GetDelayedCallManager()->Update(kRunDynamicFrameRate);
}

void PartsWorldTest::Broadcast(GameObject& from, const char* message, bool pressed)
{
    ScriptingObjectPtr boxed = quarn_value_box(quarn_corlib().booleanClass, &pressed);
    Scripting::BroadcastMessage(from, message, boxed);
}

void PartsWorldTest::Frame(double dt)
{
    RunFrame(dt);
    GetBehaviourManager().Update();
    GetDelayedCallManager()->Update(kRunDynamicFrameRate);
}

std::vector<GameLoggedMessage> PartsWorldTest::TakeLog()
{
    return TakeGameLog();
}
