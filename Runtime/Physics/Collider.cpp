/*
 * Ties a collider component to one shape in the physics kit. The shape sits either on the actor of
 * the nearest usable Rigidbody, looked for on the GameObject and then up its parents, or on a
 * static actor made for this collider alone. The actor's userData tells the two cases apart
 * throughout: it holds the Rigidbody, or null for the static actor. FinalizeCreate picks the actor
 * and CreateShape fills in flags and filter words; later changes to transform, layer, messages or
 * settings either patch that shape in place or have it built anew. Settings are stored in fields
 * first, so with a null m_Shape they simply wait for the next shape.
 */
#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Collider, Component)

namespace
{
constexpr uint32_t kStaticActorKind = 0x1, kDynamicActorKind = 0x2, kCollisionsDisabledBit = 0x10;

const char* const kActorFailed = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

/// A shape's local pose from a rigid matrix: its rotation part and its translation.
pkit::Transform PoseFromMatrix(const Matrix4x4f& m)
{
    return pkit::Transform(ToKit(m.GetPosition()), ToKit(RotationMatrixToQuaternion(m)));
}

// The collider's address travels in two 32-bit filter words, so code that sees only filter data
// can tell which collider it belongs to. For example 0x00007F12A0B0C0D0 splits into low 0xA0B0C0D0
// and high 0x00007F12.
uint32_t AddressLow(const Collider* c)
{
    return uint32_t(reinterpret_cast<uintptr_t>(c) & 0xFFFFFFFFu);
}
uint32_t AddressHigh(const Collider* c)
{
    // Widening to 64 bits comes before the shift, because shifting a 32-bit uintptr_t by 32 would
    // be undefined; on such a platform the result is 0.
    return uint32_t(uint64_t(reinterpret_cast<uintptr_t>(c)) >> 32);
}
} // namespace

// The first match wins: a mask of 0x3 asks for stay reports, 0x2 alone for enter and exit, and a
// mask with neither bit for no reports.
uint32_t ColliderReportRequest(uint32_t messageMask)
{
    if (messageMask & 0x1)
        return Collider::kReportStay;
    if (messageMask & 0x2)
        return Collider::kReportEnterExit;
    return 0;
}

// Derives the flags from the current ones, so it serves both a new shape and a later trigger
// change. A shape comes out as a trigger or as a possible simulation shape, never both, and stays
// visible to scene queries either way.
pkit::ShapeFlags ColliderShapeFlags(pkit::ShapeFlags flags, bool trigger, pkit::GeometryType type,
                                    const pkit::RigidActor& actor)
{
    using pkit::ShapeFlag;
    if (trigger)
        return pkit::ShapeFlags((flags & ~0x7) | ShapeFlag::eSCENE_QUERY_SHAPE | ShapeFlag::eTRIGGER_SHAPE);
    // A triangle mesh or height field on a dynamic, non-kinematic actor loses the simulation flag
    // but can still be found by queries. The answer depends on the actor's kinematic state at the
    // time of the call.
    const bool meshOnMovingBody = actor.isDynamic() && !actor.isKinematic() &&
                                  (type == pkit::GeometryType::eTRIANGLEMESH || type == pkit::GeometryType::eHEIGHTFIELD);
    flags = meshOnMovingBody ? pkit::ShapeFlags(flags & ~ShapeFlag::eSIMULATION_SHAPE)
                             : pkit::ShapeFlags(flags | ShapeFlag::eSIMULATION_SHAPE);
    return pkit::ShapeFlags((flags | ShapeFlag::eSCENE_QUERY_SHAPE) & ~ShapeFlag::eTRIGGER_SHAPE);
}

// Accepts a component or a GameObject. Null, any other object, or an object without a Transform
// gives an empty string, so callers can append the result to a message unchecked.
EngineString GetHierarchyPathDescription(const Object* object)
{
    const auto* component = dynamic_cast<const Component*>(object);
    const GameObject* gameObject = component ? component->GetGameObjectPtr() : dynamic_cast<const GameObject*>(object);
    if (!gameObject || !gameObject->GetTransformPtr())
        return EngineString();
    const EngineString path = gameObject->GetTransformPtr()->GetPathFromAncestor(nullptr);
    if (path.empty())
        return EngineString();
    return EngineString("Scene hierarchy path \"") + path + "\"";
}

Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    // A zero offset is not above the rest offset and the kit would refuse every shape.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_ContactOffset = manager ? manager->GetDefaultContactOffset() : PhysicsManager::kDefaultContactOffset;
}

