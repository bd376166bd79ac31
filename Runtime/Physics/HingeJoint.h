#pragma once
// HingeJoint: two bodies turning about one shared axis, optionally driven by a motor, held
// between angle limits or pulled towards a target angle by a spring. It runs on the kit's
// revolute joint, or on its six-degree joint while the spring is in use without the motor,
// as only that one has a position drive. Main thread only.
//
// Index: the value records · the class · the transfer.
#include <cstdint>

#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"

/// Angles in degrees about the axis; the contact distance 0 or less takes the default.
struct JointLimits
{
    float min = 0;
    float max = 0;
    float bounciness = 0;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0;

    static const char* GetTypeString() { return "JointLimits"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct JointSpring
{
    float spring = 0;
    float damper = 0;
    float targetPosition = 0; ///< degrees

    static const char* GetTypeString() { return "JointSpring"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 0x800);
        transfer.Transfer(damper, "damper", 0x800);
        transfer.Transfer(targetPosition, "targetPosition", 0x800);
    }
};

struct JointMotor
{
    float targetVelocity = 0; ///< degrees per second
    float force = 0;
    int32_t freeSpin = 0; ///< non-zero: the drive only accelerates

    static const char* GetTypeString() { return "JointMotor"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", 0x100);
    }
};

class HingeJoint : public Joint
{
    ORVEX_DECLARE_OBJECT_CLASS(HingeJoint, Joint)

    /// The clamp of the settings: the float just below the largest finite one.
    static constexpr float kClampLimit = 3.4028233e38f;
    /// Limits reach the kit within ±this many degrees.
    static constexpr float kKitLimitDegrees = 177;

    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void CreateKitJoint() override;
    void UpdateFrames(int parts) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    void SetMotor(const JointMotor& motor);
    void SetLimits(const JointLimits& limits);
    void SetUseMotor(bool use);
    void SetUseLimits(bool use);

    const JointMotor& GetMotor() const { return m_Motor; }
    const JointLimits& GetLimits() const { return m_Limits; }
    const JointSpring& GetSpring() const { return m_Spring; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseSpring() const { return m_UseSpring; }

    static JointMotor ClampMotor(JointMotor motor);
    static JointLimits ClampLimits(JointLimits limits);
    static JointSpring ClampSpring(JointSpring spring);
    /// The kit's lower and upper angles in radians: negated, exchanged and held to ±177°.
    static void KitLimitAngles(const JointLimits& limits, float& lower, float& upper);
    static pkit::JointAngularLimitPair KitLimitPair(const JointLimits& limits);

private:
    /// Releases the kit joint and builds one of the kind the switches ask for, keeping the
    /// local frames (and with keepActors the actors), with limits, spring and motor applied;
    /// false when none can be made.
    bool RebuildKitJoint(bool keepActors);
    /// The kind of the kit joint there is: set when it is made, as scripts ask it per press.
    bool IsSixDegree() const;
    void ApplyMotor();
    void ApplyLimits();
    void ApplyLimitSwitch();
    void ApplySpring();

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
    bool m_UseSixDegree = false; ///< m_UseSpring and not m_UseMotor, at the last build or switch
    bool m_KitSixDegree = false;
};

template <class TransferFunction> void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Older data bounced each end on its own: the larger of the two is kept.
        if (!transfer.DidReadLastProperty())
        {
            float minBounce = 0, maxBounce = 0;
            transfer.Transfer(minBounce, "minBounce");
            transfer.Transfer(maxBounce, "maxBounce");
            bounciness = minBounce > maxBounce ? minBounce : maxBounce;
        }
    }
    transfer.Transfer(bounceMinVelocity, "bounceMinVelocity", 0x800);
    transfer.Transfer(contactDistance, "contactDistance", 0x800);
}

template <class TransferFunction> void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferFront(transfer);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferBack(transfer);
}

void RegisterClass_HingeJoint();
