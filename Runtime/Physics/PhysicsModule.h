#pragma once
// The 3D physics module: the kit's foundation, physics, cooking and scene objects as module
// globals, start-up and shut-down (the class initialisation and clean-up of PhysicsManager),
// the module object behind IPhysics, and the raycast object behind IRaycast.
#include "Platform/PhysicsKit/Controllers.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/ModuleInterfaces.h"

/// What legacy networking reads and writes of a body, in this order.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

/// Forwards each IPhysics operation; it holds nothing but its interface.
class PhysicsModule : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override;
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) override;
    Vector3f GetRigidbodyVelocity(Rigidbody& body) override;
    Vector3f GetGravity() override;
    void SetCapsuleHeight(CapsuleCollider& collider, float height) override;
    QuarnObject* ConvertCollisionToManaged(CollisionRecord& collision) override;
    int GetColliderMaterial(Collider& collider) override;
    int GetMeshColliderMesh(MeshCollider& collider) override;
    void* CreateMeshCollisionData(Mesh& mesh, int kind, const Matrix4x4f& matrix, int flags) override;
    void CookMesh(Mesh& mesh, bool convex, int targetPlatform, std::vector<uint8_t>& output) override;
    void ReleaseObject(void* kitObject) override;
    pkit::HeightField* CreateHeightField(const pkit::HeightFieldDesc& desc) override;
    void ReleaseTriangleMesh(void* handle) override;
    void ReleaseConvexMesh(void* handle) override;
    void* CreateMeshFromCookedData(bool convex, const void* data, int size) override;
    void FreeBuffer(void* buffer) override;
    /// The kit has no cloth: nothing is attached, so nothing is handed over.
    void UpdateClothMesh(void*, const void*, const void*, const void*, int, bool) override {}
};

/// The module list's entry: the graphics no-op, module creation and module destruction.
void RegisterModule_Physics();

/// Class initialisation of PhysicsManager: starts the kit and installs the loop hooks.
void InitializePhysics();
/// Class clean-up of PhysicsManager: releases what InitializePhysics made, in reverse.
void CleanupPhysics();

/// The module's kit objects; null when the kit did not load.
pkit::Foundation* GetDynamicsFoundation();
pkit::Physics* GetDynamicsPhysics();
pkit::Cooking* GetDynamicsCooking();
pkit::Scene* GetDynamicsScene();
/// The physics object's first material: the kit's default material.
pkit::Material* GetDefaultPhysicsMaterial();
/// The character-controller manager of the scene; null without a scene.
pkit::ControllerManager* GetControllerManager();

// Module-internal: the scene global, which the physics manager replaces.
void SetDynamicsScene(pkit::Scene* scene);
/// Releases the controller manager, if any, and makes one for the scene when there is one.
void RecreateControllerManager(pkit::Scene* scene);
/// Releases the controller manager (and so every controller).
void ReleaseControllerManager();