Rigidbody* Collider::GetRigidbody() const
{
    // A shape on its own static actor also answers null here, since that actor's userData is null.
    if (!m_Shape || !m_Shape->getActor())
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// The collider's own GameObject is tried first, then each ancestor from the parent upwards, so the
// nearest usable body wins. A body that is inactive or equals ignoreRigidbody is passed over and
// the search goes on above it.
Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* ignoreRigidbody) const
{
    auto usable = [ignoreRigidbody](const GameObject& gameObject) -> Rigidbody* {
        auto* body = static_cast<Rigidbody*>(gameObject.FindComponentOfExactClass(ClassID(Rigidbody)));
        return body && gameObject.IsActive() && body != ignoreRigidbody ? body : nullptr;
    };
    if (!IsAttached())
        return nullptr;
    if (Rigidbody* own = usable(GetGameObject()))
        return own;
    for (Transform* t = GetGameObject().GetTransform().GetParent(); t; t = t->GetParent())
        if (t->GetGameObjectPtr())
            if (Rigidbody* found = usable(t->GetGameObject()))
                return found;
    return nullptr;
}

// Leaves m_Shape null when the kit refuses the shape; callers must test it afterwards. The actor's
// userData must already be set, as it decides whose messages count.
void Collider::CreateShape(const pkit::Geometry& geometry, pkit::RigidActor& actor, int collisionDetectionMode,
                           bool collisionsDisabled)
{
    pkit::Material* material = GetDefaultPhysicsMaterial(); // no PhysicMaterial resolves in this engine
    m_Shape = actor.createShape(geometry, *material, 11);
    if (!m_Shape)
        return;
    m_Shape->userData = this;
    // The kit's initial flags are read here and the adjusted set is written back only after both
    // filter words are in place.
    const pkit::ShapeFlags flags = ColliderShapeFlags(m_Shape->getFlags(), m_IsTrigger, geometry.getType(), actor);

    // Messages handled by the body's GameObject are merged in, so a collider on a child still
    // requests reports that only the body's object listens for.
    uint32_t mask = GetGameObject().GetSupportedMessages();
    if (actor.userData)
        mask |= static_cast<Rigidbody*>(actor.userData)->GetGameObject().GetSupportedMessages();
    // The low byte of word0 is the layer and the bits above it are the report request. Later
    // updates rely on this split to replace one part and keep the other.
    const uint32_t word0 = GetGameObject().GetLayer() | ColliderReportRequest(mask);
    const uint32_t continuous = collisionDetectionMode == 1 ? 4u : collisionDetectionMode == 2 ? 12u : 0u;
    const uint32_t kind = actor.isDynamic() ? kDynamicActorKind : kStaticActorKind;
    // For example, detection mode 2 on a dynamic actor with collisions disabled gives 12 | 2 | 16
    // = 30; a plain static collider gives 1.
    const uint32_t word2 = continuous | kind | (collisionsDisabled ? kCollisionsDisabledBit : 0u);
    m_Shape->setSimulationFilterData(pkit::FilterData(word0, AddressLow(this), word2, AddressHigh(this)));
    m_Shape->setQueryFilterData(pkit::FilterData(word0, AddressLow(this), 0, AddressHigh(this)));
    m_Shape->setFlags(flags);
    m_Shape->setRestOffset(0);
    m_Shape->setContactOffset(m_ContactOffset);
    SetCollisionsDisabled(collisionsDisabled);
}

