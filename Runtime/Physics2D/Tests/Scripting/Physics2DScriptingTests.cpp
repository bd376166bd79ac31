// The 2D engine API as scripts meet it: the real engine API assembly bound to the registered
// internal calls, scripts receiving 2D collision messages through the real bridge, the ray
// queries' records and the attached-body accessor's receiver check.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/Physics2D.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "Runtime/Testing/ManagedExceptionText.h"

namespace M = OrvexEngine;

namespace
{
// Serves both as an unlimited ray length and, with its negative, as open depth bounds.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Keeps the first Collision2D of each kind it is handed.
struct Watcher2DScript : M::MonoBehaviour
{
    // The tests read null as "no message yet", both to keep stepping and to fail when nothing
    // arrived.
    M::Collision2D* m_Enter;
    M::Collider2D* m_TriggerOther;
};

void Watcher_OnCollisionEnter2D(Watcher2DScript* self, M::Collision2D* collision)
{
    // Later contacts, such as one after a bounce, do not replace the first, so the velocity and
    // contacts a test reads belong to the first impact.
    if (!self->m_Enter)
        self->m_Enter = collision;
}
void Watcher_OnTriggerEnter2D(Watcher2DScript* self, M::Collider2D* other)
{
    // Unlike the collision handler this one has no guard, so the latest trigger wins.
    self->m_TriggerOther = other;
}

QuarnImage* g_Tests = nullptr;

void StartRuntimeOnce()
{
    // The static initialiser runs once per process, while the World is rebuilt for every test.
    // g_Tests is set in here too, so SetUp must call this before it uses the image.
    static const bool s_Started = [] {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        g_Tests = quarn_assembly_image(quarn_register_assembly("Physics2DScriptingTests.dll"));
        // The declaration has to mirror the C++ struct: a field added there needs an entry here
        // with its offset and type. The assembly, namespace and class names are the ones
        // AddWatcher looks up, and the method names tie the handlers to their messages.
        QuarnDeclareClass<Watcher2DScript>(g_Tests, "Tests", "Watcher2D")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("m_Enter", QUARN_OFFSETOF(Watcher2DScript, m_Enter),
                   QuarnTypeRefOfClass(QuarnClassOf<M::Collision2D>), kQuarnFieldPrivate)
            .Field("m_TriggerOther", QUARN_OFFSETOF(Watcher2DScript, m_TriggerOther),
                   QuarnTypeRefOfClass(QuarnClassOf<M::Collider2D>), kQuarnFieldPrivate)
            .Method("OnCollisionEnter2D", &Watcher_OnCollisionEnter2D, kQuarnMethodPrivate)
            .Method("OnTriggerEnter2D", &Watcher_OnTriggerEnter2D, kQuarnMethodPrivate);
        // A failure here is reported against whichever test runs first and is not checked again
        // for later ones.
        EXPECT_EQ(quarn_check_declarations(), 0);
        EXPECT_TRUE(LoadDeclaredMetadata());
        return true;
    }();
    (void)s_Started;
}

void RegisterScriptingClasses()
{
    // Passed to World as registerMore, so these classes are known before the derivation table is
    // built. SetUp later produces the two managers by class ID.
    RegisterClass_MonoBehaviour();
    RegisterClass_DelayedCallManager();
    RegisterClass_MonoManager();
}

std::string RaisedBy(const std::function<void()>& call)
{
    // The text has the form "Type: message", so an exception with an empty message still ends in a
    // colon and a space.
    return ManagedExceptionRaisedBy(call);
}

class Physics2DScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartRuntimeOnce();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), g_Tests});
        // InitializeClass_MonoBehaviour is passed along so that World runs it before resolving
        // message callbacks; run after construction, it would come too late for that step.
        world = std::make_unique<physics2dtest::World>(&RegisterScriptingClasses, &InitializeClass_MonoBehaviour);
        InitializeClass_Behaviour();
        InstallScriptingObjectHooks();
        m_DelayedCalls = Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerByIndex(ManagerContext::kDelayedCallManager, m_DelayedCalls);
        m_Mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        LoadCoreScriptingClasses(m_Mono->GetCoreScriptingClasses());
        m_Mono->RebuildClassIDToScriptingClass();
        // Installed last, once the core classes are loaded and the class ID map has been rebuilt.
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    }
    void TearDown() override
    {
        // Script components are destroyed while the MonoManager and the scripting hooks are still
        // in place. The World itself has to live on, because the managers below are still to be
        // deleted.
        world->DestroyAll();
        // The lookup is withdrawn before the MonoManager that built its map is deleted.
        SetScriptingClassForClassIDFunction(nullptr);
        DeleteObject(m_Mono);
        SetManagerByIndex(ManagerContext::kDelayedCallManager, nullptr);
        DeleteObject(m_DelayedCalls);
        // Waits until both managers are deleted, since World's destructor resets the object
        // statics they were registered with. Its own DestroyAll finds nothing left to do.
        world.reset();
        SetObjectScriptingHooks(nullptr);
        CleanupClass_Behaviour();
        CleanupClass_MonoBehaviour();
    }
    Watcher2DScript& AddWatcher(Orvex::GameObject& gameObject)
    {
        MonoBehaviour& behaviour =
            AddScriptComponent(gameObject, FindScriptingClass("Physics2DScriptingTests.dll", "Tests", "Watcher2D"));
        // The managed instance is viewed directly as the C++ struct, which works because the class
        // was declared with the struct's own offsets. The reference is good for as long as the
        // component lives.
        return *static_cast<Watcher2DScript*>(behaviour.GetInstance());
    }
    // One native object keeps one wrapper, so the tests can compare wrapper pointers to check
    // identity. The cast is unchecked: T must match the kind of object passed in.
    template <class T> static T* Wrap(Object* object) { return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object)); }

    std::unique_ptr<physics2dtest::World> world;
    Object* m_DelayedCalls = nullptr;
    MonoManager* m_Mono = nullptr;
};

