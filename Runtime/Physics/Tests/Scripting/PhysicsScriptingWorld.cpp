/*
 * Runs test scripts against the physics scene and logs the physics messages they receive. The
 * handlers are plain functions bound to declared managed classes; each one stores its argument in
 * the script's own fields and adds a line to the shared list behind PhysicsMessages. The runtime
 * and the class declarations are set up once per process, while the managers, hooks and message
 * log are prepared again for each test. SetUp must therefore start the runtime before it uses
 * g_Tests, and TearDown removes the scripts before the managers.
 */
#include "Runtime/Physics/Tests/Scripting/PhysicsScriptingWorld.h"

#include "Managed/OrvexEngine/CharacterController.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "Runtime/Testing/ManagedExceptionText.h"

namespace M = OrvexEngine;

namespace
{
// This struct and the three below add no fields, so they share the layout of ContactWatcherScript,
// and AddScript can return any of them as that type.
struct StayWatcherScript : ContactWatcherScript
{
};
struct DestroyerScript : ContactWatcherScript
{
};
struct HitWatcherScript : ContactWatcherScript
{
};
struct HitDisablerScript : HitWatcherScript
{
};

std::string NameOf(M::GameObject* gameObject)
{
    return ScriptingStringToUTF8(M::Object_get_name(reinterpret_cast<M::Object*>(gameObject)));
}
std::string OwnName(ContactWatcherScript* self)
{
    return NameOf(M::Component_get_gameObject(self));
}

void Record(ContactWatcherScript* self, const char* message, const std::string& other)
{
    PhysicsMessages().push_back(OwnName(self) + " " + message + " " + other);
}
// Keeps the first collision ever handed over and overwrites the latest on each call. After an
// enter with A and an exit with B, m_First is A and m_Last is B; after a single message both point
// to the same object, so a test can compare the two by identity.
void RecordCollision(ContactWatcherScript* self, const char* message, M::Collision* collision)
{
    if (!self->m_First)
        self->m_First = collision;
    self->m_Last = collision;
    Record(self, message, NameOf(M::Collision_get_gameObject(collision)));
}
void RecordTrigger(ContactWatcherScript* self, const char* message, M::Collider* other)
{
    // Just the latest collider is kept; unlike collisions, triggers have no first-seen field.
    self->m_LastOther = other;
    Record(self, message, NameOf(M::Component_get_gameObject(other)));
}

void Watcher_OnCollisionEnter(ContactWatcherScript* self, M::Collision* collision)
{
    RecordCollision(self, "OnCollisionEnter", collision);
}
void Watcher_OnCollisionExit(ContactWatcherScript* self, M::Collision* collision)
{
    RecordCollision(self, "OnCollisionExit", collision);
}
void Watcher_OnTriggerEnter(ContactWatcherScript* self, M::Collider* other)
{
    RecordTrigger(self, "OnTriggerEnter", other);
}
void Watcher_OnTriggerExit(ContactWatcherScript* self, M::Collider* other)
{
    RecordTrigger(self, "OnTriggerExit", other);
}
void Watcher_OnJointBreak(ContactWatcherScript* self, float force)
{
    self->m_BreakForce = force;
    // A joint break has no other GameObject, so the fixed word "force" fills the third place and
    // the log line keeps its three-part form. The value itself is read from m_BreakForce.
    Record(self, "OnJointBreak", "force");
}
void Stayer_OnCollisionStay(StayWatcherScript* self, M::Collision* collision)
{
    RecordCollision(self, "OnCollisionStay", collision);
}
void Stayer_OnTriggerStay(StayWatcherScript* self, M::Collider* other)
{
    RecordTrigger(self, "OnTriggerStay", other);
}
void Destroyer_OnCollisionEnter(DestroyerScript* self, M::Collision* collision)
{
    // Recording comes first because the log line needs the other GameObject's name, which has to
    // be read before that object is destroyed on the next line.
    RecordCollision(self, "OnCollisionEnter", collision);
    M::Object_DestroyImmediate(reinterpret_cast<M::Object*>(M::Collision_get_gameObject(collision)));
}
void Destroyer_OnTriggerEnter(DestroyerScript* self, M::Collider* other)
{
    RecordTrigger(self, "OnTriggerEnter", other);
    // The collider itself is passed here, not its GameObject as in the collision handler, so it is
    // the component that gets destroyed. The name was again logged beforehand.
    M::Object_DestroyImmediate(other);
}

void HitWatcher_OnControllerColliderHit(HitWatcherScript* self, M::ControllerColliderHit* hit)
{
    self->m_LastHit = hit;
    Record(self, "OnControllerColliderHit", NameOf(M::ControllerColliderHit_get_gameObject(hit)));
}
void HitDisabler_OnControllerColliderHit(HitDisablerScript* self, M::ControllerColliderHit* hit)
{
    // The hit is stored and logged before the deactivation, so the message is in the list even
    // though the GameObject is switched off from inside its own callback.
    HitWatcher_OnControllerColliderHit(self, hit);
    M::GameObject_SetActive(M::Component_get_gameObject(M::ControllerColliderHit_get_controller(hit)), false);
}

// Set once by StartRuntimeOnce and then shared by the tests in the process; null until that has
// run.
QuarnImage* g_Tests = nullptr;

// Ties each C++ struct to a managed class name and its handlers. The offsets come from
// ContactWatcherScript, so a field added there needs an entry here as well for the managed side to
// know it. Handler names are matched as text, so a misspelt one would not be caught by the C++
// compiler.
void DeclareTestScripts(QuarnImage* image)
{
    QuarnDeclareClass<ContactWatcherScript>(image, "Tests", "ContactWatcher")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("m_First", QUARN_OFFSETOF(ContactWatcherScript, m_First), QuarnTypeRefOfClass(QuarnClassOf<M::Collision>),
               kQuarnFieldPrivate)
        .Field("m_Last", QUARN_OFFSETOF(ContactWatcherScript, m_Last), QuarnTypeRefOfClass(QuarnClassOf<M::Collision>),
               kQuarnFieldPrivate)
        .Field("m_LastOther", QUARN_OFFSETOF(ContactWatcherScript, m_LastOther),
               QuarnTypeRefOfClass(QuarnClassOf<M::Collider>), kQuarnFieldPrivate)
        .Field("m_BreakForce", &ContactWatcherScript::m_BreakForce, kQuarnFieldPrivate)
        .Field("m_LastHit", QUARN_OFFSETOF(ContactWatcherScript, m_LastHit),
               QuarnTypeRefOfClass(QuarnClassOf<M::ControllerColliderHit>), kQuarnFieldPrivate)
        .Method("OnCollisionEnter", &Watcher_OnCollisionEnter, kQuarnMethodPrivate)
        .Method("OnCollisionExit", &Watcher_OnCollisionExit, kQuarnMethodPrivate)
        .Method("OnTriggerEnter", &Watcher_OnTriggerEnter, kQuarnMethodPrivate)
        .Method("OnTriggerExit", &Watcher_OnTriggerExit, kQuarnMethodPrivate)
        .Method("OnJointBreak", &Watcher_OnJointBreak, kQuarnMethodPrivate);
    QuarnDeclareClass<StayWatcherScript>(image, "Tests", "StayWatcher")
        .Parent(QuarnClassOf<ContactWatcherScript>)
        .Method("OnCollisionStay", &Stayer_OnCollisionStay, kQuarnMethodPrivate)
        .Method("OnTriggerStay", &Stayer_OnTriggerStay, kQuarnMethodPrivate);
    // Destroyer declares its own OnCollisionEnter and OnTriggerEnter under the names its parent
    // uses. Its handlers do the recording themselves and do not call the Watcher versions.
    QuarnDeclareClass<DestroyerScript>(image, "Tests", "Destroyer")
        .Parent(QuarnClassOf<ContactWatcherScript>)
        .Method("OnCollisionEnter", &Destroyer_OnCollisionEnter, kQuarnMethodPrivate)
        .Method("OnTriggerEnter", &Destroyer_OnTriggerEnter, kQuarnMethodPrivate);
    QuarnDeclareClass<HitWatcherScript>(image, "Tests", "HitWatcher")
        .Parent(QuarnClassOf<ContactWatcherScript>)
        .Method("OnControllerColliderHit", &HitWatcher_OnControllerColliderHit, kQuarnMethodPrivate);
    QuarnDeclareClass<HitDisablerScript>(image, "Tests", "HitDisabler")
        .Parent(QuarnClassOf<ContactWatcherScript>)
        .Method("OnControllerColliderHit", &HitDisabler_OnControllerColliderHit, kQuarnMethodPrivate);
}

void StartRuntimeOnce()
{
    // The initializer of a function-local static runs once, so later tests skip the whole block. A
    // failed expectation inside is thus reported by the first test that gets here and not repeated
    // by the others, because the lambda returns true either way.
    static const bool s_Started = []
    {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        // The engine assembly is registered before this one because the test classes name engine
        // classes as their parents and field types.
        g_Tests = quarn_assembly_image(quarn_register_assembly("PhysicsScriptingTests.dll"));
        DeclareTestScripts(g_Tests);
        EXPECT_EQ(quarn_check_declarations(), 0);
        EXPECT_TRUE(LoadDeclaredMetadata());
        return true;
    }();
    (void)s_Started;
}

void RegisterScriptingClasses()
{
    RegisterClass_MonoBehaviour();
    RegisterClass_DelayedCallManager();
    RegisterClass_MonoManager();
    RegisterClass_HingeJoint();
    RegisterClass_ConfigurableJoint();
    RegisterClass_CharacterController();
}

// AddScript finds the class by this string, so each name has to match the one given to
// QuarnDeclareClass in DeclareTestScripts. A new enumerator needs an entry in both places.
const char* ClassNameOf(TestScript script)
{
    switch (script)
    {
    case TestScript::kContactWatcher: return "ContactWatcher";
    case TestScript::kStayWatcher: return "StayWatcher";
    case TestScript::kDestroyer: return "Destroyer";
    case TestScript::kHitWatcher: return "HitWatcher";
    case TestScript::kHitDisabler: return "HitDisabler";
    }
    return "";
}
} // namespace

