/*
 * Owns the process-wide kit objects and runs their life. InitializePhysics makes the foundation,
 * then the physics object, cooking, scene and controller manager, each from the ones before it,
 * and CleanupPhysics releases them from the dependants back to the foundation. Other code reaches
 * them through the getters, which return null while the kit is not loaded, so callers have to
 * test. The loop hooks look up the manager at each call and do nothing without one. The
 * PhysicsModule methods hold no state and pass their work to bodies, colliders and the cooking
 * functions.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialize/FieldRenameTable.h"

namespace
{
// The module's globals: one each, null until made.
pkit::Foundation* g_Foundation = nullptr;
pkit::Physics* g_Physics = nullptr;
pkit::Cooking* g_Cooking = nullptr;
pkit::Scene* g_Scene = nullptr;
// Made from g_Scene, so it has to go before that scene is released and be made again for a new
// one.
pkit::ControllerManager* g_ControllerManager = nullptr;
// Owned here: SetIRaycast publishes the pointer, and CleanupPhysics deletes the object.
PhysXRaycast* g_Raycast = nullptr;

constexpr int kPhysicsLoadErrorMode = 0x8011;
// Every kit error passes except debug and performance warnings.
constexpr uint32_t kErrorLevel = 0xFFFFFF7Du;

void LogPhysicsError(const char* message)
{
    LogMessage(message, 0, "", __LINE__, kPhysicsLoadErrorMode, 0);
}

void RestoreInterpolatedPosesHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RestoreInterpolatedPoses();
}

void FixedUpdateHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->FixedUpdate();
}

void InterpolateRigidbodiesHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->InterpolateRigidbodies();
}

void ResetPhysicsSceneIfEmptyHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ResetPhysicsSceneIfEmpty();
}

void InitializeGraphicsNothing() {}

// The hook table passes an untyped pointer; the cast is unchecked, so the caller must hand over a
// CollisionRecord.
ScriptingObjectPtr ConvertCollisionHook(const void* record)
{
    return ConvertCollisionToScripting(*static_cast<const CollisionRecord*>(record));
}

void CreatePhysicsModule()
{
    SetIPhysics(ORVEX_NEW(PhysicsModule, kMemPhysics)());
}

void DestroyPhysicsModule()
{
    // The cast relies on the registered interface being the object CreatePhysicsModule made, freed
    // under the same memory label.
    ORVEX_DELETE(static_cast<PhysicsModule*>(GetIPhysics()), kMemPhysics);
    SetIPhysics(nullptr);
}

/// The kit objects after the foundation; false when the physics object failed.
bool CreatePhysicsObjects()
{
    // Set before anything else is made, so that messages from the creation calls below already
    // pass through this mask.
    g_Foundation->setErrorLevel(kErrorLevel);
    const pkit::TolerancesScale scale; // length 1, mass 1000, speed 10
    g_Physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *g_Foundation, scale);
    if (!g_Physics)
    {
        LogPhysicsError("Couldn't load physics");
        // The foundation stays alive here; CleanupPhysics releases it even though g_Physics is
        // null.
        return false;
    }
    pkit::PxRegisterArticulations(*g_Physics);
    pkit::PxRegisterHeightFields(*g_Physics);
    pkit::PxRegisterCloth(*g_Physics);
    pkit::PxRegisterParticles(*g_Physics);
    // The kit's default material is the physics object's first.
    g_Physics->createMaterial(0.6f, 0.6f, 0);
    // A failure is logged but does not stop start-up: cooking and the scene are still made and the
    // function returns true.
    if (!pkit::PxInitExtensions(*g_Physics))
        LogPhysicsError("PxInitExtensions failed!");
    // Cooking gets the same tolerances as the physics object, so that meshes are cooked for the
    // scale they are simulated at.
    g_Cooking = pkit::PxCreateCooking(pkit::PX_PHYSICS_VERSION, *g_Foundation, pkit::CookingParams(scale));
    pkit::PxInitVehicleSDK(*g_Physics, nullptr);
    // The scene comes before the controller manager, which is built from it; if g_Scene is still
    // null, the next call simply makes no manager.
    CreatePhysicsScene(false);
    RecreateControllerManager(g_Scene);
    return true;
}
} // namespace

void RegisterModule_Physics()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitializeGraphics.Register(&InitializeGraphicsNothing);
    callbacks.moduleInitialize.Register(&CreatePhysicsModule);
    callbacks.moduleCleanup.Register(&DestroyPhysicsModule);
}

void InitializePhysics()
{
    // Data stored under the misspelt name still reaches the field that PhysicsManager::Transfer
    // reads as m_BounceThreshold.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    // Made whether or not the kit loads: without a scene its queries report no hits.
    g_Raycast = ORVEX_NEW(PhysXRaycast, kMemPhysics)();
    SetIRaycast(g_Raycast);

    g_Foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, GetPhysicsAllocator(), GetPhysicsErrorStream());
    if (!g_Foundation)
        LogPhysicsError("Couldn't load physics");
    else
        CreatePhysicsObjects();

    GetMonoBehaviourModuleHooks().convertCollision = &ConvertCollisionHook;
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physicsSyncTransforms = &RestoreInterpolatedPosesHook;
    hooks.physicsSimulate = &FixedUpdateHook;
    hooks.physicsInterpolate = &InterpolateRigidbodiesHook;
    // CleanupPhysics leaves this callback registered, so a second start must test for it or the
    // reset would run twice per unload.
    PlainCallbackArray& unloaded = GetRuntimeHooks().previousLevelUnloaded;
    if (!unloaded.IsRegistered(&ResetPhysicsSceneIfEmptyHook)) // the hook stays for the process
        unloaded.Register(&ResetPhysicsSceneIfEmptyHook);
}

void CleanupPhysics()
{
    // Cleared only while it is still this module's function, so a converter installed by someone
    // else stays.
    if (GetMonoBehaviourModuleHooks().convertCollision == &ConvertCollisionHook)
        GetMonoBehaviourModuleHooks().convertCollision = nullptr;
    ORVEX_DELETE(g_Raycast, kMemPhysics);
    g_Raycast = nullptr;
    SetIRaycast(nullptr);
    if (g_Physics)
    {
        // The controller manager goes first because it was made from the scene. The scene then
        // loses its event callback before its release, so that releasing it cannot report into the
        // manager.
        ReleaseControllerManager();
        // No PhysicMaterial objects exist to release here.
        if (g_Scene)
            g_Scene->setSimulationEventCallback(nullptr);
        ReleasePhysicsScene();
        if (g_Cooking)
            g_Cooking->release();
        g_Cooking = nullptr;
        // Extensions and the vehicle SDK were started on the physics object and so are closed
        // before it is released.
        pkit::PxCloseExtensions();
        pkit::PxCloseVehicleSDK(nullptr);
        g_Physics->release();
        g_Physics = nullptr;
    }
    // A foundation whose physics object failed is released too, so that a later start can
    // make one again.
    if (g_Foundation)
        g_Foundation->release();
    g_Foundation = nullptr;
}

pkit::Foundation* GetDynamicsFoundation()
{
    return g_Foundation;
}

// Null doubles as the "kit not loaded" test: PhysicsManager::Transfer uses it to decide whether
// stored solver and sleep values are applied.
pkit::Physics* GetDynamicsPhysics()
{
    return g_Physics;
}

pkit::Cooking* GetDynamicsCooking()
{
    return g_Cooking;
}

pkit::Scene* GetDynamicsScene()
{
    return g_Scene;
}

// Swaps the pointer and nothing more: releasing the old scene and remaking the controller manager
// are up to the caller.
void SetDynamicsScene(pkit::Scene* scene)
{
    g_Scene = scene;
}

// Asks for one material and takes the first, which holds as long as CreatePhysicsObjects makes its
// material before any other is created.
pkit::Material* GetDefaultPhysicsMaterial()
{
    pkit::Material* first = nullptr;
    if (g_Physics && g_Physics->getMaterials(&first, 1) == 1)
        return first;
    return nullptr;
}

pkit::ControllerManager* GetControllerManager()
{
    return g_ControllerManager;
}

// Does nothing without a manager, so it can be called twice. The loop goes by index, so
// ForgetController must not take controllers out of the manager's list, or the next one would be
// skipped.
void ReleaseControllerManager()
{
    if (!g_ControllerManager)
        return;
    // Its controllers go with it: the components that own them must not release them again.
    for (uint32_t i = 0; i < g_ControllerManager->getNbControllers(); ++i)
        if (auto* owner = static_cast<CharacterController*>(g_ControllerManager->getController(i)->getUserData()))
            owner->ForgetController();
    g_ControllerManager->release();
    g_ControllerManager = nullptr;
}

// Components whose controllers went with the old manager are not given new ones here.
void RecreateControllerManager(pkit::Scene* scene)
{
    ReleaseControllerManager();
    if (scene)
        g_ControllerManager = pkit::PxCreateControllerManager(*scene);
}

// ---- PhysicsModule -------------------------------------------------------------------------

void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
{
    state.position = body.GetPosition();
    state.rotation = body.GetRotation();
    state.velocity = body.GetVelocity();
    state.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Rigidbody& body)
{
    return body.GetVelocity();
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager, callers still get a usable downward gravity instead of zero.
    return manager ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
}

void PhysicsModule::SetCapsuleHeight(CapsuleCollider& collider, float height)
{
    collider.SetHeight(height);
}

QuarnObject* PhysicsModule::ConvertCollisionToManaged(CollisionRecord& collision)
{
    return ConvertCollisionToScripting(collision);
}

int PhysicsModule::GetColliderMaterial(Collider& collider)
{
    return collider.GetMaterial();
}

int PhysicsModule::GetMeshColliderMesh(MeshCollider& collider)
{
    return collider.GetSharedMesh().GetInstanceID();
}

void* PhysicsModule::CreateMeshCollisionData(Mesh& mesh, int kind, const Matrix4x4f& matrix, int flags)
{
    // Only kind 1 asks for a convex mesh; other values are passed on as not convex.
    return CreateKitCollisionMesh(mesh, kind == 1, matrix, flags);
}

void PhysicsModule::CookMesh(Mesh& mesh, bool convex, int targetPlatform, std::vector<uint8_t>& output)
{
    pkit::Cooking* cooking = GetDynamicsCooking();
    // Without cooking the output is left as the caller passed it, unlike a failed cook, which
    // empties it and frees its memory.
    if (!cooking)
        return;
    // The cooking object is shared, so the target platform is changed for this one cook and the
    // saved parameters are put back after success and failure alike.
    const pkit::CookingParams previous = cooking->getParams();
    pkit::CookingParams params = previous;
    params.targetPlatform = pkit::PlatformTarget(targetPlatform);
    cooking->setParams(params);
    MemoryStream stream(0u);
    // The leading :: picks the free function; without it the name would resolve to this member.
    if (::CookMesh(mesh, convex, Matrix4x4f(), 0, stream))
        output.assign(stream.GetData(), stream.GetData() + stream.GetWrittenLength());
    else
        std::vector<uint8_t>().swap(output);
    cooking->setParams(previous);
}

void PhysicsModule::ReleaseObject(void*) {}

pkit::HeightField* PhysicsModule::CreateHeightField(const pkit::HeightFieldDesc&)
{
    // Nothing in this engine makes height fields.
    return nullptr;
}

// The handle is untyped and the cast unchecked: a convex mesh has to go to ReleaseConvexMesh
// instead.
void PhysicsModule::ReleaseTriangleMesh(void* handle)
{
    if (handle)
        static_cast<pkit::TriangleMesh*>(handle)->release();
}

void PhysicsModule::ReleaseConvexMesh(void* handle)
{
    if (handle)
        static_cast<pkit::ConvexMesh*>(handle)->release();
}

// The returned pointer no longer tells which kind it is, so the caller must remember the convex
// flag to choose the matching release method.
void* PhysicsModule::CreateMeshFromCookedData(bool convex, const void* data, int size)
{
    return CreateKitMeshFromCookedData(convex, data, size);
}

// The buffer must have been allocated under kMemFile, the label it is freed with.
void PhysicsModule::FreeBuffer(void* buffer)
{
    if (buffer)
        ORVEX_FREE(kMemFile, buffer);
}
