/*
 * Holds the settings of a six-degree joint as plain fields, and a kit joint that mirrors them
 * while it exists. Transfer moves the fields to or from storage, converting the older limit layout
 * on the way, and CheckConsistency brings them into range. Most setters go through Store, which
 * writes one field and then has ApplySettings hand over the whole set; before the kit joint exists
 * they only store. Settings that affect the frames or the order of the bodies have setters of
 * their own.
 */
#pragma once
// ConfigurableJoint: the general joint on the kit's six-degree joint. Each linear and
// angular degree of freedom is locked, limited or free, with soft limits and their springs,
// position and velocity drives and projection. Every setting is handed over again, in one
// fixed order, whenever one changes. Main thread only.
//
// Index: the value records · the class · the transfer.
#include <cstdint>
#include <type_traits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

/// Linear limits in metres; angular limits and their contact distances in degrees.
struct SoftJointLimit
{
    // For the linear, Y and Z limits, 0 does not mean zero travel with a soft stop: it locks the
    // axis when its motion is limited.
    float limit = 0;
    // Clamped to 0 to 1. Any value above 0 also makes ApplySettings ignore contactDistance and use
    // a tiny fixed one.
    float bounciness = 0;
    // 0 means not set, and ApplySettings then chooses the distance itself.
    float contactDistance = 0;

    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", 0x800);
        transfer.Transfer(bounciness, "bounciness", 0x800);
        transfer.Transfer(contactDistance, "contactDistance", 0x800);
    }
};

// Kept apart from the limits because several of them share one: the three linear axes use one
// spring, the two X angles another, and Y and Z a third.
struct SoftJointLimitSpring
{
    float spring = 0;
    float damper = 0;

    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 0x800);
        transfer.Transfer(damper, "damper", 0x800);
    }
};

struct JointDrive
{
    // The largest finite float. CheckConsistency lowers it to kClampLimit, so code that looks for
    // an unlimited drive should not compare for equality with this constant.
    static constexpr float kUnlimitedForce = 3.4028235e38f;
    float positionSpring = 0;
    float positionDamper = 0;
    float maximumForce = kUnlimitedForce;

    static const char* GetTypeString() { return "JointDrive"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The force is read first and then overwritten for version 1 data, so the correction below
        // has to stay after the transfers. Versions 2 and 3 keep the force they stored.
        transfer.SetVersion(3);
        transfer.Transfer(positionSpring, "positionSpring", 0x800);
        transfer.Transfer(positionDamper, "positionDamper", 0x800);
        transfer.Transfer(maximumForce, "maximumForce", 0x800);
        // The first drives had no force limit.
        if (transfer.IsVersionAtMost(1))
            maximumForce = kUnlimitedForce;
    }
};

/// The limit record of the first layout, its spring inside.
struct SoftJointLimitWithSpring
{
    // There is no contact distance in this layout; TransferLegacyLimits fills in 0 for it.
    float limit = 0, bounciness = 0, spring = 0, damper = 0;

    static const char* GetTypeString() { return "SoftJointLimit_Orvex4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

// The kit joint is reached through m_Joint, which is null until CreateKitJoint succeeds. The
// setters may be called before that, since creation applies whatever the fields hold by then.
class ConfigurableJoint : public Joint
{
    ORVEX_DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint)

    /// The clamp of the settings: the float just below the largest finite one.
    static constexpr float kClampLimit = 3.4028233e38f;

    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    // Changes fields only: the corrected values reach the kit joint with the next ApplySettings.
    void CheckConsistency() override;
    void Reset() override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    // Also serves to refresh a joint that already exists, which it keeps; SetSwapBodies relies on
    // this.
    void CreateKitJoint() override;
    void UpdateFrames(int parts) override;
    virtual void SetSecondaryAxis(const Vector3f& axis);

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // The operations of the internal calls: each stores and reapplies every setting.
    void SetXMotion(int motion) { Store(m_XMotion, motion); }
    // Motion numbers are the kit's own D6Motion values and are cast to them unchanged.
    void SetYMotion(int motion) { Store(m_YMotion, motion); }
    void SetZMotion(int motion) { Store(m_ZMotion, motion); }
    void SetAngularXMotion(int motion) { Store(m_AngularXMotion, motion); }
    void SetAngularYMotion(int motion) { Store(m_AngularYMotion, motion); }
    void SetAngularZMotion(int motion) { Store(m_AngularZMotion, motion); }
    // This setter and the next clamp their argument, so the stored value is in range without a run
    // of CheckConsistency: a linear limit of −1 is stored as 0.001.
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring) { Store(m_LinearLimitSpring, ClampSpring(spring)); }
    void SetLinearLimit(const SoftJointLimit& limit) { Store(m_LinearLimit, ClampLinearLimit(limit)); }

