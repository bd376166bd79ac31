#pragma once
// What the 2D manager reads and writes of a 2D rigid body and a 2D joint. No concrete body or
// joint class is registered in this engine; a component of the body class ID (50) derives
// from Rigidbody2D, a 2D joint from Joint2D.
#include <cstdint>
#include <limits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ListNode.h"

class b2Body;
class b2Joint;
class Rigidbody2D;

/// The class ID of 2D rigid bodies; they are found by exactly this ID.
inline constexpr ClassIDType kRigidbody2DClassID = 50;

struct Pose2D
{
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf::Identity();
};

/// A body's poses for interpolation, linked into the manager's interpolation list.
struct Rigidbody2DPoseRecord
{
    Rigidbody2D* body = nullptr;
    Pose2D previous, latest, written;
    bool valid = false;
    bool writtenByPhysics = false;
    ListNode<Rigidbody2DPoseRecord> node{this};
};

class Rigidbody2D : public Component
{
public:
    enum Interpolation : int32_t
    {
        kNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    /// Constraint bits.
    static constexpr uint32_t kMoveAlongYOnly = 0x1, kMoveAlongXOnly = 0x2, kFixedRotation = 0x4;

    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    b2Body* GetBody() const { return m_Body; }
    int32_t GetInterpolation() const { return m_Interpolation; }
    uint32_t GetConstraints() const { return m_Constraints; }

    b2Body* m_Body = nullptr;
    int32_t m_Interpolation = kNone;
    Vector2f m_PendingLinearVelocity = Vector2f(0, 0);
    float m_PendingAngularVelocity = 0; ///< radians per second
    bool m_LinearVelocityDirty = false;
    bool m_AngularVelocityDirty = false;
    float m_LinearDamping = 0;
    float m_AngularDamping = 0.05f;
    uint32_t m_Constraints = 0;
    b2Joint* m_ConstraintJoints[2] = {nullptr, nullptr};
    Rigidbody2DPoseRecord m_Pose;
    ListNode<Rigidbody2D> m_DepthNode{this};
};

/// A 2D joint as the fixed step tests it for breaking and re-creates it after a reset.
class Joint2D : public Behaviour
{
public:
    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    virtual void CreateJoint() = 0;
    virtual void RemoveJoint() = 0;

    b2Joint* m_Joint = nullptr;
    float m_BreakForce = std::numeric_limits<float>::infinity(); ///< +infinity: never
    float m_BreakTorque = std::numeric_limits<float>::infinity();
    ListNode<Joint2D> m_JointNode{this};
};

/// A 2D component that takes the time step at the start of each fixed step.
struct FixedStep2DEntry
{
    Object* owner = nullptr;
    void (*step)(Object& owner, float dt) = nullptr;
    ListNode<FixedStep2DEntry> node{this};
};