TEST_F(Physics2DScriptingTest, QueriesOverAnEmptyWorldAnswerAnEmptyArrayAndLeaveTheRecord)
{
    QuarnArray* hits = M::Physics2D_RaycastAll(M::Vector2{0, 0}, M::Vector2{1, 0}, kInfinity, -1);
    ASSERT_NE(hits, nullptr) << "an empty array, never null";
    EXPECT_EQ(quarn_array_length(hits), 0);

    M::RaycastHit2D record{};
    // Values that differ from a zeroed record, so that an untouched record can be told from one
    // that was cleared.
    record.m_Fraction = 7;
    record.m_Point = M::Vector2{3, 4};
    M::Physics2D_Internal_Raycast(M::Vector2{0, 0}, M::Vector2{1, 0}, kInfinity, -1, -kInfinity, kInfinity, &record);
    EXPECT_EQ(record.m_Fraction, 7.0f) << "untouched without a hit";
    EXPECT_EQ(record.m_Point.y, 4.0f);

    // This overload returns a record of its own, so a miss shows up as a null collider and a zero
    // fraction, where the call above left the caller's values alone.
    const M::RaycastHit2D none = M::Physics2D_Raycast(M::Vector2{0, 0}, M::Vector2{1, 0});
    EXPECT_EQ(none.m_Collider, nullptr);
    EXPECT_EQ(none.m_Fraction, 0.0f);
    // With no collider in the record the accessor answers null instead of raising.
    EXPECT_EQ(M::RaycastHit2D_get_transform(const_cast<M::RaycastHit2D*>(&none)), nullptr);
}