// Attaches to a Rigidbody if one is found, otherwise builds a static actor. Any failure logs an
// error and leaves the collider without a shape.
void Collider::FinalizeCreate(const pkit::Geometry& geometry, Rigidbody* ignoreRigidbody)
{
    if (Rigidbody* body = FindNewAttachedRigidbody(ignoreRigidbody))
    {
        // The body's actor has to exist before a shape can be made on it, and the body may not
        // have created one yet.
        body->CreateActor(true);
        pkit::RigidDynamic* actor = body->GetActor();
        if (!actor)
        {
            ErrorStringObject(kActorFailed, this);
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        actor->setRigidBodyFlag(pkit::RigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        CreateShape(geometry, *actor, mode, !body->GetDetectCollisions());
        if (!m_Shape)
        {
            ErrorStringObject(kActorFailed, this);
            return;
        }
        Matrix4x4f local;
        if (ComputeShapeLocalPose(body->GetGameObject().GetTransform(), local))
            m_Shape->setLocalPose(PoseFromMatrix(local));
        // A centre of mass set by a script is recomputed too: the shapes have changed.
        if (body->IsInertiaTensorAutomatic() && (m_Shape->getFlags() & pkit::ShapeFlag::eSIMULATION_SHAPE) &&
            !actor->isKinematic())
            pkit::RigidBodyExt::setMassAndUpdateInertia(*actor, actor->getMass());
        return;
    }
    pkit::Physics* physics = GetDynamicsPhysics();
    pkit::RigidStatic* actor = physics ? physics->createRigidStatic(pkit::Transform()) : nullptr;
    if (!actor)
    {
        ErrorStringObject(kActorFailed, this);
        return;
    }
    // Null userData marks the actor as belonging to this collider; GetRigidbody, Cleanup and the
    // pose updates all test it.
    actor->userData = nullptr;
    CreateShape(geometry, *actor, 0, false);
    if (!m_Shape)
    {
        // Nothing else refers to the new static actor yet, so it must be released here or it would
        // leak.
        actor->release();
        ErrorStringObject(kActorFailed, this);
        return;
    }
    // The pose is set before the actor joins the scene, so the scene does not first take it in at
    // the default pose it was created with.
    UpdateStaticActorPose();
    if (pkit::Scene* scene = GetDynamicsScene())
        scene->addActor(*actor);
    SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
}

void Collider::GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    out.SetTranslationRotation(position, rotation);
}

// Multiplies the body's inverse pose by the shape's world pose, both without scale. With an
// unrotated body at x = 10 and the collider at x = 12, the local x is 2. Returns false after
// logging if a checked element is not finite, and out must not be used then.
bool Collider::ComputeShapeLocalPose(const Transform& bodyTransform, Matrix4x4f& out) const
{
    Matrix4x4f world;
    GetShapeWorldMatrix(GetGameObject().GetTransform(), world);
    out = bodyTransform.GetWorldToLocalMatrixNoScale();
    out *= world;
    static const int kChecked[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int i : kChecked)
        if (!std::isfinite(out[i]))
        {
            ErrorStringObject((EngineString("Infinity or NaN floating point numbers appear when calculating the "
                                            "transform matrix for a Collider. ") +
                               GetHierarchyPathDescription(this))
                                  .c_str(),
                              this);
            return false;
        }
    return true;
}

void Collider::SetStaticActorPose(const Vector3f& position, const Quaternionf& rotation)
{
    // A shape on a Rigidbody is skipped: moving its actor would move the whole body.
    if (!m_Shape || !m_Shape->getActor() || m_Shape->getActor()->userData)
        return;
    m_Shape->getActor()->setGlobalPose(pkit::Transform(ToKit(position), ToKit(rotation)));
}

void Collider::UpdateStaticActorPose()
{
    Vector3f position;
    Quaternionf rotation;
    GetGameObject().GetTransform().GetPositionAndRotation(position, rotation);
    SetStaticActorPose(position, rotation);
}

void Collider::Cleanup()
{
    if (!m_Shape)
        return;
    // The two kinds of ownership end differently. A Rigidbody's actor may carry other shapes and
    // only loses this one, while the collider's own static actor is released together with its
    // shape.
    pkit::RigidActor* actor = m_Shape->getActor();
    if (actor->userData)
        actor->detachShape(*m_Shape);
    else
        actor->release();
    m_Shape = nullptr;
}

void Collider::ReCreate()
{
    // A collider without a shape stays without one; CreateIfNeeded is the call that makes a first
    // shape.
    if (!m_Shape)
        return;
    Cleanup();
    Create(nullptr);
}

bool Collider::TakesPart() const
{
    // A damaged file can leave a GameObject without its Transform: nothing to place a shape by.
    return IsAttached() && GetGameObject().GetTransformPtr() && GetGameObject().IsActive() && m_Enabled;
}

void Collider::CreateIfNeeded()
{
    if (!m_Shape && TakesPart())
        Create(nullptr);
}

void Collider::CreateIgnoring(Rigidbody* body)
{
    if (TakesPart())
        Create(body);
}

void Collider::TransformChanged(int changeMask)
{
    // Reparenting rebuilds the shape only when the nearest usable body has changed; a move between
    // parents under the same body keeps it.
    if ((changeMask & kParentChanged) && m_Shape && GetRigidbody() != FindNewAttachedRigidbody(nullptr))
        ReCreate();
}

// Brings the shape in line with a moved or scaled Transform. The scale is handled first, then the
// pose, then the body's mass if the change can affect it.
void Collider::ApplyTransformChange(int changeMask, bool massOnCentreMove)
{
    if (!m_Shape)
        return;
    if (changeMask & kScaleChanged)
        ScaleChanged();
    Rigidbody* body = GetRigidbody();
    if (!body)
    {
        // A static collider has no mass to update, so moving its actor is all that remains.
        UpdateStaticActorPose();
        return;
    }
    Matrix4x4f local;
    if (ComputeShapeLocalPose(body->GetGameObject().GetTransform(), local))
    {
        m_Shape->setLocalPose(PoseFromMatrix(local));
        if (!body->GetActor()->isKinematic() && body->IsInScene())
            body->GetActor()->wakeUp();
    }
    const bool centreMoved = massOnCentreMove && (uint32_t(changeMask) & 0x80000000u) != 0;
    // A collider on the body's own GameObject moves along with the body, so a plain move leaves
    // the mass distribution alone. One on a child object has shifted relative to the body and
    // needs it recomputed.
    if ((changeMask & kScaleChanged) || centreMoved || &body->GetGameObject() != &GetGameObject())
        UpdateRigidbodyMass();
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// The shape must exist; callers check m_Shape first.
pkit::Transform Collider::ShapeWorldPose() const
{
    return m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
}

AABB Collider::GetBounds() const
{
    // Without a shape the bounds shrink to a zero-size box at the Transform's position.
    if (!m_Shape)
        return AABB(GetGameObject().GetTransform().GetPosition(), Vector3f(0, 0, 0));
    const pkit::Bounds3 b = pkit::GeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), ShapeWorldPose(), 1.0f);
    const Vector3f lo = FromKit(b.minimum), hi = FromKit(b.maximum);
    // AABB takes a centre and half sizes: corners at 1 and 5 on an axis give centre 3 and extent
    // 2.
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const
{
    if (!m_Shape)
        return false;
    // An infinite distance is replaced by the largest finite float before it reaches the kit.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = std::numeric_limits<float>::max();
    pkit::RaycastHit kitHit;
    const uint16_t flags = pkit::HitFlag::ePOSITION | pkit::HitFlag::eDISTANCE | pkit::HitFlag::eNORMAL | pkit::HitFlag::eUV;
    const uint32_t count = pkit::GeometryQuery::raycast(ToKit(ray.origin), ToKit(ray.direction), m_Shape->getGeometry().any(),
                                                        ShapeWorldPose(), maxDistance, flags, 1, &kitHit, false);
    // A hit at distance 0 counts as a miss, and so does a NaN distance, because the comparison is
    // negated. The caller's hit is left untouched on a miss.
    if (count == 0 || !(kitHit.distance > 0))
        return false;
    hit.point = FromKit(kitHit.position);
    hit.normal = FromKit(kitHit.normal);
    hit.faceIndex = kitHit.faceIndex;
    hit.distance = kitHit.distance;
    hit.barycentricU = kitHit.u;
    hit.barycentricV = kitHit.v;
    hit.collider = const_cast<Collider*>(this);
    return true;
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (!m_Shape)
        return;
    // Flags are recomputed from the live shape and actor, so turning the trigger off also
    // reapplies the rule for meshes on moving bodies. The mass update follows because the set of
    // simulated shapes may have changed.
    m_Shape->setFlags(ColliderShapeFlags(m_Shape->getFlags(), trigger, m_Shape->getGeometryType(), *m_Shape->getActor()));
    UpdateRigidbodyMass();
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    m_Material = material;
    if (!m_Shape)
        return;
    pkit::Material* kitMaterial = GetDefaultPhysicsMaterial();
    m_Shape->setMaterials(&kitMaterial, 1);
}

// Rewrites the report request after the set of handled messages changes, keeping the layer in the
// low byte. Shapes on a Rigidbody stop before that: their request also includes the messages of
// the body's object, which this mask alone does not carry.
void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Shape && (mask & 0x200))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RearmTriggerStayForCollider(*this);
    if (!m_Shape || m_Shape->getActor()->userData)
        return;
    pkit::FilterData data = m_Shape->getSimulationFilterData();
    data.word0 = (data.word0 & 0xFF) | ColliderReportRequest(mask);
    m_Shape->setSimulationFilterData(data);
}

