#pragma once
// A 2D physics world over real Box2D as the player starts one, for the 2D tests and
// benchmarks: the 2D module and Physics2DSettings started in the player's order, a time
// manager, and the test-only classes no build registers: a dynamic body under class ID 50,
// a collider of circle and box fixtures, and a component that records the 2D messages.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/TimeManager.h"

/// A dynamic Box2D body at its GameObject, in the manager's depth list.
class TestRigidbody2D : public Rigidbody2D
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestRigidbody2D, Component, kRigidbody2DClassID, false)

    TestRigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Makes the Box2D body; colliders added afterwards put their fixtures on it.
    void Attach();
    void Detach();
    void CleanupBeforeDestroy() override;
};

/// Circle and box fixtures, placed in the collider's space.
class TestShapeCollider2D : public Collider2D
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestShapeCollider2D, Collider2D, 58, false)

    struct Circle
    {
        Vector2f center;
        float radius;
    };
    struct Box
    {
        Vector2f center;
        Vector2f halfSize;
    };

    TestShapeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    void Create(Rigidbody2D* excluded) override;

    std::vector<Circle> circles;
    std::vector<Box> boxes;
    bool isTrigger = false;
};

/// A motor joint from its GameObject's body to the ground, in the manager's joint list.
class TestMotorJoint2D : public Joint2D
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestMotorJoint2D, Behaviour, 61, false)

    TestMotorJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Joint2D(label, mode) {}
    void AddToManager() override;
    void RemoveFromManager() override;
    void CreateJoint() override;
    void RemoveJoint() override;
    void CleanupBeforeDestroy() override;

    float motorSpeed = 0; ///< radians per second
};

/// Records each 2D message its GameObject receives.
class TestMessageRecorder2D : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestMessageRecorder2D, Component, 60, false)

    TestMessageRecorder2D(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    /// As a script with the 2D collision messages declares.
    uint32_t GetSupportedMessages() override { return 0x100; }
};

namespace physics2dtest
{
/// "<receiving GameObject> <message> <other GameObject>" per message, in order.
std::vector<std::string>& Messages();
std::vector<std::string> TakeMessages();
/// The collision records the recorders were handed, as they were at the send.
std::vector<ContactRecord2D>& ReceivedRecords();
/// Called with each message once it is recorded: what a script's handler would do.
std::function<void(const std::string& message)>& OnMessage();

class World
{
public:
    /// Starts the module as the player does: module hooks, then the settings' class
    /// initialisation, then the time manager and the settings in their slots. registerMore
    /// adds classes before the registry is built, initializeMore their message handlers.
    explicit World(void (*registerMore)() = nullptr, void (*initializeMore)() = nullptr);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Orvex::GameObject& MakeGameObject(const char* name, const Vector3f& position, Transform* parent = nullptr);
    /// A GameObject with a dynamic body and one circle.
    TestShapeCollider2D& MakeBall(const char* name, const Vector2f& position, float radius);
    /// A GameObject with a static (bodiless) box.
    TestShapeCollider2D& MakeStaticBox(const char* name, const Vector2f& center, const Vector2f& halfSize);
    TestRigidbody2D& AddBody(Orvex::GameObject& gameObject);
    /// A collider with the fixtures given, enabled and in the world.
    TestShapeCollider2D& AddCollider(Orvex::GameObject& gameObject, std::vector<TestShapeCollider2D::Circle> circles,
                                     std::vector<TestShapeCollider2D::Box> boxes = {}, bool trigger = false);
    TestMessageRecorder2D& AddRecorder(Orvex::GameObject& gameObject);
    TestMotorJoint2D& AddMotorJoint(Orvex::GameObject& gameObject, float motorSpeed, float breakTorque);
    /// One fixed step as the player loop runs it.
    void Step(int count = 1);
    void DestroyAll();

    TimeManager* time = nullptr;
    Physics2DSettings* settings = nullptr;
    Physics2DManager* manager = nullptr;

private:
    std::vector<Orvex::GameObject*> m_Made;
    GlobalCallbacks m_ModuleCallbacks;
};
} // namespace physics2dtest
