/*
 * Moves a capsule character through the physics scene and keeps the kit's controller and the
 * GameObject's Transform in step. Waking on an active GameObject builds the controller from the
 * scaled settings; a move runs it against the scene, hands the recorded hits to message receivers,
 * then writes the result to the Transform. Root motion adds gravity and goes through the same
 * move, while outside Transform changes flow the other way into the controller. One hit report and
 * one filter callback serve all controllers, so moves must not overlap. Without a controller,
 * moving and resizing do nothing to the kit.
 */
#include "Runtime/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/AnimatorMoveBuiltin.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(CharacterController, Collider)
ORVEX_IMPLEMENT_SERIALIZE_WITH(CharacterController)

namespace
{
// Floor for the capsule's radius and height, so a zero scale doesn't hand the kit a zero size.
constexpr float kMinControllerSize = 1e-5f;

/// The moving controller's hits of one move; a move runs at a time, on the main thread.
class ControllerHitReport : public pkit::UserControllerHitReport
{
public:
    // A hit without a shape is still recorded, with a null collider.
    void onShapeHit(const pkit::ControllerShapeHit& hit) override
    {
        Record(hit, hit.shape ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    // The other controller's user data is the CharacterController set in Create, itself a
    // Collider.
    void onControllerHit(const pkit::ControllersHit& hit) override
    {
        Record(hit, hit.other ? static_cast<Collider*>(hit.other->getUserData()) : nullptr);
    }
    void onObstacleHit(const pkit::ControllerObstacleHit&) override {}

    // Move empties this before the kit call and swaps it out afterwards, so it holds the hits of
    // one move.
    std::vector<ControllerHitRecord> m_Hits;

private:
    void Record(const pkit::ControllerHit& hit, Collider* collider)
    {
        auto* moving = static_cast<CharacterController*>(hit.controller->getUserData());
        // Hits are dropped early when no one on the GameObject listens, which spares building
        // records and sending messages.
        if (!moving || !moving->IsAttached() || !moving->GetGameObject().HasMessageReceiver(kControllerColliderHit))
            return;
        ControllerHitRecord record;
        record.collider = collider;
        // The kit keeps world positions in double precision; the record narrows them to float.
        record.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        record.normal = FromKit(hit.worldNormal);
        record.motionDirection = FromKit(hit.dir);
        record.motionLength = hit.length;
        m_Hits.push_back(record);
    }
};

// Decides whether two controllers collide: true lets them. Both the layer matrix and the ignore
// settings on the shapes have to agree.
class ControllerFilterCallback : public pkit::ControllerFilterCallback
{
public:
    bool filter(const pkit::Controller& a, const pkit::Controller& b) override
    {
        const auto* ca = static_cast<const CharacterController*>(a.getUserData());
        const auto* cb = static_cast<const CharacterController*>(b.getUserData());
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        // With nothing to judge by, the pair keeps colliding.
        if (!ca || !cb || !manager || !ca->IsAttached() || !cb->IsAttached())
            return true;
        const int la = ca->GetGameObject().GetLayer(), lb = cb->GetGameObject().GetLayer();
        const std::vector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
        // The row is a's layer and the bit b's: layers 3 and 5 test matrix[3] against 1 << 5 = 32.
        // A layer beyond the matrix does not collide, and the mask keeps the shift below 32, past
        // which it would be undefined.
        if (size_t(la) >= matrix.size() || (matrix[size_t(la)] & (1u << (lb & 31))) == 0)
            return false;
        // The low byte of word0 is passed as the layer, and the full filter data decides ignored
        // pairs.
        const pkit::FilterData da = a.getShape()->getQueryFilterData(), db = b.getShape()->getQueryFilterData();
        return !manager->GetIgnoreLayerCollision(int(da.word0 & 0xFF), int(db.word0 & 0xFF)) &&
               !manager->GetIgnoreCollision(da, db);
    }
};

ControllerHitReport g_HitReport;
ControllerFilterCallback g_FilterCallback;

/// Whether the Transform is t or one of t's ancestors.
bool IsSelfOrAncestor(const Transform* t, const Transform& of)
{
    // The walk starts at the Transform itself, so equal Transforms count, and ends at the null
    // parent of the root.
    for (const Transform* at = &of; at; at = at->GetParent())
        if (at == t)
            return true;
    return false;
}
} // namespace

// Called by the kit for each candidate shape during a move: eNONE lets the character pass through,
// eBLOCK makes it collide. Exclusions come first, and what none of them matches blocks.
pkit::QueryHitType::Enum ControllerContactFilter::preFilter(const pkit::FilterData& filterData,
                                                            const pkit::Shape* shape, const pkit::RigidActor*,
                                                            uint16_t&)
{
    // The capsule starts every move inside its own shape and would otherwise be stopped by it.
    if (shape == m_OwnShape)
        return pkit::QueryHitType::eNONE;
    if (!shape)
        return pkit::QueryHitType::eBLOCK;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const pkit::FilterData other = shape->getQueryFilterData();
    if (manager && (manager->GetIgnoreLayerCollision(int(filterData.word0 & 0xFF), int(other.word0 & 0xFF)) ||
                    manager->GetIgnoreCollision(filterData, other)))
        return pkit::QueryHitType::eNONE;
    // Its own GameObject's colliders and those below it are part of the character.
    const auto* collider = static_cast<const Collider*>(shape->userData);
    const auto* own = m_OwnShape ? static_cast<const Collider*>(m_OwnShape->userData) : nullptr;
    // Attachment and Transforms are checked before use, since GetGameObject needs an attached
    // collider. The walk goes up from the other collider, so children of the character are skipped
    // but its parents still block.
    if (collider && own && collider->IsAttached() && own->IsAttached() &&
        collider->GetGameObject().GetTransformPtr() && own->GetGameObject().GetTransformPtr() &&
        IsSelfOrAncestor(own->GetGameObject().GetTransformPtr(), *collider->GetGameObject().GetTransformPtr()))
        return pkit::QueryHitType::eNONE;
    return pkit::QueryHitType::eBLOCK;
}

// ---- the class ----------------------------------------------------------------------------------

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

// The kit's controller holds this object as user data and must not outlive it.
CharacterController::~CharacterController()
{
    ReleaseController();
}

// Sets the fields alone; a live controller keeps its size until ScaleChanged or Create runs.
void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45;
    m_StepOffset = 0.3f;
    m_Height = 2;
    m_Radius = 0.3f;
    m_Center = Vector3f(0, 0, 0);
}

void CharacterController::ResetFromContext()
{
    AABB bounds;
    if (IsAttached() && GetRendererWorldAABB(GetGameObject(), bounds))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2 * (c.y + e.y));
        return;
    }
    // Used when there are no renderer bounds. The radius differs from Reset's 0.3, and the setters
    // pass both values on to a live controller.
    SetRadius(0.5f);
    SetHeight(2);
}

