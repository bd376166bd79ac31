/*
 * Owns the Box2D world and drives it from the player loop. Module callbacks create the manager,
 * world set-up then ties it to the single Physics2DWorld record, and two hooks call Simulate for
 * the fixed step and Interpolate between steps. Simulate runs the step, copies body poses to
 * transforms, breaks overloaded joints and finally lets the contact listener send its messages.
 * Interpolate then moves transforms between or beyond the simulated poses without touching the
 * bodies. Contact filtering, body constraints and screen ray casts share the same world and
 * settings.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <box2d/box2d.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

// Box2D's memory and log functions. The packaged library calls them through its symbol table,
// so these definitions in the program take the place of its own.
namespace
{
// A plain count that orders no other memory, hence the relaxed operations.
std::atomic<int> g_Box2DLiveAllocations{0};
}

void* b2Alloc_Default(int32 size)
{
    g_Box2DLiveAllocations.fetch_add(1, std::memory_order_relaxed);
    // A request for 0 bytes is raised to 1, so it still asks for a real block that a later free
    // can match.
    return MallocWithLabel(size_t(std::max(size, 1)), 16, kMemPhysics2D, 0, "", __LINE__);
}

void b2Free_Default(void* mem)
{
    // Freeing null must not lower the count, since no allocation raised it.
    if (!mem)
        return;
    g_Box2DLiveAllocations.fetch_sub(1, std::memory_order_relaxed);
    FreeWithLabel(mem, kMemPhysics2D);
}

void b2Log_Default(const char* string, va_list args)
{
    std::vprintf(string, args);
}

int GetBox2DLiveAllocations()
{
    return g_Box2DLiveAllocations.load(std::memory_order_relaxed);
}

namespace
{
// The one world record. Hooks and accessors test it for null, because they can be called before
// set-up and after cleanup.
Physics2DWorld* g_World = nullptr;

const b2Vec2 kDefaultGravity(0, -9.81f);

bool IsFinite(float value)
{
    return std::isfinite(value);
}

Quaternionf RotationZ(float radians)
{
    // Quaternions hold half the angle: a quarter turn gives z and w of about 0.707 each.
    return Quaternionf(0, 0, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

/// The rotation with its twist about z replaced by the angle.
Quaternionf WithTwist(Quaternionf q, float angle)
{
    // q and -q are the same rotation; taking the one with w at or above 0 keeps the half angle
    // between -90 and 90 degrees.
    if (q.w < 0)
        q = q * -1.0f;
    // Half the twist about z. When z and w are both 0, as for a half turn about x, atan2 gives 0
    // and no twist is removed.
    const float phi = std::atan2(q.z, q.w);
    const Quaternionf twist(0, 0, std::sin(phi), std::cos(phi));
    // Taking the twist out leaves the tilt about x and y, which is kept. A pure z rotation leaves
    // the identity, and the result is RotationZ(angle) alone.
    return RotationZ(angle) * Conjugate(twist) * q;
}

void Physics2DSimulateHook()
{
    // The player loop keeps this hook after cleanup, so a missing world or manager simply means no
    // step.
    if (g_World && g_World->manager)
        g_World->manager->Simulate();
}

void Physics2DInterpolateHook()
{
    if (g_World && g_World->manager)
        g_World->manager->Interpolate();
}

ScriptingObjectPtr ConvertCollision2DHook(const void* record)
{
    // The pointer is the queued ContactRecord2D that DispatchMessages passed as const void*, so
    // the cast restores its exact type.
    return ConvertCollision2DToScripting(*static_cast<const ContactRecord2D*>(record));
}

void InitializeGraphicsNothing() {}

void CreatePhysics2DManager()
{
    SetIPhysics2D(ORVEX_NEW(Physics2DManager, kMemPhysics2D)());
}

void DestroyPhysics2DManager()
{
    ORVEX_DELETE(static_cast<Physics2DManager*>(GetIPhysics2D()), kMemPhysics2D);
    SetIPhysics2D(nullptr);
}

/// Re-creates every 2D joint on the body (a reset body's joints hold stale anchors).
void RecreateJointsOf(b2Body& body)
{
    // Gathered first, because removing a joint changes the list being walked. Joints without user
    // data, such as the constraint joints made below, are passed over.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    for (b2JointEdge* edge = body.GetJointList(); edge; edge = edge->next)
        if (auto* joint = reinterpret_cast<Joint2D*>(edge->joint->GetUserData().pointer))
            joints.push_back(joint);
    for (Joint2D* joint : joints)
    {
        joint->RemoveJoint();
        // The joint of an inactive object or a disabled component is removed and stays removed.
        if (joint->GetGameObjectPtr() && joint->GetGameObjectPtr()->IsActive() && joint->GetEnabled())
            joint->CreateJoint();
    }
}
} // namespace

// ---- the world record ----------------------------------------------------------------------

Physics2DWorld::Physics2DWorld() : listener(ORVEX_NEW(CollisionListener2D, kMemPhysics2D)()) {}

Physics2DWorld::~Physics2DWorld()
{
    // The world holds a pointer to the listener, so it goes first. After DestroyPhysics2DWorld
    // this call finds no world and returns.
    DestroyWorld();
    ORVEX_DELETE(listener, kMemPhysics2D);
}

void Physics2DWorld::CreateWorld(const b2Vec2& gravity)
{
    world = ORVEX_NEW(b2World, kMemPhysics2D)(gravity);
    // This record is itself the contact filter, so it must outlive the world.
    world->SetContactFilter(this);
    world->SetContactListener(listener);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.position.Set(0, 0);
    ground.angle = 0;
    ground.linearVelocity.Set(0, 0);
    ground.angularVelocity = 0;
    ground.linearDamping = 0;
    ground.angularDamping = 0;
    ground.allowSleep = true;
    ground.awake = true;
    ground.fixedRotation = false;
    ground.bullet = false;
    ground.enabled = true;
    ground.gravityScale = 1;
    // The ground body has no user data and stays still at the origin. Constraint joints anchor to
    // it, and it stands in for a missing rigid body in relative velocities.
    groundBody = world->CreateBody(&ground);
}

void Physics2DWorld::DestroyWorld()
{
    if (!world)
        return;
    world->DestroyBody(groundBody);
    groundBody = nullptr;
    ORVEX_DELETE(world, kMemPhysics2D);
    world = nullptr;
}

void CreatePhysics2DWorld()
{
    if (g_World)
        return;
    auto* record = ORVEX_NEW(Physics2DWorld, kMemPhysics)();
    g_World = record;
    // The manager has to exist by now to be picked up; with none, the world is still created but
    // the hooks do nothing.
    record->manager = static_cast<Physics2DManager*>(GetIPhysics2D());
    record->CreateWorld(kDefaultGravity);
}

void DestroyPhysics2DWorld()
{
    if (!g_World)
        return;
    g_World->DestroyWorld();
    g_World->manager = nullptr;
    g_World->listener->Clear();
    ORVEX_DELETE(g_World, kMemPhysics);
    g_World = nullptr;
}

Physics2DWorld* GetPhysics2DWorldRecord()
{
    return g_World;
}

// Not a pointer to keep: ResetPhysics2DWorldIfEmpty may replace the world when a level is
// unloaded, while the record and its listener stay.
b2World* GetPhysics2DWorld()
{
    return g_World ? g_World->world : nullptr;
}

b2Body* GetPhysics2DGroundBody()
{
    return g_World ? g_World->groundBody : nullptr;
}

Physics2DManager* GetPhysics2DManager()
{
    return g_World ? g_World->manager : nullptr;
}

CollisionListener2D* GetCollisionListener2D()
{
    return g_World ? g_World->listener : nullptr;
}

void ResetPhysics2DWorldIfEmpty()
{
    b2World* world = GetPhysics2DWorld();
    // The ground body counts as one, so a body count of 1 means no others are left.
    if (!world || world->GetBodyCount() > 1 || world->GetJointCount() != 0)
        return;
    const b2Body* ground = g_World->groundBody;
    // Fixtures or joints on the ground body belong to something still in use, and replacing the
    // world would leave their owners with dead pointers.
    if (ground->GetFixtureList() || ground->GetJointList())
        return;
    g_World->DestroyWorld();
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // The new world takes its gravity from the settings, whereas the first one starts with the
    // default.
    g_World->CreateWorld(settings ? b2Vec2(settings->GetGravity().x, settings->GetGravity().y) : kDefaultGravity);
}

void InitializePhysics2DWorldAndHooks()
{
    CreatePhysics2DWorld();
    PlainCallbackArray& unloaded = GetRuntimeHooks().previousLevelUnloaded;
    if (!unloaded.IsRegistered(&ResetPhysics2DWorldIfEmpty)) // the hook stays for the process
        unloaded.Register(&ResetPhysics2DWorldIfEmpty);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physics2DSimulate = &Physics2DSimulateHook;
    hooks.physics2DInterpolate = &Physics2DInterpolateHook;
    GetMonoBehaviourModuleHooks().convertCollision2D = &ConvertCollision2DHook;
}

void CleanupPhysics2DWorldAndHooks()
{
    DestroyPhysics2DWorld();
    // Taken back just when it is still ours, so a converter installed by someone else stays in
    // place.
    if (GetMonoBehaviourModuleHooks().convertCollision2D == &ConvertCollision2DHook)
        GetMonoBehaviourModuleHooks().convertCollision2D = nullptr;
}

void RegisterModule_Physics2D()
{
    // Nothing is created here: the manager is made when the initialize callbacks run and deleted
    // in the cleanup ones.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitializeGraphics.Register(&InitializeGraphicsNothing);
    callbacks.moduleInitialize.Register(&CreatePhysics2DManager);
    callbacks.moduleCleanup.Register(&DestroyPhysics2DManager);
}

// ---- the contact filter ----------------------------------------------------------------------

bool Physics2DWorld::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Two bodies that are not dynamic have no collision to solve, but a sensor on either side lets
    // the pair through to the checks below.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    auto* a = reinterpret_cast<Collider2D*>(fixtureA->GetUserData().pointer);
    auto* b = reinterpret_cast<Collider2D*>(fixtureB->GetUserData().pointer);
    // A fixture without a collider has no layer or ignore list to consult, so it collides.
    if (!a || !b)
        return true;
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    // No effector class exists, so no collider is used by one that filters by collider mask.
    if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        if (settings->GetIgnoreLayerCollision(int(a->GetGameObject().GetLayer()), int(b->GetGameObject().GetLayer())))
            return false;
    return !(manager && manager->IsIgnoredPair(a, b));
}

// ---- body constraints and mass -------------------------------------------------------------

Rigidbody2D* GetRigidbody2D(const b2Body* body)
{
    // Null for the ground body, which carries no user data.
    return body ? reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// Constraints are rebuilt from nothing: old joints are destroyed first, so calling this twice does
// not stack them, and removeOnly stops after that.
void RebuildRigidbody2DConstraints(Rigidbody2D& body, bool removeOnly)
{
    b2Body* b = body.GetBody();
    b2World* world = GetPhysics2DWorld();
    if (!b || !world)
        return;
    b->SetFixedRotation((body.m_Constraints & Rigidbody2D::kFixedRotation) != 0);
    for (b2Joint*& joint : body.m_ConstraintJoints)
        if (joint)
        {
            world->DestroyJoint(joint);
            joint = nullptr;
        }
    if (removeOnly)
        return;
    // Bit 0 uses the y axis and so holds x; bit 1 uses the x axis and holds y. A body centred at
    // (3, 5) with bit 0 set can slide up and down at x = 3.
    const b2Vec2 axes[2] = {b2Vec2(0, 1), b2Vec2(1, 0)};
    for (int i = 0; i < 2; ++i)
    {
        if (!(body.m_Constraints & (1u << i)))
            continue;
        b2WheelJointDef definition;
        definition.Initialize(GetPhysics2DGroundBody(), b, b->GetWorldCenter(), axes[i]);
        // Without this, Box2D would stop the body from colliding with fixtures on the ground body.
        definition.collideConnected = true;
        definition.enableMotor = false;
        // A spring of frequency 0: a rigid line constraint.
        definition.stiffness = 0;
        definition.damping = 0;
        body.m_ConstraintJoints[i] = world->CreateJoint(&definition);
    }
}

void ResetBodyMass(b2Body& body)
{
    // The centre of mass may move here, and the constraint joints are anchored at the old one, so
    // a dynamic body gets them rebuilt.
    body.ResetMassData();
    if (body.GetType() == b2_dynamicBody)
        if (Rigidbody2D* rigidbody = GetRigidbody2D(&body))
            RebuildRigidbody2DConstraints(*rigidbody, false);
}

// ---- the manager -----------------------------------------------------------------------------

Physics2DManager::Physics2DManager() : m_ColliderClassIDs(kMemPhysics2D)
{
    dynamic_array<int> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassID(Collider2D), classes, true);
    // Kept as a member because the message bits of these classes are switched off and on in each
    // step and each interpolation.
    m_ColliderClassIDs.assign(classes.begin(), classes.end());
}

Physics2DManager::~Physics2DManager()
{
    // The nodes belong to their bodies, joints and components.
    for (List<Rigidbody2D>& list : m_DepthLists)
        list.clear();
    m_FixedStepList.clear();
    m_JointList.clear();
    m_InterpolationList.clear();
    // Clearing the back pointer keeps the player loop hooks from calling a deleted manager.
    if (g_World && g_World->manager == this)
        g_World->manager = nullptr;
}

// Switched off around the manager's own transform writes, so colliders do not take a pose that
// came from the simulation for a move made by a script.
void Physics2DManager::SetColliderTransformMessagesEnabled(bool on)
{
    if (MessageHandler* handler = GetMessageHandlerPtr())
        for (int classID : m_ColliderClassIDs)
            handler->SetMessageCallbackBit(classID, kTransformChanged.messageIndex, on);
    m_ColliderTransformMessagesOn = on;
}

bool Physics2DManager::IsIgnoredPair(const Collider2D* a, const Collider2D* b) const
{
    if (!a || !b || a == b || m_IgnoredPairs.empty())
        return false;
    int first = a->GetInstanceID(), second = b->GetInstanceID();
    // Pairs are looked up with the smaller ID first: 40 and 12 are searched as {12, 40}.
    if (first > second)
        std::swap(first, second);
    return m_IgnoredPairs.count({first, second}) != 0;
}

// The order matters: step callbacks act before the world moves, the old poses are saved before the
// step, and messages go out last, when transforms already show the new positions.
void Physics2DManager::Simulate()
{
    b2World* world = GetPhysics2DWorld();
    const TimeManager* time = GetTimeManagerPtr();
    if (!world || !time)
        return;
    const float dt = time->GetFixedDeltaTime();

    m_FixedStepList.ForEach([dt](ListNode<FixedStep2DEntry>& node) {
        FixedStep2DEntry& entry = *node.GetData();
        if (entry.owner && entry.step)
            entry.step(*entry.owner, dt);
    });
    m_InterpolationList.ForEach([](ListNode<Rigidbody2DPoseRecord>& node) {
        Rigidbody2DPoseRecord& record = *node.GetData();
        const b2Body* body = record.body->GetBody();
        if (!body || !body->IsEnabled())
            return;
        record.valid = record.body->GetInterpolation() != Rigidbody2D::kNone;
        // The last simulated pose becomes the start of the next blend; WriteBackBody then stores
        // the new one in latest.
        if (record.valid)
            record.previous = record.latest;
    });

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    world->Step(dt, settings ? settings->GetVelocityIterations() : 8, settings ? settings->GetPositionIterations() : 3);

    SetColliderTransformMessagesEnabled(false);
    // A stale list is emptied here and refilled by WriteBackBody in the order of the depth lists.
    // The stale flag has to stay up until that walk is done.
    if (m_InterpolationListStale)
        m_InterpolationList.clear();
    for (List<Rigidbody2D>& list : m_DepthLists)
        list.ForEach([this](ListNode<Rigidbody2D>& node) { WriteBackBody(*node.GetData()); });
    m_InterpolationListStale = false;
    SetColliderTransformMessagesEnabled(true);

    BreakJoints(dt);

    // The earlier value is restored rather than cleared, in case the caller had already forbidden
    // immediate destruction.
    const bool forbidden = IsDestroyImmediateForbidden();
    SetDestroyImmediateForbidden(true);
    g_World->listener->DispatchMessages();
    SetDestroyImmediateForbidden(forbidden);
}

// Applies velocities waiting on the component, then copies the body's pose to the transform.
// Velocities come first, so a sleeping body they wake also gets its pose written in this pass.
void Physics2DManager::WriteBackBody(Rigidbody2D& rigidbody)
{
    b2Body* body = rigidbody.GetBody();
    if (!body || !body->IsEnabled())
        return;
    const bool fixedRotation = body->IsFixedRotation();
    if (rigidbody.m_LinearVelocityDirty)
    {
        rigidbody.m_LinearVelocityDirty = false;
        // A static body takes no velocity: the waiting value is discarded with its flag, while the
        // damping is still set.
        if (body->GetType() != b2_staticBody)
        {
            const b2Vec2 velocity(rigidbody.m_PendingLinearVelocity.x, rigidbody.m_PendingLinearVelocity.y);
            if (velocity.x != 0 || velocity.y != 0)
                body->SetAwake(true);
            body->SetLinearVelocity(velocity);
        }
        body->SetLinearDamping(rigidbody.m_LinearDamping);
    }
    if (rigidbody.m_AngularVelocityDirty)
    {
        rigidbody.m_AngularVelocityDirty = false;
        if (body->GetType() != b2_staticBody && !fixedRotation)
        {
            if (rigidbody.m_PendingAngularVelocity != 0)
                body->SetAwake(true);
            body->SetAngularVelocity(rigidbody.m_PendingAngularVelocity);
        }
        body->SetAngularDamping(rigidbody.m_AngularDamping);
    }
    if (m_InterpolationListStale && rigidbody.GetInterpolation() != Rigidbody2D::kNone)
    {
        rigidbody.m_Pose.node.RemoveFromList();
        m_InterpolationList.push_back(rigidbody.m_Pose.node);
    }
    // A sleeping body has not moved, and skipping it leaves its transform untouched.
    if (!body->IsAwake())
        return;

    b2Vec2 position = body->GetPosition();
    float angle = body->GetAngle();
    // A pose that is not finite would spread into the transform, so the body is put back at the
    // origin at rest and its joints are made again for the new place.
    if (!IsFinite(position.x) || !IsFinite(position.y) || !IsFinite(angle))
    {
        body->SetTransform(b2Vec2(0, 0), 0);
        body->SetLinearVelocity(b2Vec2(0, 0));
        if (!fixedRotation)
            body->SetAngularVelocity(0);
        RecreateJointsOf(*body);
        position = body->GetPosition();
        angle = body->GetAngle();
    }

    Transform& transform = rigidbody.GetGameObject().GetTransform();
    Vector3f worldPosition;
    Quaternionf worldRotation;
    transform.GetPositionAndRotation(worldPosition, worldRotation);
    Pose2D pose;
    // Physics knows just x and y; the transform's own depth is carried over.
    pose.position = Vector3f(position.x, position.y, worldPosition.z);
    pose.rotation = WithTwist(worldRotation, angle);
    // Raised only around the write, marking the transform change as one made by physics.
    rigidbody.m_Pose.writtenByPhysics = true;
    transform.SetPositionAndRotation(pose.position, pose.rotation);
    // The two are equal now, but Interpolate later changes written alone, leaving latest as the
    // simulated pose.
    rigidbody.m_Pose.latest = pose;
    rigidbody.m_Pose.written = pose;
    rigidbody.m_Pose.writtenByPhysics = false;
}

void Physics2DManager::BreakJoints(float dt)
{
    m_JointList.ForEach([dt](ListNode<Joint2D>& node) {
        Joint2D& joint = *node.GetData();
        float force = 0, torque = 0;
        // Box2D returns impulse times the inverse step: an impulse of 2 at dt 0.02 is a force of
        // 100. For tiny steps or a missing joint both loads stay 0.
        if (dt >= 0.0001f && joint.m_Joint)
        {
            const b2Vec2 reaction = joint.m_Joint->GetReactionForce(1.0f / dt);
            force = reaction.Length();
            torque = joint.m_Joint->GetReactionTorque(1.0f / dt);
        }
        const float infinity = std::numeric_limits<float>::infinity();
        // An infinite limit means unbreakable, and a load equal to the limit still holds.
        const bool breaks = (joint.m_BreakForce != infinity && force > joint.m_BreakForce) ||
                            (joint.m_BreakTorque != infinity && torque > joint.m_BreakTorque);
        if (!breaks)
            return;
        // A handler may get rid of the joint, so it is found again by ID after the message and the
        // reference is not used any more.
        const int instanceID = joint.GetInstanceID();
        SetDestroyImmediateForbidden(true);
        MessageData data;
        data.SetData(&joint, 230);
        joint.SendMessageToGameObject(kOnJointBreak2D, data);
        // The ban covers just the handlers and has to be lifted before the joint itself is
        // destroyed below.
        SetDestroyImmediateForbidden(false);
        Object* still = Object::IDToPointer(instanceID);
        if (still && static_cast<Joint2D*>(still)->GetGameObjectPtr())
            DestroyObjectImmediate(still);
    });
}

void Physics2DManager::Interpolate()
{
    if (m_InterpolationList.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (!time)
        return;
    // The early returns come before this point, so once the messages are off the function runs on
    // to where they are turned back on.
    SetColliderTransformMessagesEnabled(false);
    MessageHandler* handler = GetMessageHandlerPtr();
    if (handler)
        handler->SetMessageCallbackBit(kRigidbody2DClassID, kTransformChanged.messageIndex, false);
    // Subtracted in double: after hours of play two float times lose the frame's fraction.
    const float elapsed = float(time->GetCurTime() - time->GetFixedTime());
    const float ratio = elapsed / time->GetFixedDeltaTime();
    // With a fixed step of 0.02 and 0.01 elapsed, t is 0.5. The clamp keeps a late frame from
    // overshooting the latest pose.
    const float t = ratio < 0 ? 0.0f : std::min(ratio, 1.0f);
    m_InterpolationList.ForEach([elapsed, t](ListNode<Rigidbody2DPoseRecord>& node) {
        Rigidbody2DPoseRecord& record = *node.GetData();
        Rigidbody2D& rigidbody = *record.body;
        const b2Body* body = rigidbody.GetBody();
        // A record is valid once a step has saved its previous pose; before that there is nothing
        // to blend from.
        if (!body || !body->IsEnabled() || rigidbody.GetInterpolation() == Rigidbody2D::kNone || !record.valid ||
            !body->IsAwake())
            return;
        Transform& transform = rigidbody.GetGameObject().GetTransform();
        const float z = transform.GetPosition().z;
        Pose2D pose;
        if (rigidbody.GetInterpolation() == Rigidbody2D::kInterpolate)
        {
            // Halfway between x = 2 and x = 4 gives 3, so the shown pose trails the simulation by
            // up to one step.
            pose.position = Vector3f(t * record.latest.position.x + (1 - t) * record.previous.position.x,
                                     t * record.latest.position.y + (1 - t) * record.previous.position.y, z);
            pose.rotation = SlerpQuaternion(record.previous.rotation, record.latest.rotation, t);
        }
        else
        {
            // Extrapolation prefers a velocity still waiting to be applied, because WriteBackBody
            // will hand that one to the body.
            const Vector2f velocity = rigidbody.m_LinearVelocityDirty
                                          ? rigidbody.m_PendingLinearVelocity
                                          : Vector2f(body->GetLinearVelocity().x, body->GetLinearVelocity().y);
            const float omega =
                rigidbody.m_AngularVelocityDirty ? rigidbody.m_PendingAngularVelocity : body->GetAngularVelocity();
            // Uses the unclamped time: 0.01 s at a speed of 5 moves the shown pose 0.05 past the
            // latest one.
            pose.position = Vector3f(record.latest.position.x + elapsed * velocity.x,
                                     record.latest.position.y + elapsed * velocity.y, z);
            // Below this spin the latest rotation is taken as it is; otherwise the turn about
            // world z is applied on top and the result normalized.
            pose.rotation = std::fabs(omega) <= 0.00001f
                                ? record.latest.rotation
                                : Normalize(RotationZ(omega * elapsed) * record.latest.rotation);
        }
        record.writtenByPhysics = true;
        transform.SetPositionAndRotation(pose.position, pose.rotation);
        record.written = pose;
        record.writtenByPhysics = false;
    });
    if (handler)
        handler->SetMessageCallbackBit(kRigidbody2DClassID, kTransformChanged.messageIndex, true);
    SetColliderTransformMessagesEnabled(true);
}

ScriptingObjectPtr Physics2DManager::ConvertCollision2DToManaged(const ContactRecord2D& record)
{
    return ConvertCollision2DToScripting(record);
}

bool Physics2DManager::RaycastFirst(const Ray& ray, int layerMask, RaycastHit2D& hit, float distance)
{
    return Physics2DQueries::GetRayIntersection(ray, layerMask, &hit, 1, distance) == 1;
}

Orvex::GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2D& hit)
{
    if (!hit.collider)
        return nullptr;
    // The rigid body's object is preferred, so a hit on a child collider reports the object that
    // moves.
    if (Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false))
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

Orvex::GameObject* Physics2DManager::RaycastFirstGameObject(const Ray& ray, float distance, int layerMask)
{
    RaycastHit2D hit{};
    return RaycastFirst(ray, layerMask, hit, distance) ? GetHitGameObject(hit) : nullptr;
}

// Results are packed: a ray that misses takes no slot, so callers match entries by identifier, not
// by index. The return value is the number written, at most maxCount.
int Physics2DManager::RaycastScreenRays(const ScreenRay2D* rays, int rayCount, ScreenRayHit2D* results, int layerMask,
                                        int maxCount)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const float offset = settings ? settings->GetMinPenetrationForPenalty() : 0.01f;
    const float infinity = std::numeric_limits<float>::infinity();
    int written = 0;
    for (int i = 0; i < rayCount && written < maxCount; ++i)
    {
        const ScreenRay2D& ray = rays[i];
        const Vector2f start(ray.start.x, ray.start.y);
        const Vector2f along(ray.end.x - ray.start.x, ray.end.y - ray.start.y);
        RaycastHit2D hit{};
        // The ray is cast flat in x and y with its own length as the reach. The infinite depth
        // range filters nothing out.
        if (Physics2DQueries::CircleCast(start, along, layerMask, &hit, 1, ray.radius,
                                         std::sqrt(along.x * along.x + along.y * along.y), -infinity, infinity) != 1)
            continue;
        ScreenRayHit2D& result = results[written++];
        result.identifier = ray.identifier;
        // The point is lifted off the surface along the normal: a hit at (3, 0) with normal (-1,
        // 0) and offset 0.01 gives (2.99, 0). Depth comes from the ray's end.
        result.point = Vector3f(hit.point.x + hit.normal.x * offset, hit.point.y + hit.normal.y * offset, ray.end.z);
        result.normal = hit.normal;
        result.zero = 0;
        result.colliderInstanceID = hit.collider->GetInstanceID();
        Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
        // Without a rigid body the collider's ID fills this field too, so it still names an
        // object.
        result.bodyInstanceID = body ? body->GetInstanceID() : result.colliderInstanceID;
    }
    return written;
}