TEST_F(Physics2DScriptingTest, RayHitsCarryTheColliderWrapperAndItsBody)
{
    TestShapeCollider2D& ball = world->MakeBall("Ball", Vector2f(30, 0), 0.5f);
    M::RaycastHit2D hit = M::Physics2D_Raycast(M::Vector2{0, 0}, M::Vector2{1, 0});
    M::Collider2D* wrapper = Wrap<M::Collider2D>(&ball);
    EXPECT_EQ(M::RaycastHit2D_get_collider(&hit), wrapper);
    // The ball's near edge is at 30 - 0.5 = 29.5. An infinite ray has no length to take a fraction
    // of, so the value is the distance itself.
    EXPECT_NEAR(M::RaycastHit2D_get_fraction(&hit), 29.5f, 1e-3f) << "scaled for the infinite ray";
    EXPECT_EQ(M::RaycastHit2D_get_rigidbody(&hit), Wrap<M::Component>(ball.GetAttachedRigidbody(false)));
    QuarnArray* all = M::Physics2D_RaycastAll(M::Vector2{0, 0}, M::Vector2{1, 0}, 100, -1);
    ASSERT_EQ(quarn_array_length(all), 1);
    auto* first = static_cast<M::RaycastHit2D*>(quarn_array_element_address(all, sizeof(M::RaycastHit2D), 0));
    EXPECT_EQ(first->m_Collider, wrapper);
    // Here the ray has a length, so the same hit gives 29.5 / 100 = 0.295.
    EXPECT_NEAR(first->m_Fraction, 0.295f, 1e-4f);

    // A living collider without a body answers null; the next test covers the receivers that raise
    // instead.
    TestShapeCollider2D& wall = world->MakeStaticBox("Wall", Vector2f(0, 10), Vector2f(1, 1));
    EXPECT_EQ(M::Collider2D_get_attachedRigidbody(Wrap<M::Collider2D>(&wall)), nullptr);
}

TEST_F(Physics2DScriptingTest, TheAttachedBodyOfADestroyedColliderRaisesNullReference)
{
    TestShapeCollider2D& wall = world->MakeStaticBox("Wall", Vector2f(0, 0), Vector2f(1, 1));
    // The wrapper has to be taken while the collider exists; after the destroy the wall reference
    // may no longer be used, but the managed wrapper remains.
    M::Collider2D* wrapper = Wrap<M::Collider2D>(&wall);
    DestroyObjectImmediate(&wall);
    EXPECT_EQ(RaisedBy([&] { M::Collider2D_get_attachedRigidbody(wrapper); }), "NullReferenceException: ");
    // A null receiver must raise the same text as a wrapper whose native object is gone.
    EXPECT_EQ(RaisedBy([&] { M::Collider2D_get_attachedRigidbody(nullptr); }), "NullReferenceException: ");
}