// The kit wants the cosine of the steepest walkable angle: 45 degrees gives 0.707 and 90 gives 0.
// Steeper angles have a negative cosine, which is held at 0.
float CharacterController::KitSlopeLimit(float degrees)
{
    return std::max(0.0f, std::cos(degrees / 360.0f * 2.0f * 3.1415927f));
}

// Turns the authored size into the kit's, whose height runs between the centres of the two end
// spheres. Radius 0.3 and height 2 at scale (2, 1, 1) give r = 0.6 and 2 - 1.2 = 0.8. The larger
// of the x and z scales wins, as a capsule is round, and absolute values take care of mirrored
// scales.
void CharacterController::ScaledSize(float& radius, float& height) const
{
    const Vector3f s = IsAttached() && GetGameObject().GetTransformPtr()
                           ? GetGameObject().GetTransform().GetWorldScaleLossy()
                           : Vector3f(1, 1, 1);
    const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    // The outer floor handles capsules wider than tall: height 1 with r 0.6 would be -0.2 and
    // becomes the minimum, nearly a sphere.
    height = std::max(std::max(std::fabs(m_Height * s.y), kMinControllerSize) - 2 * r, kMinControllerSize);
    radius = std::max(r, kMinControllerSize);
}

Vector3f CharacterController::WorldCenter() const
{
    // The centre is in local space, so the Transform's position, rotation and scale all act on it.
    // Needs an attached object with a Transform.
    return GetGameObject().GetTransform().TransformPoint(m_Center);
}

void CharacterController::ReleaseController()
{
    if (m_Controller)
        m_Controller->release();
    ForgetController();
}

// Drops the pointers without releasing anything. The filter's copy has to go too, or it would keep
// comparing against a shape that no longer exists.
void CharacterController::ForgetController()
{
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_ContactFilter.m_OwnShape = nullptr;
}

