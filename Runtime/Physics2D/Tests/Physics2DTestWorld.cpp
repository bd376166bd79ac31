/*
 * Builds a small Box2D world for the 2D tests and takes it down again. The World constructor
 * starts the object system, the message handlers, the physics module and two managers, and the
 * destructor undoes that in an order that keeps the managers alive while objects are deleted. The
 * Make and Add helpers produce objects, which World keeps until DestroyAll. Step runs the simulate
 * hook, and messages sent to recorders pass through RecordMessage into static lists that outlive a
 * World. Bodies have to be added before the colliders and joints that use them.
 */
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

#include <utility>

#include <box2d/box2d.h>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(TestRigidbody2D, Component)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestShapeCollider2D, Collider2D)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestMessageRecorder2D, Component)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestMotorJoint2D, Behaviour)

void TestMotorJoint2D::AddToManager()
{
    // CreateJoint may return without making a joint, for example when there is no body yet; the
    // node is still listed, so a listed joint can have a null m_Joint.
    CreateJoint();
    GetPhysics2DManager()->GetJointList().push_back(m_JointNode);
}

void TestMotorJoint2D::RemoveFromManager()
{
    m_JointNode.RemoveFromList();
    RemoveJoint();
}

void TestMotorJoint2D::CleanupBeforeDestroy()
{
    RemoveFromManager();
    Super::CleanupBeforeDestroy();
}

void TestMotorJoint2D::CreateJoint()
{
    // The exact-class lookup finds a TestRigidbody2D because that class is declared under
    // kRigidbody2DClassID.
    auto* body = static_cast<Rigidbody2D*>(GetGameObject().FindComponentOfExactClass(kRigidbody2DClassID));
    if (m_Joint || !body || !body->GetBody())
        return;
    b2RevoluteJointDef definition;
    // Initialize turns the world anchor into local anchors using the present poses, so the body
    // must already be in place. Anchoring at the centre of mass makes the motor spin the body on
    // the spot.
    definition.Initialize(GetPhysics2DGroundBody(), body->GetBody(), body->GetBody()->GetWorldCenter());
    definition.enableMotor = true;
    definition.motorSpeed = motorSpeed;
    definition.maxMotorTorque = 1000;
    // The cast to Joint2D comes first so that the integer holds the address of that base; a reader
    // must cast it back to the same type.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint2D*>(this));
    m_Joint = GetPhysics2DWorld()->CreateJoint(&definition);
}

void TestMotorJoint2D::RemoveJoint()
{
    // Box2D frees joints along with their world, so with no world left the pointer is simply
    // dropped.
    if (m_Joint && GetPhysics2DWorld())
        GetPhysics2DWorld()->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

TestRigidbody2D::TestRigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode) : Rigidbody2D(label, mode)
{
    m_Pose.body = this;
}

void TestRigidbody2D::Attach()
{
    b2World* world = GetPhysics2DWorld();
    if (m_Body || !world)
        return;
    const Transform& transform = GetGameObject().GetTransform();
    const Vector3f position = transform.GetPosition();
    Quaternionf q = transform.GetRotation();
    // q and -q are the same rotation, and a non-negative w keeps the angle below within -pi to pi.
    // A quarter turn stored as z = w = -0.707 would otherwise give 2 * -135 = -270 degrees;
    // flipped, it gives 2 * 45 = 90.
    if (q.w < 0)
        q = q * -1.0f;
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.position.Set(position.x, position.y);
    definition.angle = 2.0f * std::atan2(q.z, q.w);
    definition.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Rigidbody2D*>(this));
    m_Body = world->CreateBody(&definition);
    Physics2DManager* manager = GetPhysics2DManager();
    // Transforms deeper than the last list share it: with N lists, depth N and beyond go to list N
    // - 1.
    manager->GetDepthList(std::min(transform.GetDepth(), Physics2DManager::kDepthListCount - 1)).push_back(m_DepthNode);
    manager->MarkInterpolationListStale();
}

void TestRigidbody2D::Detach()
{
    // Unlinking comes first and does not depend on m_Body, so neither list still holds this object
    // once its body is gone.
    m_DepthNode.RemoveFromList();
    m_Pose.node.RemoveFromList();
    if (m_Body)
        if (b2World* world = GetPhysics2DWorld())
        {
            // Has to run while the body exists: DestroyBody also frees the fixtures, contacts and
            // joints on it, and components still holding those would be left with dangling
            // pointers.
            RebuildRigidbody2DConstraints(*this, true);
            world->DestroyBody(m_Body);
        }
    m_Body = nullptr;
}