TEST_F(Physics2DScriptingTest, EachPartySeesTheOtherAndANormalAndVelocityOfItsOwn)
{
    TestShapeCollider2D& floor = world->MakeStaticBox("Floor", Vector2f(0, 0), Vector2f(5, 0.5f));
    TestShapeCollider2D& ball = world->MakeBall("Ball", Vector2f(0, 2), 0.5f);
    Watcher2DScript& ballWatcher = AddWatcher(ball.GetGameObject());
    Watcher2DScript& floorWatcher = AddWatcher(floor.GetGameObject());
    // The floor's top is at 0.5 and the ball's bottom at 2 - 0.5 = 1.5, so the ball falls one unit
    // before it touches. The cap of 100 steps ends the loop if no message comes.
    for (int i = 0; i < 100 && !ballWatcher.m_Enter; ++i)
        world->Step();
    ASSERT_NE(ballWatcher.m_Enter, nullptr);
    // The loop watches just the ball, so this also checks that the floor's message arrived by the
    // same step.
    ASSERT_NE(floorWatcher.m_Enter, nullptr);

    M::Collision2D* toBall = ballWatcher.m_Enter;
    M::Collision2D* toFloor = floorWatcher.m_Enter;
    // A Collision2D describes the other party: the ball is handed the floor, and the floor the
    // ball.
    EXPECT_EQ(M::Collision2D_get_collider(toBall), Wrap<M::Collider2D>(&floor));
    EXPECT_EQ(M::Collision2D_get_rigidbody(toBall), nullptr) << "the floor has no body";
    EXPECT_EQ(M::Collision2D_get_gameObject(toBall), Wrap<M::GameObject>(&floor.GetGameObject()));
    EXPECT_EQ(M::Collision2D_get_collider(toFloor), Wrap<M::Collider2D>(&ball));
    EXPECT_EQ(M::Collision2D_get_rigidbody(toFloor), Wrap<M::Component>(ball.GetAttachedRigidbody(false)));
    EXPECT_TRUE(M::Collision2D_get_enabled(toBall));

    // The falling ball's own velocity is downwards: the ball sees it, the floor its opposite.
    EXPECT_LT(M::Collision2D_get_relativeVelocity(toBall).y, -0.1f);
    EXPECT_GT(M::Collision2D_get_relativeVelocity(toFloor).y, 0.1f);
    QuarnArray* ballContacts = M::Collision2D_get_contacts(toBall);
    QuarnArray* floorContacts = M::Collision2D_get_contacts(toFloor);
    ASSERT_GT(quarn_array_length(ballContacts), 0);
    // Both sides report the same contact, so the counts must agree. These are ASSERTs because
    // element 0 of both arrays is read next.
    ASSERT_EQ(quarn_array_length(floorContacts), quarn_array_length(ballContacts));
    // The elements are structs stored inline in the array, so the address is worked out from
    // sizeof, which must equal the managed element size.
    auto* ballPoint = static_cast<M::ContactPoint2D*>(quarn_array_element_address(ballContacts, sizeof(M::ContactPoint2D), 0));
    auto* floorPoint = static_cast<M::ContactPoint2D*>(quarn_array_element_address(floorContacts, sizeof(M::ContactPoint2D), 0));
    EXPECT_NEAR(ballPoint->m_Normal.y, 1.0f, 1e-4f) << "from the floor up to the ball";
    EXPECT_NEAR(floorPoint->m_Normal.y, -1.0f, 1e-4f);
    // In a contact point m_Collider is the other party and m_OtherCollider the receiver's own
    // collider, which is easy to read the wrong way round.
    EXPECT_EQ(ballPoint->m_Collider, Wrap<M::Collider2D>(&floor));
    EXPECT_EQ(ballPoint->m_OtherCollider, Wrap<M::Collider2D>(&ball));
    EXPECT_EQ(floorPoint->m_Collider, Wrap<M::Collider2D>(&ball));
}

TEST_F(Physics2DScriptingTest, AScriptOnOneSideIsEnoughForTheCollisionToBeRecordedAndSent)
{
    // Only the ball's script declares a 2D collision message; the bare floor receives nothing.
    world->MakeStaticBox("Floor", Vector2f(0, 0), Vector2f(5, 0.5f));
    TestShapeCollider2D& ball = world->MakeBall("Ball", Vector2f(0, 2), 0.5f);
    Watcher2DScript& watcher = AddWatcher(ball.GetGameObject());
    for (int i = 0; i < 100 && !watcher.m_Enter; ++i)
        world->Step();
    ASSERT_NE(watcher.m_Enter, nullptr);
    EXPECT_GT(quarn_array_length(M::Collision2D_get_contacts(watcher.m_Enter)), 0) << "the manifold was kept";
}

TEST_F(Physics2DScriptingTest, TriggerMessagesHandTheOtherColliderToTheScript)
{
    Orvex::GameObject& zone = world->MakeGameObject("Zone", Vector3f(0, 0, 0));
    // The zone has no body, so its sensor stays put. Its top is at 0.2 and the ball's bottom at 1
    // - 0.5 = 0.5, which leaves a fall of 0.3 before they overlap.
    TestShapeCollider2D& sensor = world->AddCollider(zone, {}, {{Vector2f(0, 0), Vector2f(2, 0.2f)}}, true);
    TestShapeCollider2D& ball = world->MakeBall("Ball", Vector2f(0, 1), 0.5f);
    Watcher2DScript& watcher = AddWatcher(ball.GetGameObject());
    for (int i = 0; i < 100 && !watcher.m_TriggerOther; ++i)
        world->Step();
    // Also fails if the loop ran out, since the field would still be null and the sensor's wrapper
    // is not.
    EXPECT_EQ(watcher.m_TriggerOther, Wrap<M::Collider2D>(&sensor));
}
} // namespace
