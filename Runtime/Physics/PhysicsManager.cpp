/*
 * Advances the rigid body simulation in fixed steps and carries the results to Transforms.
 * FixedUpdate records the poses before a step, lets the kit simulate while the calling thread
 * helps with jobs, then writes back the new poses and handles the reports. Between steps,
 * InterpolateRigidbodies shows bodies at blended or predicted poses, and RestoreInterpolatedPoses
 * puts the simulated ones back. Intrusive lists, whose nodes live in the bodies and colliders,
 * decide which are visited and in what order. The filter function reads the manager's layer matrix
 * to decide which pairs collide, and the scene functions at the end create and release the scene
 * all this works on.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/MathTransfers.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(PhysicsManager)

namespace
{
const Vector3f kDefaultGravity(0, -9.81f, 0);
// One bit per layer, where a set bit means that the two layers collide.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// Filter word 2.
constexpr uint32_t kStaticBody = 0x1, kDynamicBody = 0x2, kContinuous = 0x4, kContinuousDynamic = 0x8,
                   kCollisionsDisabled = 0x10;

void SetSceneCallback(pkit::SimulationEventCallback* callback)
{
    if (pkit::Scene* scene = GetDynamicsScene())
        scene->setSimulationEventCallback(callback);
}

template <class T>
void PushFront(List<T>& list, ListNode<T>& node)
{
    ListNode<T>* first = list.front();
    // A node that is already first stays put; inserting it before itself would corrupt its links.
    if (first == &node)
        return;
    // An empty list has no first node to insert before, so the node is appended instead.
    if (first)
        node.InsertBefore(*first);
    else
        list.push_back(node);
}

constexpr int kMeshClassID = 43;
} // namespace

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(kDefaultGravity), m_LayerCollisionMatrix(kLayerCount, kAllLayers)
{
    // Without the kit the members initialised above are still valid, but the list of collider
    // classes stays empty, so switching collider messages affects no class.
    if (!GetDynamicsPhysics())
        return;
    UpdateDefaultMaterial();
    SetSceneCallback(nullptr);
    SetSceneCallback(this);
    // The collider class IDs are gathered once because messages are switched off and on around
    // each pose write. A class registered later would be missing from this list.
    dynamic_array<int> colliders(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassID(Collider), colliders, false);
    m_ColliderClassIDs.assign(colliders.begin(), colliders.end());
    m_RigidbodyRegistered = Object::GetClassRTTI(ClassID(Rigidbody)) != nullptr;
}

void PhysicsManager::CleanupBeforeDestroy()
{
    // The nodes belong to their bodies and colliders.
    m_InterpolationList.clear();
    for (List<Rigidbody>& list : m_DepthLists)
        list.clear();
    m_PendingMeshColliderErrors.clear();
    // The scene is not released here and holds a raw pointer to this manager as its callback, so
    // it has to let go before the manager is destroyed.
    SetSceneCallback(nullptr);
    Super::CleanupBeforeDestroy();
}

void PhysicsManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    pkit::Scene* scene = GetDynamicsScene();
    if (!GetDynamicsPhysics() || !scene)
        return;
    // A new scene starts with kDefaultGravity, so the stored settings have to be pushed into it
    // here. ResetPhysicsSceneIfEmpty calls this method for that reason.
    scene->setGravity(pkit::Vec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    scene->setBounceThresholdVelocity(m_BounceThreshold);
    if (GetPhysicsManagerPtr())
        UpdateDefaultMaterial();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (!GetDynamicsPhysics())
        return;
    // Only the fields change here; the scene gets the gravity and bounce threshold at the next
    // AwakeAfterLoad.
    m_Gravity = kDefaultGravity;
    m_BounceThreshold = 2;
    m_LayerCollisionMatrix.assign(kLayerCount, kAllLayers);
    m_SolverIterationCount = 6;
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // The unsigned casts catch negative numbers with the same comparison: -1 becomes 4294967295
    // and is rejected. A bad layer is logged and answered with false, which means not ignored.
    if (uint32_t(layer1) >= uint32_t(kLayerCount) || uint32_t(layer2) >= uint32_t(kLayerCount))
    {
        ErrorString(FormatString("layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return false;
    }
    // A clear bit means ignore. If row 3 is 0xFFFFFFDF, layer 5 tests bit 0x20, finds it clear and
    // gives true. Only the row of layer1 is read, so the matrix must be symmetric for the argument
    // order not to matter.
    return (m_LayerCollisionMatrix[size_t(layer1)] & (1u << layer2)) == 0;
}

bool PhysicsManager::GetIgnoreCollision(const pkit::FilterData& a, const pkit::FilterData& b) const
{
    // Words 1 and 3 carry each shape's collider.
    auto collider = [](const pkit::FilterData& d) {
        // Word 3 is the upper half of the address and word 1 the lower: 0x1 and 0x20 give
        // 0x100000020.
        return reinterpret_cast<const Collider*>(uintptr_t((uint64_t(d.word3) << 32) | d.word1));
    };
    const Collider* first = collider(a);
    const Collider* second = collider(b);
    // A shape without a collider is never ignored here. Only the first collider is asked, so an
    // ignored pair has to be known from either side.
    return first && second && first->IsIgnoring(second);
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!GetDynamicsPhysics())
        return;
    // Written as a negated comparison so that NaN is rejected too; a test for value <= 0 would let
    // it through.
    if (!(value > 0))
    {
        ErrorStringObject("The default contact offset must be greater than zero", this);
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::ApplySolverIterationCount(int count)
{
    m_SolverIterationCount = std::clamp(count, 1, 100);
}

// Resizing also cuts surplus rows, leaving exactly the kLayerCount rows that the range check in
// GetIgnoreLayerCollision assumes.
void PhysicsManager::FitLayerCollisionMatrix()
{
    // Rows a stored matrix lacks collide with every layer, as in the default matrix.
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
}

void PhysicsManager::UpdateDefaultMaterial()
{
    pkit::Material* material = GetDefaultPhysicsMaterial();
    if (!material)
        return;
    // No PhysicMaterial class is registered, so the reference never resolves to one.
    material->setDynamicFriction(0.6f);
    material->setStaticFriction(0.6f);
    material->setRestitution(0);
}

void PhysicsManager::SetRigidbodyDepth(int depth, Rigidbody& body)
{
    // The last list collects everything too deep, and a depth equal to its index already counts as
    // too deep. Bodies sharing that list have no guaranteed parent-before-child order.
    if (depth >= kDepthListCount - 1)
    {
        ErrorStringObject("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange",
                          &body);
        depth = kDepthListCount - 1;
    }
    // Negative depths go into list 0.
    PushFront(m_DepthLists[std::max(depth, 0)], body.GetDepthNode());
}

void PhysicsManager::AddInterpolationInfo(RigidbodyInterpolationInfo& info)
{
    PushFront(m_InterpolationList, info.node);
}

void PhysicsManager::PostMeshColliderError(PendingMeshColliderError& error)
{
    // The list links the caller's own node and copies nothing, so the error has to stay alive
    // until the next FixedUpdate logs and unlinks it.
    m_PendingMeshColliderErrors.push_back(error.node);
}

void PhysicsManager::SetColliderTransformMessagesEnabled(bool enabled)
{
    // This is a plain switch, not a counter: in nested use, the inner call that enables messages
    // would end the outer caller's quiet period early.
    m_ColliderTransformMessagesEnabled = enabled;
    if (MessageHandler* handler = GetMessageHandlerPtr())
        for (int classID : m_ColliderClassIDs)
            handler->SetMessageCallbackBit(classID, kTransformChanged.messageIndex, enabled);
}

void PhysicsManager::LogPendingMeshColliderErrors()
{
    m_PendingMeshColliderErrors.ForEach([](ListNode<PendingMeshColliderError>& node) {
        const PendingMeshColliderError& error = *node.GetData();
        EngineString context = GetHierarchyPathDescription(error.collider);
        // The mesh is looked up by ID because it may be gone by the time the error is logged; its
        // part of the text is then left out.
        const Object* mesh = Object::IDToPointer(error.meshInstanceID);
        if (mesh && mesh->GetClassID() == kMeshClassID)
        {
            // At run time meshes have no asset path: two quotation marks stand for it.
            if (!context.empty())
                context += ", ";
            context += "Mesh asset path \"\"";
            context += " Mesh name \"";
            context += mesh->GetName();
            context += "\"";
        }
        // For message M, path P and a mesh named Rock the result is: M P, Mesh asset path "" Mesh
        // name "Rock".
        EngineString text = error.message;
        if (!context.empty())
            text += " " + context;
        ErrorStringObject(text.c_str(), error.collider);
        // Unlinked only after its last use, so each error is logged once. The list's ForEach has
        // to tolerate removal of the current node.
        node.RemoveFromList();
    });
}

void PhysicsManager::RestoreInterpolatedPoses()
{
    m_InterpolationList.ForEach([](ListNode<RigidbodyInterpolationInfo>& node) {
        Rigidbody& body = *node.GetData()->body;
        const pkit::RigidDynamic* actor = body.GetActor();
        if (!actor || actor->isSleeping())
            return;
        // The actor holds the simulated pose, while the Transform may still hold a display pose
        // from InterpolateRigidbodies, which is overwritten here.
        const pkit::Transform pose = actor->getGlobalPose();
        body.GetGameObject().GetTransform().SetPositionAndRotationSilently(FromKit(pose.p), FromKit(pose.q));
    });
}

void PhysicsManager::FixedUpdate()
{
    LogPendingMeshColliderErrors();
    pkit::Scene* scene = GetDynamicsScene();
    if (!GetDynamicsPhysics() || !scene)
        return;
    m_InterpolationList.ForEach([](ListNode<RigidbodyInterpolationInfo>& node) {
        RigidbodyInterpolationInfo& info = *node.GetData();
        // A skip lasts until the next step; until then InterpolateRigidbodies passes over the
        // body.
        info.skip = false;
        // The pose must be taken before simulate, since it is the start of the blend; taken
        // afterwards, start and end would be the same. Extrapolation works from the current pose
        // alone and needs no copy.
        if (info.body->GetInterpolation() == Rigidbody::kInterpolate && info.body->GetActor())
        {
            const pkit::Transform pose = info.body->GetActor()->getGlobalPose();
            info.position = FromKit(pose.p);
            info.rotation = FromKit(pose.q);
        }
    });

    const float delta = GetTimeManager().GetFixedDeltaTime();
    CompletionTask& completion = GetPhysicsCompletionTask();
    // Clears the done flag left set by the previous step; otherwise the waiting loop below would
    // end at once.
    completion.Prepare(*scene);
    scene->simulate(delta, &completion);
    // Gives up the reference taken in Prepare, after simulate has been handed the task. While it
    // is held the task cannot run, and the loop below would never finish.
    completion.removeReference();
    // Help with the step's jobs rather than block on them.
    while (!completion.IsDone())
        ExecuteOneJob();
    // The poses and reports used below are those of the finished step, so results are fetched
    // first.
    scene->fetchResults(true);
    m_SimulatedTime += delta;

    // Poses go before reports, so that code reached while handling reports finds the Transforms
    // already at the new step.
    WriteBackPoses();
    ProcessReports();
    EraseRemovedTriggerPairs();
}

void PhysicsManager::WriteBackPoses()
{
    // Colliders hear nothing of these writes and awake bodies ignore them, so nothing echoes
    // back into the kit; child Transforms still move with their parents.
    SetColliderTransformMessagesEnabled(false);
    // Lists run from depth 0 upwards because moving a parent's Transform carries its children
    // along. A child written before its parent would be displaced by the parent's write.
    for (List<Rigidbody>& list : m_DepthLists)
        list.ForEach([](ListNode<Rigidbody>& node) {
            Rigidbody& body = *node.GetData();
            pkit::RigidDynamic* actor = body.GetActor();
            if (!actor || actor->isSleeping())
                return;
            // Constraints are applied before the pose is read, so a change they make to the actor
            // is part of what gets written.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            if (body.IsDrivenByTransform())
                return;
            const pkit::Transform pose = actor->getGlobalPose();
            body.GetGameObject().GetTransform().SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
        });
    SetColliderTransformMessagesEnabled(true);
}

namespace
{
/// The rotation of angle |w|·d about w, applied before the current rotation.
Quaternionf Extrapolated(const Quaternionf& rotation, const Vector3f& angularVelocity, float d)
{
    const float speed = Magnitude(angularVelocity);
    // Guards the division by speed below; a body that hardly turns keeps its rotation.
    if (!(speed > 0.00001f))
        return rotation;
    // A quaternion stores half the angle. With angular velocity (0, 2, 0) and d = 0.01 the turn is
    // 0.02 radians, half is 0.01, and the quaternion is about (0, 0.01, 0, 0.99995).
    const float half = speed * d * 0.5f;
    const Vector3f axis = angularVelocity * (std::sin(half) / speed);
    Quaternionf turn(axis.x, axis.y, axis.z, std::cos(half));
    const float length = Magnitude(turn);
    turn = length < 0.00001f ? Quaternionf::Identity() : turn * (1.0f / length);
    // Angular velocity is given in world axes, so the turn multiplies from the left.
    return turn * rotation;
}
} // namespace

void PhysicsManager::InterpolateRigidbodies()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (!m_RigidbodyRegistered || !time)
        return;
    SetColliderTransformMessagesEnabled(false);
    MessageHandler* handler = GetMessageHandlerPtr();
    // Rigidbodies are muted as well as colliders, so that display poses do not reach them as if
    // something had moved the body.
    if (handler)
        handler->SetMessageCallbackBit(ClassID(Rigidbody), kTransformChanged.messageIndex, false);
    // Subtracted in double: after hours of play two float times lose the frame's fraction.
    const float d = float(time->GetCurTime() - time->GetFixedTime());
    // With a fixed step of 0.02 s and 0.008 s passed since the last one, t is 0.4: the body is
    // shown 40 percent of the way from its pose before the step to the simulated one. The clamp
    // stops the blend at that pose, while extrapolation uses the unclamped d.
    const float t = std::clamp(d / time->GetFixedDeltaTime(), 0.0f, 1.0f);
    m_InterpolationList.ForEach([d, t](ListNode<RigidbodyInterpolationInfo>& node) {
        const RigidbodyInterpolationInfo& info = *node.GetData();
        Rigidbody& body = *info.body;
        const pkit::RigidDynamic* actor = body.GetActor();
        if (info.skip || !actor || actor->isSleeping())
            return;
        const pkit::Transform pose = actor->getGlobalPose();
        Vector3f position;
        Quaternionf rotation;
        switch (body.GetInterpolation())
        {
        case Rigidbody::kInterpolate:
            position = Lerp(info.position, FromKit(pose.p), t);
            rotation = SlerpQuaternion(info.rotation, FromKit(pose.q), t);
            break;
        case Rigidbody::kExtrapolate:
            position = FromKit(pose.p) + FromKit(actor->getLinearVelocity()) * d;
            rotation = Extrapolated(FromKit(pose.q), FromKit(actor->getAngularVelocity()), d);
            break;
        // Bodies in neither mode keep the Transform that WriteBackPoses gave them.
        default:
            return;
        }
        body.GetGameObject().GetTransform().SetPositionAndRotation(position, rotation);
    });
    SetColliderTransformMessagesEnabled(true);
    if (handler)
        handler->SetMessageCallbackBit(ClassID(Rigidbody), kTransformChanged.messageIndex, true);
}

void PhysicsManager::ResetPhysicsSceneIfEmpty()
{
    pkit::Scene* scene = GetDynamicsScene();
    if (!GetDynamicsPhysics() || !scene)
        return;
    // A step still in progress has to end before the actors are counted and the scene is released.
    scene->fetchResults(true);
    if (scene->getNbActors(pkit::ActorTypeSelection::eRIGID_DYNAMIC) != 0)
        return;
    if (scene->getNbActors(pkit::ActorTypeSelection::eRIGID_STATIC) != 0)
        return;
    // No PhysicMaterial objects exist to release and re-awake around the new scene.
    scene->setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    CreatePhysicsScene(m_EnableAdaptiveForce);
    SetSceneCallback(nullptr);
    SetSceneCallback(this);
    // The new scene knows only the default gravity; this call brings the stored gravity and bounce
    // threshold into it.
    AwakeAfterLoad(0);
}

PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetManagerByIndex(ManagerContext::kPhysicsManager));
}

// Dereferences without a check, so it is only for callers that know the manager exists; others use
// the pointer version.
PhysicsManager& GetPhysicsManager()
{
    return *GetPhysicsManagerPtr();
}

pkit::FilterFlags PhysicsFilterShader(pkit::FilterObjectAttributes attributes0, pkit::FilterData filterData0,
                                      pkit::FilterObjectAttributes attributes1, pkit::FilterData filterData1,
                                      pkit::PairFlags& pairFlags, const void*, uint32_t)
{
    if (filterData0.word2 & kCollisionsDisabled)
        return pkit::FilterFlag::eSUPPRESS;
    // While there is no manager, the layer and collider tests are skipped and such pairs go on to
    // the flags below.
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        if (manager->GetIgnoreLayerCollision(int(filterData0.word0 & 0xFF), int(filterData1.word0 & 0xFF)) ||
            manager->GetIgnoreCollision(filterData0, filterData1))
            return pkit::FilterFlag::eSUPPRESS;
    }
    if (filterData1.word2 & kCollisionsDisabled)
        return pkit::FilterFlag::eSUPPRESS;

    // The low byte of word 0 is the layer and the rest are pair flags the shape asks for: 0x0405
    // means layer 5 and flag 0x4. Joining both words lets either shape request a flag for the
    // pair.
    uint32_t flags = (filterData0.word0 | filterData1.word0) >> 8;
    if ((attributes0 | attributes1) & pkit::FilterObjectFlag::eTRIGGER)
        flags |= pkit::PairFlag::eNOTIFY_TOUCH_FOUND | pkit::PairFlag::eNOTIFY_TOUCH_LOST;
    else
        flags |= pkit::PairFlag::eSOLVE_CONTACT | pkit::PairFlag::eDETECT_DISCRETE_CONTACT;
    const uint32_t w0 = filterData0.word2, w1 = filterData1.word2;
    // Continuous detection depends on both sides. Word 2 values 0x6 (dynamic, continuous) and 0x1
    // (static) qualify, but 0x6 against 0x2 (dynamic) does not, since that needs
    // kContinuousDynamic on one of them.
    const bool continuous = ((w0 & kContinuous) && (w1 & kStaticBody)) || ((w1 & kContinuous) && (w0 & kStaticBody)) ||
                            ((w0 & kContinuousDynamic) && (w1 & kDynamicBody)) ||
                            ((w1 & kContinuousDynamic) && (w0 & kDynamicBody));
    if (continuous)
        flags |= pkit::PairFlag::eSOLVE_CONTACT | pkit::PairFlag::eDETECT_CCD_CONTACT;
    pairFlags = pkit::PairFlags(flags);
    return pkit::FilterFlag::eKEEP;
}

void CreatePhysicsScene(bool adaptiveForce)
{
    pkit::Physics* physics = GetDynamicsPhysics();
    if (!physics)
        return;
    pkit::SceneDesc desc(physics->getTolerancesScale());
    desc.gravity = pkit::Vec3(kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z);
    desc.filterShader = &PhysicsFilterShader;
    desc.cpuDispatcher = &GetPhysicsJobDispatcher();
    // Continuous detection has to be enabled for the scene too; without it the per-pair flag set
    // by the filter has no effect.
    desc.flags = pkit::SceneFlag::eENABLE_CCD | (adaptiveForce ? pkit::SceneFlag::eADAPTIVE_FORCE : 0u);
    pkit::Scene* scene = physics->createScene(desc);
    SetDynamicsScene(scene);
    // A controller manager is tied to one scene, so an existing one is rebuilt for the new scene.
    if (GetControllerManager())
        RecreateControllerManager(scene);
    if (scene)
        scene->setGravity(desc.gravity);
}

void ReleasePhysicsScene()
{
    if (pkit::Scene* scene = GetDynamicsScene())
        scene->release();
    // Clearing the pointer lets the null checks on GetDynamicsScene find no scene instead of a
    // released one.
    SetDynamicsScene(nullptr);
}
