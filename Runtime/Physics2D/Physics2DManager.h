#pragma once
// The 2D physics world and its manager. Physics2DWorld owns the Box2D world, its static
// ground body, the contact listener, and is itself the contact filter; Physics2DManager is
// the IPhysics2D object: it steps the world once per fixed step, writes body poses back
// into Transforms, interpolates them once per frame and answers the camera's 2D ray.
// Main thread only.
#include <cstdint>
#include <set>
#include <utility>

#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/ModuleInterfaces.h"

#include <box2d/b2_world_callbacks.h>

class b2World;
class b2Body;
class b2Fixture;
class Collider2D;
class CollisionListener2D;
struct ContactRecord2D;
struct RaycastHit2D;
struct ScreenRay2D;
struct ScreenRayHit2D;

class Physics2DManager : public IPhysics2D
{
public:
    static constexpr int kDepthListCount = 64;

    Physics2DManager();
    ~Physics2DManager() override;

    /// The collider's GameObject (or its body's) of the first hit of RaycastFirst.
    Orvex::GameObject* RaycastFirstGameObject(const Ray& ray, float distance, int layerMask) override;

    /// Once per fixed step: the world step, the pose write-back, joint breaks, then messages.
    void Simulate();
    /// Once per frame after the fixed steps: the render poses of interpolated bodies.
    void Interpolate();
    ScriptingObjectPtr ConvertCollision2DToManaged(const ContactRecord2D& record);
    /// True when the 3D ray meets a collider; the hit is the first.
    bool RaycastFirst(const Ray& ray, int layerMask, RaycastHit2D& hit, float distance);
    Orvex::GameObject* GetHitGameObject(const RaycastHit2D& hit);
    /// A circle cast per ray; the number of results written.
    int RaycastScreenRays(const ScreenRay2D* rays, int rayCount, ScreenRayHit2D* results, int layerMask,
                          int maxCount);

    void SetColliderTransformMessagesEnabled(bool on);
    bool GetColliderTransformMessagesEnabled() const { return m_ColliderTransformMessagesOn; }
    bool IsIgnoredPair(const Collider2D* a, const Collider2D* b) const;

    // Lists the bodies, joints and fixed-step components join; nodes belong to them.
    List<Rigidbody2D>& GetDepthList(int depth) { return m_DepthLists[depth]; }
    List<FixedStep2DEntry>& GetFixedStepList() { return m_FixedStepList; }
    List<Joint2D>& GetJointList() { return m_JointList; }
    List<Rigidbody2DPoseRecord>& GetInterpolationList() { return m_InterpolationList; }
    void MarkInterpolationListStale() { m_InterpolationListStale = true; }
    const dynamic_array<int>& GetColliderClassIDs() const { return m_ColliderClassIDs; }

private:
    void WriteBackBody(Rigidbody2D& body);
    void BreakJoints(float dt);

    std::set<std::pair<int, int>> m_IgnoredPairs;
    List<Rigidbody2D> m_DepthLists[kDepthListCount];
    List<FixedStep2DEntry> m_FixedStepList;
    List<Joint2D> m_JointList;
    List<Rigidbody2DPoseRecord> m_InterpolationList;
    dynamic_array<int> m_ColliderClassIDs;
    bool m_ColliderTransformMessagesOn = true;
    bool m_InterpolationListStale = true;
};

/// The world record; it is the world's contact filter.
class Physics2DWorld : public b2ContactFilter
{
public:
    Physics2DWorld();
    ~Physics2DWorld() override;

    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

    void CreateWorld(const b2Vec2& gravity);
    void DestroyWorld();

    Physics2DManager* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    CollisionListener2D* listener = nullptr;
};

/// Makes the record with the world under gravity (0, -9.81) and publishes it.
void CreatePhysics2DWorld();
/// Destroys the world, the listener's tables and the record.
void DestroyPhysics2DWorld();
/// The record, the world and the ground body; null while there is none.
Physics2DWorld* GetPhysics2DWorldRecord();
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();
Physics2DManager* GetPhysics2DManager();
CollisionListener2D* GetCollisionListener2D();

/// After a level unload: the world made again with the settings' gravity when it is empty.
void ResetPhysics2DWorldIfEmpty();
/// Class initialisation of Physics2DSettings: the world and the loop and unload hooks.
void InitializePhysics2DWorldAndHooks();
/// Class clean-up of Physics2DSettings: the world and the collision conversion hook.
void CleanupPhysics2DWorldAndHooks();

/// Fixed rotation from the constraint bits, then the wheel joints that realise bits 0 and 1.
void RebuildRigidbody2DConstraints(Rigidbody2D& body, bool removeOnly);
/// Box2D's mass reset of the body, and the constraint rebuild that stock Box2D has no hook for.
void ResetBodyMass(b2Body& body);
/// The rigid body a Box2D body carries; null for the ground body.
Rigidbody2D* GetRigidbody2D(const b2Body* body);

/// The module list's entry: module creation and destruction.
void RegisterModule_Physics2D();

/// Blocks Box2D holds through the engine's allocator (label Physics2D).
int GetBox2DLiveAllocations();