// Builds the controller from the current settings in place of any earlier one; the Rigidbody is
// not used. If the kit finds the settings invalid, it reports which one is at fault and leaves no
// controller.
void CharacterController::Create(Rigidbody*)
{
    float radius = 0, height = 0;
    ScaledSize(radius, height);
    pkit::CapsuleControllerDesc desc;
    const Vector3f centre = WorldCenter();
    desc.position = pkit::ExtendedVec3(centre.x, centre.y, centre.z);
    desc.upDirection = pkit::Vec3(0, 1, 0);
    desc.slopeLimit = KitSlopeLimit(m_SlopeLimit);
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.radius = radius;
    desc.height = height;
    desc.climbingMode = pkit::CapsuleClimbingMode::eCONSTRAINED;
    desc.material = GetDefaultPhysicsMaterial();
    desc.reportCallback = &g_HitReport;
    // Lets the hit report and the filter callback find this component from the kit's controller.
    desc.userData = this;

    // The old controller goes even if no new one can be made.
    ReleaseController();
    pkit::ControllerManager* manager = GetControllerManager();
    if (desc.isValid() && manager)
    {
        m_Controller = manager->createController(desc);
        if (!m_Controller)
            return;
        pkit::Shape* shape = nullptr;
        m_Controller->getActor()->getShapes(&shape, 1);
        m_Shape = shape;
        // Shape hits and the contact filter reach the collider through the shape, so the user data
        // is set on it as well as on the controller.
        m_Shape->userData = this;
        UpdateLayerFilterData();
        SetCollisionsDisabled(!m_DetectCollisions);
        // From here on the contact filter can recognise the character's own shape and its child
        // colliders.
        m_ContactFilter.m_OwnShape = m_Shape;
        return;
    }
    if (!desc.isValid())
    {
        bool fired = false;
        if (m_SlopeLimit > 90)
        {
            ErrorStringObject("Slope Limit must be smaller than 90 degrees.", this);
            fired = true;
        }
        if (m_SlopeLimit < 0)
        {
            WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", this);
            m_SlopeLimit = 0;
            fired = true;
        }
        if (m_SkinWidth <= 0)
        {
            ErrorStringObject("Skin Width must be positive.", this);
            fired = true;
        }
        if (m_StepOffset <= 0)
        {
            ErrorStringObject("Step Offset must be positive.", this);
            fired = true;
        }
        // Both sizes are scaled, and their sum is the capsule's full height: 1.4 + 2 x 0.3 = 2 for
        // the defaults at scale 1.
        if (m_StepOffset > height + 2 * radius)
        {
            ErrorStringObject(
                FormatString("Step Offset must be less or equal to %g + %g * 2", double(height), double(radius)).c_str(),
                this);
            return;
        }
        if (!fired)
            ErrorStringObject("Uncaught error", this);
    }
}

// Returns the kit's collision flags, or 0 without a controller. Velocity, vertical speed and the
// Transform are updated after the messages, so receivers still see the values from before the
// move.
int CharacterController::Move(const Vector3f& motion)
{
    if (!m_Controller)
        return 0;
    const pkit::ExtendedVec3 before = m_Controller->getPosition();
    m_Controller->invalidateCache();

    // A local copy, because the filters keep its address and it must live until the kit's move
    // returns.
    const pkit::FilterData filterData = m_Shape->getQueryFilterData();
    pkit::ControllerFilters filters(&filterData, &m_ContactFilter, &g_FilterCallback);
    // Without ePREFILTER the kit would not call the contact filter, and the character would meet
    // its own shape.
    filters.mFilterFlags = pkit::QueryFlag::eSTATIC | pkit::QueryFlag::eDYNAMIC | pkit::QueryFlag::ePREFILTER;

    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const double now = manager ? manager->GetSimulatedTime() : 0;
    // Time since the last move, in simulated time: 1.02 after 1.00 gives 0.02. The first move
    // passes 0, as does a second one within the same step.
    const float elapsed = m_LastMoveTime > 0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;

    g_HitReport.m_Hits.clear();
    const int flags = m_Controller->move(ToKit(motion), m_MinMoveDistance, elapsed, filters);

    // Receivers may destroy things, but not immediately; they may end this controller.
    std::vector<ControllerHitRecord> hits;
    // Taken out of the shared report first, since a receiver may move another controller, which
    // clears and refills it.
    hits.swap(g_HitReport.m_Hits);
    if (!hits.empty())
    {
        // The earlier state is kept and put back, so a move made inside another message doesn't
        // lift the outer ban.
        const bool forbidden = IsDestroyImmediateForbidden();
        SetDestroyImmediateForbidden(true);
        const int self = GetInstanceID();
        for (const ControllerHitRecord& hit : hits)
        {
            MessageData data;
            data.SetScriptingObjectData(ConvertControllerHitToScripting(*this, hit));
            SendMessageToGameObject(kControllerColliderHit, data);
            // The ID is looked up before any member is read, because a receiver may have ended
            // this object; the order of the two tests matters.
            if (Object::IDToPointer(self) != this || !m_Controller)
            {
                SetDestroyImmediateForbidden(forbidden);
                return flags;
            }
        }
        SetDestroyImmediateForbidden(forbidden);
    }

    m_LastCollisionFlags = flags;
    // Landing ends the fall, so -3 becomes 0, while an upward speed is kept.
    if ((flags & kCollidedBelow) && m_VerticalSpeed < 0)
        m_VerticalSpeed = 0;
    const pkit::ExtendedVec3 after = m_Controller->getPosition();
    const TimeManager* time = GetTimeManagerPtr();
    const float inverseDelta = SafeInverseDeltaTime(time ? time->GetDeltaTime() : 0);
    // Displacement over the frame's time: 0.1 units in 0.02 seconds is 5 a second. It uses the
    // distance really covered, not the motion asked for.
    m_Velocity = Vector3f(float(after.x - before.x), float(after.y - before.y), float(after.z - before.z)) * inverseDelta;

    Transform& transform = GetGameObject().GetTransform();
    const Vector3f target(float(after.x), float(after.y), float(after.z));
    MessageHandler* handler = GetMessageHandlerPtr();
    if (handler)
        handler->SetMessageCallbackBit(ClassID(CharacterController), kTransformChanged.messageIndex, false);
    // Shifts by the difference between the centres, because the Transform's position need not be
    // the capsule's centre. With centre offset 1, position y 0 and target y 1.5, it rises by 0.5.
    transform.SetPosition(transform.GetPosition() + (target - WorldCenter()));
    if (handler)
        handler->SetMessageCallbackBit(ClassID(CharacterController), kTransformChanged.messageIndex, true);
    return flags;
}