void TestRigidbody2D::CleanupBeforeDestroy()
{
    Detach();
    Super::CleanupBeforeDestroy();
}

void TestShapeCollider2D::Create(Rigidbody2D* excluded)
{
    Matrix4x4f matrix;
    // Gives the body that will carry the fixtures and the matrix from collider space into that
    // body's space. Without a body no fixture is made and FinishCreate is skipped.
    b2Body* body = CalculateBodyTransform(excluded, matrix);
    if (!body)
        return;
    b2FixtureDef definition;
    // With density 1 a shape's mass on a dynamic body equals its area: a ball of radius 0.5 weighs
    // about 0.785.
    definition.density = 1;
    definition.isSensor = isTrigger;
    for (const Circle& circle : circles)
    {
        // The matrix moves the centre alone; radius and halfSize are taken as body-space lengths.
        const Vector3f center = matrix.MultiplyPoint3(Vector3f(circle.center.x, circle.center.y, 0));
        b2CircleShape shape;
        shape.m_p.Set(center.x, center.y);
        shape.m_radius = circle.radius;
        definition.shape = &shape;
        AddFixture(*body, definition);
    }
    for (const Box& box : boxes)
    {
        const Vector3f center = matrix.MultiplyPoint3(Vector3f(box.center.x, box.center.y, 0));
        b2PolygonShape shape;
        // SetAsBox takes half extents, so a halfSize of (5, 0.5) makes a box 10 wide and 1 high.
        // The zero angle keeps it aligned with the body's axes.
        shape.SetAsBox(box.halfSize.x, box.halfSize.y, b2Vec2(center.x, center.y), 0);
        definition.shape = &shape;
        AddFixture(*body, definition);
    }
    FinishCreate(*body, matrix);
}

namespace physics2dtest
{
namespace
{
std::string NameOf(const Component* component)
{
    // A dash stands for a null component or one without a GameObject, so a recorded line keeps its
    // three parts.
    return component && component->GetGameObjectPtr() ? component->GetGameObject().GetName() : "-";
}

void RecordMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto* recorder = static_cast<TestMessageRecorder2D*>(receiver);
    const MessageIdentifier* message = nullptr;
    // One handler serves seven messages and finds the name by index. A message registered to it in
    // World's constructor must also be listed here, or message stays null when its name is read
    // below.
    for (const MessageIdentifier* candidate :
         {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D, &kOnTriggerEnter2D, &kOnTriggerStay2D,
          &kOnTriggerExit2D, &kOnJointBreak2D})
        if (candidate->messageIndex == messageIndex)
            message = candidate;
    std::string other;
    if (data.type == kMessageParamCollision2D)
    {
        const auto& record = *data.GetData<const ContactRecord2D*>();
        ReceivedRecords().push_back(record);
        // Either party's receiver can be handed a record, and receiverIsA tells which side it is.
        // With the ball as A and the floor as B, the ball's recorder gets true and names the
        // floor, the floor's gets false and names the ball.
        other = NameOf(record.receiverIsA ? record.colliderB : record.colliderA);
    }
    else
        other = NameOf(dynamic_cast<Component*>(data.GetData<Object*>()));
    Messages().push_back(NameOf(recorder) + " " + message->messageName + " " + other);
    // The hook receives a reference into the live list, so a hook that causes more messages or
    // empties the list must copy the string first.
    if (OnMessage())
        OnMessage()(Messages().back());
}

void RegisterTestClasses()
{
    RegisterClass_GameObject();
    RegisterClass_Transform();
    RegisterClass_TimeManager();
    RegisterClass_Physics2DSettings();
    RegisterClass_Collider2D();
    RegisterClass_TestRigidbody2D();
    RegisterClass_TestShapeCollider2D();
    RegisterClass_TestMessageRecorder2D();
    RegisterClass_TestMotorJoint2D();
}

template <class T> T& Produce()
{
    return *static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

std::vector<std::string>& Messages()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}

std::vector<std::string> TakeMessages()
{
    std::vector<std::string> taken;
    // The swap leaves the shared list empty. The collision records are dropped with it, so a test
    // that wants them must read ReceivedRecords before calling this.
    taken.swap(Messages());
    ReceivedRecords().clear();
    return taken;
}

std::function<void(const std::string&)>& OnMessage()
{
    static std::function<void(const std::string&)> s_Hook;
    return s_Hook;
}

std::vector<ContactRecord2D>& ReceivedRecords()
{
    static std::vector<ContactRecord2D> s_Records;
    return s_Records;
}

World::World(void (*registerMore)(), void (*initializeMore)())
{
    // Class registrations from earlier tests are dropped here. The statics belong to the whole
    // process, so two Worlds must not be alive at once.
    CleanupObjectStatics();
    InitializeObjectStatics();
    RegisterTestClasses();
    if (registerMore)
        registerMore();
    Object::BuildDerivationTable();
    MessageHandler::Initialize();
    InitializeClass_Collider2D();
    if (initializeMore)
        initializeMore();
    for (const MessageIdentifier* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D})
        RegisterMessageHandler(TestMessageRecorder2D::kClassIDStatic, *message, &RecordMessage, kMessageParamCollision2D);
    for (const MessageIdentifier* message : {&kOnTriggerEnter2D, &kOnTriggerStay2D, &kOnTriggerExit2D})
        RegisterMessageHandler(TestMessageRecorder2D::kClassIDStatic, *message, &RecordMessage, ClassID(Collider2D));
    RegisterMessageHandler(TestMessageRecorder2D::kClassIDStatic, kOnJointBreak2D, &RecordMessage, 230);
    // Comes after the handlers of initializeMore and of the recorder are registered, so that they
    // are there to be resolved.
    GetMessageHandler().ResolveCallbacks();
    InitializeClass_GameObject();
    // Hooks are emptied before the module starts, because Step relies on the physics2DSimulate
    // that is in place afterwards.
    GetPlayerLoopHooks() = PlayerLoopHooks();

