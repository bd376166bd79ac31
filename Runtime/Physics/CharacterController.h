#pragma once
// CharacterController: a collider that moves its GameObject as an upright capsule by explicit
// displacement instead of simulation, through one kit controller made by the scene's
// controller manager. The kit controller's actor and shape stand in for the shape other
// colliders own. What a move meets is sent to scripts as "OnControllerColliderHit". Main
// thread only.
#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/Controllers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialize/MathTransfers.h"

struct AnimatorMoveBuiltinData;

/// What one move met, kept until the move's hits are sent.
struct ControllerHitRecord
{
    Collider* collider = nullptr;
    Vector3f point{0, 0, 0};
    Vector3f normal{0, 0, 0};
    Vector3f motionDirection{0, 0, 0};
    float motionLength = 0;
};

/// The controller's filter for its own sweeps: its own shape and those of its GameObject or
/// below are never met, nor shapes on layers its layer ignores or pairs set to be ignored.
class ControllerContactFilter : public pkit::QueryFilterCallback
{
public:
    pkit::QueryHitType::Enum preFilter(const pkit::FilterData& filterData, const pkit::Shape* shape,
                                       const pkit::RigidActor* actor, uint16_t& hitFlags) override;
    pkit::QueryHitType::Enum postFilter(const pkit::FilterData&, const pkit::QueryHit&) override
    {
        return pkit::QueryHitType::eBLOCK;
    }
    pkit::Shape* m_OwnShape = nullptr;
};

class CharacterController : public Collider
{
    ORVEX_DECLARE_OBJECT_CLASS(CharacterController, Collider)

    /// Collision flags of a move.
    enum CollisionFlags : int
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4,
    };

    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    void Reset() override;
    void ResetFromContext() override;
    void AwakeAfterLoad(int awakeMode) override;
    AABB GetBounds() const override;
    void SetIsTrigger(bool trigger) override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int changeMask) override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// Moves by the motion; answers the collision flags (0 without a kit controller).
    int Move(const Vector3f& motion);
    /// Root motion from the animator.
    void ApplyRootMotion(AnimatorMoveBuiltinData& motion);

    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    int GetLastCollisionFlags() const { return m_LastCollisionFlags; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    pkit::Controller* GetKitController() const { return m_Controller; }
    /// The manager is releasing the kit controller with itself: drop every pointer into it.
    void ForgetController();

    void SetRadius(float radius);
    void SetHeight(float height);
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetVerticalSpeed(float speed) { m_VerticalSpeed = speed; }

    /// The kit's radius and height (between the caps) for the Transform's world scale.
    void ScaledSize(float& radius, float& height) const;
    /// max(0, cos(degrees)): the kit's slope limit.
    static float KitSlopeLimit(float degrees);

private:
    void ReleaseController();
    Vector3f WorldCenter() const;

    pkit::Controller* m_Controller = nullptr;
    ControllerContactFilter m_ContactFilter;
    float m_MinMoveDistance = 0.001f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45;
    float m_StepOffset = 0.3f;
    float m_Height = 2;
    float m_Radius = 0.3f;
    Vector3f m_Center{0, 0, 0};
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0;
    Vector3f m_Velocity{0, 0, 0};
    int32_t m_LastCollisionFlags = 0;
    double m_LastMoveTime = 0;
};

template <class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 0x800);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 0x800);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 0x800);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center", 0x200000);
    // The first layouts allowed steeper slopes than the kit walks.
    if (transfer.IsVersionAtMost(1) && m_SlopeLimit > 45)
        m_SlopeLimit = 45;
}

void RegisterClass_CharacterController();
void InitializeClass_CharacterController();