// Takes the animation's step, blends in gravity and moves the character. When disabled it leaves
// handled unset, so the sender can tell that nothing was applied.
void CharacterController::ApplyRootMotion(AnimatorMoveBuiltinData& motion)
{
    if (!m_Enabled)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time ? time->GetDeltaTime() : 0;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_VerticalSpeed += dt * (manager ? manager->GetGravity().y : -9.81f);
    const float w = std::min(std::max(motion.gravityWeight, 0.0f), 1.0f);
    Vector3f move = motion.deltaPosition;
    // Weight 1 uses the fall alone and 0 the animation's y. With dt 0.02, speed -1, weight 0.5 and
    // an animated rise of 0.1, y is -0.01 + 0.05 = 0.04.
    move.y = dt * m_VerticalSpeed * w + motion.deltaPosition.y * (1 - w);
    Move(move);
    GetGameObject().GetTransform().SetRotation(motion.rotation);
    motion.handled = true;
}

void CharacterController::TransformChanged(int changeMask)
{
    if (!m_Controller)
        return;
    if (changeMask & kScaleChanged)
        ScaleChanged();
    if (changeMask & kPositionChanged)
    {
        // The new centre is set directly, without colliding on the way, and the fall starts afresh
        // from there.
        const Vector3f centre = WorldCenter();
        m_Controller->setPosition(pkit::ExtendedVec3(centre.x, centre.y, centre.z));
        m_VerticalSpeed = 0;
    }
}

// Resizes the live controller in place. Its position is left alone, and the field values stay
// unscaled.
void CharacterController::ScaleChanged()
{
    if (!m_Controller)
        return;
    float radius = 0, height = 0;
    ScaledSize(radius, height);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

void CharacterController::Cleanup()
{
    ReleaseController();
}

// The flag ends up false whatever is asked for; true also logs an error.
void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject("A Character Controller cannot be a trigger.", this);
    m_IsTrigger = false;
}

AABB CharacterController::GetBounds() const
{
    if (!m_Controller)
        return Super::GetBounds();
    const float r = m_Controller->getRadius(), h = m_Controller->getHeight();
    // The kit's height excludes the end caps, so half the full height is r + h / 2: 0.3 + 0.7 = 1.
    // The box stays upright because the capsule's up direction is fixed to y.
    return AABB(WorldCenter(), Vector3f(r, r + h * 0.5f, r));
}

void CharacterController::AwakeAfterLoad(int awakeMode)
{
    // Create reads the Transform for centre and scale, so it waits for an attached, active
    // GameObject that has one.
    if (IsAttached() && GetGameObject().IsActive() && GetGameObject().GetTransformPtr())
        Create(nullptr);
    Super::AwakeAfterLoad(awakeMode);
}

namespace
{
void CharacterControllerAnimatorMove(Object* receiver, int, MessageData& data)
{
    // Adapts the message to the method; a message without motion data is ignored.
    if (auto* motion = data.GetData<AnimatorMoveBuiltinData*>())
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*motion);
}
} // namespace

void InitializeClass_CharacterController()
{
    // Registered for this class alone, which is what makes the handler's cast of the receiver
    // valid.
    RegisterMessageHandler(ClassID(CharacterController), kAnimatorMoveBuiltin, CharacterControllerAnimatorMove,
                           kMessageParamAnimatorRootMotion);
}