void Collider::UpdateLayerFilterData()
{
    if (!m_Shape)
        return;
    pkit::FilterData sim = m_Shape->getSimulationFilterData();
    pkit::FilterData query = m_Shape->getQueryFilterData();
    // Only the low byte is replaced: moving from layer 5 to layer 9 turns 0x...05 into 0x...09 and
    // keeps the report bits. The same word goes to the simulation and query filters, so both agree
    // on the layer.
    const uint32_t word0 = (sim.word0 & ~0xFFu) | GetGameObject().GetLayer();
    sim.word0 = query.word0 = word0;
    sim.word1 = query.word1 = AddressLow(this);
    sim.word3 = query.word3 = AddressHigh(this);
    m_Shape->setSimulationFilterData(sim);
    m_Shape->setQueryFilterData(query);
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    if (!m_Shape)
        return;
    pkit::FilterData data = m_Shape->getSimulationFilterData();
    // Touches a single bit, leaving the actor kind and continuous detection bits of word2 as they
    // were.
    data.word2 = disabled ? (data.word2 | kCollisionsDisabledBit) : (data.word2 & ~kCollisionsDisabledBit);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    // Trigger pairs are removed while the shape still exists, before Cleanup drops it.
    if (!enabled)
        RemoveTriggerPairs();
    Cleanup();
    // Does nothing when disabling, since TakesPart reads the m_Enabled value just stored.
    CreateIfNeeded();
}