std::vector<std::string>& PhysicsMessages()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}

std::vector<std::string> TakePhysicsMessages()
{
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the log and clears it in one step. With two
    // messages logged, the first call returns both and a second call right after returns none.
    taken.swap(PhysicsMessages());
    return taken;
}

std::string RaisedBy(const std::function<void()>& call)
{
    return ManagedExceptionRaisedBy(call);
}

// Hands the base fixture a function pointer and leaves the moment of the call to it;
// MoreInitialization works the same way.
physicstest::PhysicsSceneTest::ClassRegistration PhysicsScriptingTest::MoreClasses() const
{
    return &RegisterScriptingClasses;
}

physicstest::PhysicsSceneTest::ClassRegistration PhysicsScriptingTest::MoreInitialization() const
{
    return &InitializeClass_MonoBehaviour;
}

void PhysicsScriptingTest::SetUp()
{
    StartRuntimeOnce();
    // Reads g_Tests, so it has to follow StartRuntimeOnce.
    SetScriptingAssemblyImages({GetOrvexEngineImage(), g_Tests});
    PhysicsSceneTest::SetUp();
    InitializeClass_Behaviour();
    InstallScriptingObjectHooks();
    m_DelayedCalls = Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, m_DelayedCalls);
    m_Mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    // The core classes are loaded and the class ID table is built before the lookup function is
    // installed, so no lookup through that function can come ahead of the table.
    LoadCoreScriptingClasses(m_Mono->GetCoreScriptingClasses());
    m_Mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    // Cleared last, so a test starts with an empty log even if an earlier test left messages
    // untaken or setup itself logged some.
    PhysicsMessages().clear();
}