    // The module's own hooks on a record of their own, so the process's lists stay as they are.
    std::swap(m_ModuleCallbacks, GetGlobalCallbacks());
    RegisterModule_Physics2D();
    // The member started out empty, so this second swap leaves it with what the module just
    // registered and gives the process its own lists back. The destructor later invokes
    // moduleCleanup from it.
    std::swap(m_ModuleCallbacks, GetGlobalCallbacks());
    m_ModuleCallbacks.moduleInitialize.Invoke();
    manager = static_cast<Physics2DManager*>(GetIPhysics2D());
    InitializeClass_Physics2DSettings();

    time = &Produce<TimeManager>();
    time->Reset();
    time->AwakeAfterLoad(0);
    time->ResetTime(true);
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    settings = &Produce<Physics2DSettings>();
    settings->Reset();
    settings->AwakeAfterLoad(0);
    SetManagerByIndex(ManagerContext::kPhysics2DSettings, settings);
    // Messages and records left by an earlier World are discarded, so a test starts with empty
    // lists.
    TakeMessages();
}

World::~World()
{
    // Cleared before objects are destroyed: a message sent during teardown would otherwise call a
    // test's lambda whose captured locals may be gone.
    OnMessage() = nullptr;
    DestroyAll();
    // The slots are emptied before the managers are deleted, so a lookup by index cannot return a
    // deleted object.
    SetManagerByIndex(ManagerContext::kPhysics2DSettings, nullptr);
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DeleteObject(settings);
    DeleteObject(time);
    CleanupClass_Physics2DSettings();
    m_ModuleCallbacks.moduleCleanup.Invoke();
    GetPlayerLoopHooks() = PlayerLoopHooks();
    CleanupClass_GameObject();
    CleanupObjectStatics();
    // Leaves the object system initialised but without this World's classes for whatever runs next
    // in the process.
    InitializeObjectStatics();
}

Orvex::GameObject& World::MakeGameObject(const char* name, const Vector3f& position, Transform* parent)
{
    auto& gameObject = Produce<Orvex::GameObject>();
    gameObject.SetName(name);
    auto& transform = Produce<Transform>();
    gameObject.AddComponentInternal(&transform);
    gameObject.AwakeAfterLoad(kInstantiateOrCreate);
    gameObject.Activate();
    // The parent is set before the position, so position is where the object ends up in the world:
    // under an unrotated, unscaled parent at x = 10, a position of x = 12 becomes a local offset
    // of 2.
    if (parent)
        transform.SetParent(parent, 0);
    transform.SetPosition(position);
    m_Made.push_back(&gameObject);
    return gameObject;
}