    int GetXMotion() const { return m_XMotion; }
    int GetYMotion() const { return m_YMotion; }
    int GetZMotion() const { return m_ZMotion; }
    int GetAngularXMotion() const { return m_AngularXMotion; }
    int GetAngularYMotion() const { return m_AngularYMotion; }
    int GetAngularZMotion() const { return m_AngularZMotion; }
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    const JointDrive& GetXDrive() const { return m_XDrive; }
    const JointDrive& GetSlerpDrive() const { return m_SlerpDrive; }
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }

    /// The other settings, as loading leaves them; each reapplies every setting.
    void SetLowAngularXLimit(const SoftJointLimit& limit) { Store(m_LowAngularXLimit, limit); }
    void SetHighAngularXLimit(const SoftJointLimit& limit) { Store(m_HighAngularXLimit, limit); }
    void SetAngularYLimit(const SoftJointLimit& limit) { Store(m_AngularYLimit, limit); }
    void SetAngularZLimit(const SoftJointLimit& limit) { Store(m_AngularZLimit, limit); }
    void SetXDrive(const JointDrive& drive) { Store(m_XDrive, drive); }
    void SetYDrive(const JointDrive& drive) { Store(m_YDrive, drive); }
    void SetZDrive(const JointDrive& drive) { Store(m_ZDrive, drive); }
    void SetAngularXDrive(const JointDrive& drive) { Store(m_AngularXDrive, drive); }
    void SetAngularYZDrive(const JointDrive& drive) { Store(m_AngularYZDrive, drive); }
    void SetSlerpDrive(const JointDrive& drive) { Store(m_SlerpDrive, drive); }
    // 0 selects the separate X and YZ drives; any other value selects the slerp drive.
    void SetRotationDriveMode(int mode) { Store(m_RotationDriveMode, mode); }
    // Only the value 1 switches projection on.
    void SetProjectionMode(int mode) { Store(m_ProjectionMode, mode); }
    void SetTargetPosition(const Vector3f& position) { Store(m_TargetPosition, position); }
    void SetTargetRotation(const Quaternionf& rotation) { Store(m_TargetRotation, rotation); }
    // Does not use Store, because the flag changes the joint's axes and ApplySettings does not
    // touch those.
    void SetConfiguredInWorldSpace(bool world);
    // Does not use Store either: the order of the bodies is settled in the finishing step of
    // CreateKitJoint.
    void SetSwapBodies(bool swap);

    // Static, so that the setter can clamp a value before it is stored and CheckConsistency can
    // clamp one that already is.
    static SoftJointLimit ClampLinearLimit(SoftJointLimit limit);
    static SoftJointLimitSpring ClampSpring(SoftJointLimitSpring spring);
    /// Degrees to the kit's radians, as value / 360 · 2 · π.
    static float ToRadians(float degrees);