void PhysicsScriptingTest::TearDown()
{
    // Scripts are remembered by instance ID and not by pointer, because a test may already have
    // destroyed one, for instance through Destroyer. Such an ID no longer yields an object and is
    // skipped.
    for (int id : m_Scripts)
        if (Object* script = Object::IDToPointer(id))
            DestroyObjectImmediate(script);
    // The lookup function is removed before m_Mono is deleted, and the manager slot below is
    // emptied before its object goes, so neither is left referring to a deleted manager.
    SetScriptingClassForClassIDFunction(nullptr);
    DeleteObject(m_Mono);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, nullptr);
    DeleteObject(m_DelayedCalls);
    PhysicsSceneTest::TearDown();
    SetObjectScriptingHooks(nullptr);
    CleanupClass_Behaviour();
    CleanupClass_MonoBehaviour();
}

ContactWatcherScript& PhysicsScriptingTest::AddScript(GameObject& gameObject, TestScript script)
{
    MonoBehaviour& behaviour =
        AddScriptComponent(gameObject, FindScriptingClass("PhysicsScriptingTests.dll", "Tests", ClassNameOf(script)));
    // The ID is noted so that TearDown can destroy the script while the managers still exist.
    m_Scripts.push_back(behaviour.GetInstanceID());
    // The reference is to the managed instance, not to the native MonoBehaviour, so it should not
    // be used once the script is destroyed.
    return *static_cast<ContactWatcherScript*>(behaviour.GetInstance());
}