TestRigidbody2D& World::AddBody(Orvex::GameObject& gameObject)
{
    auto& body = Produce<TestRigidbody2D>();
    body.Reset();
    gameObject.AddComponentInternal(&body);
    // Attach reads the pose through the GameObject, so the component must be added and the
    // Transform placed beforehand.
    body.Attach();
    return body;
}

TestShapeCollider2D& World::AddCollider(Orvex::GameObject& gameObject, std::vector<TestShapeCollider2D::Circle> circles,
                                        std::vector<TestShapeCollider2D::Box> boxes, bool trigger)
{
    auto& collider = Produce<TestShapeCollider2D>();
    collider.Reset();
    // Shapes and trigger flag are filled in before the component is added, because Create reads
    // them when it builds the fixtures.
    collider.circles = std::move(circles);
    collider.boxes = std::move(boxes);
    collider.isTrigger = trigger;
    gameObject.AddComponentInternal(&collider);
    return collider;
}

TestMessageRecorder2D& World::AddRecorder(Orvex::GameObject& gameObject)
{
    auto& recorder = Produce<TestMessageRecorder2D>();
    gameObject.AddComponentInternal(&recorder);
    // Refreshes the GameObject's mask so that it takes in what the recorder's GetSupportedMessages
    // returns.
    gameObject.UpdateMessageMask();
    return recorder;
}

TestMotorJoint2D& World::AddMotorJoint(Orvex::GameObject& gameObject, float motorSpeed, float breakTorque)
{
    auto& joint = Produce<TestMotorJoint2D>();
    joint.Reset();
    // CreateJoint copies the speed into the joint definition, so it must be set before the
    // component is added; changing it later does not alter an existing joint.
    joint.motorSpeed = motorSpeed;
    joint.m_BreakTorque = breakTorque;
    gameObject.AddComponentInternal(&joint);
    return joint;
}

TestShapeCollider2D& World::MakeBall(const char* name, const Vector2f& position, float radius)
{
    Orvex::GameObject& gameObject = MakeGameObject(name, Vector3f(position.x, position.y, 0));
    AddBody(gameObject);
    return AddCollider(gameObject, {{Vector2f(0, 0), radius}});
}

TestShapeCollider2D& World::MakeStaticBox(const char* name, const Vector2f& center, const Vector2f& halfSize)
{
    Orvex::GameObject& gameObject = MakeGameObject(name, Vector3f(center.x, center.y, 0));
    return AddCollider(gameObject, {}, {{Vector2f(0, 0), halfSize}});
}

void World::Step(int count)
{
    for (int i = 0; i < count; ++i)
        GetPlayerLoopHooks().physics2DSimulate();
}

void World::DestroyAll()
{
    // Colliders first, so that no body takes fixtures with it that a collider still lists.
    for (Orvex::GameObject* gameObject : m_Made)
    {
        auto& components = gameObject->GetComponentContainerInternal();
        // Walking backwards keeps the index right while erasing: removing entry 1 of 3 shifts
        // entry 2, which has already been visited.
        for (size_t i = components.size(); i-- > 0;)
            if (components[i].component->IsDerivedFrom<Collider2D>())
            {
                Component* collider = components[i].component;
                components.erase(components.begin() + i, components.begin() + i + 1);
                DeleteObject(collider);
            }
    }
    for (Orvex::GameObject* gameObject : m_Made)
    {
        auto& components = gameObject->GetComponentContainerInternal();
        // An entry is popped before its component is deleted, so the container does not hold a
        // pointer to a deleted object.
        while (!components.empty())
        {
            Component* component = components.back().component;
            components.pop_back();
            DeleteObject(component);
        }
    }
    for (Orvex::GameObject* gameObject : m_Made)
        DeleteObject(gameObject);
    // Makes a second call harmless, as when a fixture calls DestroyAll and the destructor then
    // calls it again.
    m_Made.clear();
}
} // namespace physics2dtest