private:
    // The field is written first because ApplySettings reads the members and not the argument.
    // Handing over the whole set also keeps the locks right, since they depend on a motion and a
    // limit together.
    template <class T, class V> void Store(T& field, const V& value)
    {
        field = value;
        if (m_Joint)
            ApplySettings();
    }
    /// Every six-degree setting onto the kit joint, in the fixed order; wakes no body.
    void ApplySettings();
    // Reads the five limits of the first layout and splits each into a limit and a share in a
    // spring.
    template <class TransferFunction> void TransferLegacyLimits(TransferFunction& transfer);

    int32_t m_XMotion = 2, m_YMotion = 2, m_ZMotion = 2;
    int32_t m_AngularXMotion = 2, m_AngularYMotion = 2, m_AngularZMotion = 2;
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    // Serves the low and the high X limit together.
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    // Only the angle of this record reaches the kit; bounce and contact distance of the pair come
    // from the low one.
    SoftJointLimit m_HighAngularXLimit;
    // Serves the Y and Z limits together.
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    // The slerp drive and the other two exclude each other; m_RotationDriveMode decides which are
    // handed over.
    JointDrive m_AngularYZDrive, m_AngularXDrive, m_SlerpDrive;
    int32_t m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    // In degrees, 0 to 180 after clamping, and converted to radians for the kit.
    float m_ProjectionAngle = 180;
    int32_t m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition{0, 0, 0};
    Quaternionf m_TargetRotation{0, 0, 0, 1};
    Vector3f m_TargetVelocity{0, 0, 0};
    Vector3f m_TargetAngularVelocity{0, 0, 0};
    // Need not be perpendicular to m_Axis: ComputeWorldFrame straightens a copy and leaves this
    // field as it was set.
    Vector3f m_SecondaryAxis{0, 1, 0};
};

template <class TransferFunction> void ConfigurableJoint::TransferLegacyLimits(TransferFunction& transfer)
{
    // The old records are read into locals first, because each shared spring below needs values
    // from two of them.
    SoftJointLimitWithSpring linear, low, high, y, z;
    transfer.Transfer(linear, "m_LinearLimit");
    transfer.Transfer(low, "m_LowAngularXLimit");
    transfer.Transfer(high, "m_HighAngularXLimit");
    transfer.Transfer(y, "m_AngularYLimit");
    transfer.Transfer(z, "m_AngularZLimit");
    auto keep = [](const SoftJointLimitWithSpring& from) { return SoftJointLimit{from.limit, from.bounciness, 0}; };
    m_LinearLimit = keep(linear);
    m_LowAngularXLimit = keep(low);
    m_HighAngularXLimit = keep(high);
    m_AngularYLimit = keep(y);
    m_AngularZLimit = keep(z);
    // Two old springs become one, and the larger value wins for spring and damper separately. A
    // low limit with 10 and 4 and a high one with 25 and 1 give 25 and 4, a pair that neither
    // record held.
    auto larger = [](float a, float b) { return a > b ? a : b; };
    m_LinearLimitSpring = {linear.spring, linear.damper};
    m_AngularXLimitSpring = {larger(low.spring, high.spring), larger(low.damper, high.damper)};
    m_AngularYZLimitSpring = {larger(y.spring, z.spring), larger(y.damper, z.damper)};
}

// The order of the calls is the stored layout and differs from the order of the members: the X
// drive comes before the YZ drive here. Moving, adding or removing a call changes the format and
// needs a new version with a path for older data.
template <class TransferFunction> void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    TransferFront(transfer);
    // Set before the version is queried below.
    transfer.SetVersion(2);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    // Only this reader converts the old layout, so the conversion is not even compiled for the
    // other transfer types.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (transfer.IsVersionAtMost(1))
            TransferLegacyLimits(transfer);
    // The old layout uses the same names for the limits but another record type, so data of
    // version 1 must not pass through this block after the conversion above.
    if (transfer.IsCurrentVersion())
    {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    // From here on both versions share one layout.
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two flags before this are single bytes; the padding brings the stream back to its
    // alignment before the closing part is transferred.
    transfer.Align();
    TransferBack(transfer);
}

void RegisterClass_ConfigurableJoint();
void InitializeClass_ConfigurableJoint();
void CleanupClass_ConfigurableJoint();