void Collider::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (TakesPart())
    {
        // A shape that survived from before the load is brought up to date from the loaded fields
        // instead of being rebuilt.
        if (m_Shape)
        {
            if (SupportsMaterial())
                SetMaterial(m_Material);
            SetIsTrigger(m_IsTrigger);
        }
        CreateIfNeeded();
        UpdateRigidbodyMass();
    }
    else
        Cleanup();
}

void Collider::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    RemoveTriggerPairs();
    Cleanup();
    // Ignoring is recorded on both colliders, so this one must be taken out of every partner's
    // list or they would keep a dangling pointer to it.
    for (Collider* other : m_IgnoredColliders)
    {
        auto& list = other->m_IgnoredColliders;
        // The lists are kept sorted by pointer, which both this lookup and the binary search in
        // IsIgnoring depend on; code that inserts must keep that order.
        auto it = std::lower_bound(list.begin(), list.end(), this);
        if (it != list.end() && *it == this)
            list.erase(it);
    }
    m_IgnoredColliders.clear();
}

void Collider::RemoveTriggerPairs()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveTriggerPairsOfCollider(*this);
}

bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(other));
}

namespace
{
// The message carries the change mask as an int, which is handed on to the virtual
// TransformChanged so derived colliders can add their own response.
void ColliderTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetData<int>());
}
void ColliderLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->UpdateLayerFilterData();
}
void ColliderForceRecreate(Object* receiver, int, MessageData&)
{
    auto* collider = static_cast<Collider*>(receiver);
    if (collider->TakesPart())
        collider->Create(nullptr);
}
} // namespace

void InitializeClass_Collider()
{
    RegisterMessageHandler(ClassID(Collider), kTransformChanged, ColliderTransformChanged, 100000);
    RegisterMessageHandler(ClassID(Collider), kLayersChanged, ColliderLayersChanged, 0);
    RegisterMessageHandler(ClassID(Collider), kForceRecreateCollider, ColliderForceRecreate, 0);
}

void CleanupClass_Collider() {}
