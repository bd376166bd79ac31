/*
 * Exposes setters, and a few getters, of Joint, HingeJoint and ConfigurableJoint to managed code
 * by forwarding them to engine functions bound by name. Three macro lists, one per class, expand
 * into accessors that resolve each function on first use. Scalars and object pointers go straight
 * from the public wrapper to the accessor. Structs arrive by value and pass through a private
 * INTERNAL_ function that takes a pointer, which is also registered as a managed method. The three
 * Declare functions build the class chain from Component to Joint to the two concrete joints.
 */
#include "Managed/OrvexEngine/Joint.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Rigidbody.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_JOINT_INTERNAL_CALLS(X)                                                                        \
    X(SetConnectedBody, "OrvexEngine.Joint::set_connectedBody(OrvexEngine.Rigidbody)",                       \
      void (*)(Joint*, Rigidbody*))                                                                          \
    X(SetAxis, "OrvexEngine.Joint::INTERNAL_set_axis(OrvexEngine.Vector3&)", void (*)(Joint*, Vector3*))     \
    X(SetAnchor, "OrvexEngine.Joint::INTERNAL_set_anchor(OrvexEngine.Vector3&)", void (*)(Joint*, Vector3*)) \
    X(SetConnectedAnchor, "OrvexEngine.Joint::INTERNAL_set_connectedAnchor(OrvexEngine.Vector3&)",           \
      void (*)(Joint*, Vector3*))                                                                            \
    X(SetEnableCollision, "OrvexEngine.Joint::set_enableCollision(System.Boolean)", void (*)(Joint*, int32_t))
// Booleans cross this boundary as int32_t, although the native names say System.Boolean, so the
// wrappers convert in both directions.
#define ORVEX_HINGE_JOINT_INTERNAL_CALLS(X)                                                                  \
    X(GetMotor, "OrvexEngine.HingeJoint::INTERNAL_get_motor(OrvexEngine.JointMotor&)",                       \
      void (*)(HingeJoint*, JointMotor*))                                                                    \
    X(SetMotor, "OrvexEngine.HingeJoint::INTERNAL_set_motor(OrvexEngine.JointMotor&)",                       \
      void (*)(HingeJoint*, JointMotor*))                                                                    \
    X(SetLimits, "OrvexEngine.HingeJoint::INTERNAL_set_limits(OrvexEngine.JointLimits&)",                    \
      void (*)(HingeJoint*, JointLimits*))                                                                   \
    X(GetUseMotor, "OrvexEngine.HingeJoint::get_useMotor()", int32_t (*)(HingeJoint*))                      \
    X(SetUseMotor, "OrvexEngine.HingeJoint::set_useMotor(System.Boolean)", void (*)(HingeJoint*, int32_t))   \
    X(SetUseLimits, "OrvexEngine.HingeJoint::set_useLimits(System.Boolean)", void (*)(HingeJoint*, int32_t))

// The six motion setters share one signature, with the ConfigurableJointMotion enum passed as
// int32_t. A slot paired with the wrong name would still compile and would drive another axis, so
// check the name and slot together when editing.
#define ORVEX_CONFIGURABLE_JOINT_INTERNAL_CALLS(X)                                                           \
    X(SetXMotion, "OrvexEngine.ConfigurableJoint::set_xMotion(OrvexEngine.ConfigurableJointMotion)",         \
      void (*)(ConfigurableJoint*, int32_t))                                                                 \
    X(SetYMotion, "OrvexEngine.ConfigurableJoint::set_yMotion(OrvexEngine.ConfigurableJointMotion)",         \
      void (*)(ConfigurableJoint*, int32_t))                                                                 \
    X(SetZMotion, "OrvexEngine.ConfigurableJoint::set_zMotion(OrvexEngine.ConfigurableJointMotion)",         \
      void (*)(ConfigurableJoint*, int32_t))                                                                 \
    X(SetAngularXMotion, "OrvexEngine.ConfigurableJoint::set_angularXMotion(OrvexEngine.ConfigurableJointMotion)", \
      void (*)(ConfigurableJoint*, int32_t))                                                                 \
    X(SetAngularYMotion, "OrvexEngine.ConfigurableJoint::set_angularYMotion(OrvexEngine.ConfigurableJointMotion)", \
      void (*)(ConfigurableJoint*, int32_t))                                                                 \
    X(SetAngularZMotion, "OrvexEngine.ConfigurableJoint::set_angularZMotion(OrvexEngine.ConfigurableJointMotion)", \
      void (*)(ConfigurableJoint*, int32_t))                                                                 \
    X(SetLinearLimitSpring,                                                                                  \
      "OrvexEngine.ConfigurableJoint::INTERNAL_set_linearLimitSpring(OrvexEngine.SoftJointLimitSpring&)",    \
      void (*)(ConfigurableJoint*, SoftJointLimitSpring*))                                                   \
    X(SetLinearLimit, "OrvexEngine.ConfigurableJoint::INTERNAL_set_linearLimit(OrvexEngine.SoftJointLimit&)", \
      void (*)(ConfigurableJoint*, SoftJointLimit*))

namespace
{
// All three lists expand into the same namespace, so a slot name must be unique across them and
// not just within its own list.
ORVEX_JOINT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
ORVEX_HINGE_JOINT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
ORVEX_CONFIGURABLE_JOINT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_set_linearLimitSpring(ConfigurableJoint* self, SoftJointLimitSpring* value)
{
    // Passes the caller's pointer on as it is. The managed INTERNAL_ method and the public setter
    // both end here and so share one binding slot.
    SetLinearLimitSpring()(self, value);
}
void INTERNAL_set_linearLimit(ConfigurableJoint* self, SoftJointLimit* value)
{
    SetLinearLimit()(self, value);
}

// Like the other INTERNAL_ functions, this takes the object as an explicit first argument, which
// is why it is registered as a static method.
void INTERNAL_set_axis(Joint* self, Vector3* value)
{
    SetAxis()(self, value);
}
void INTERNAL_set_anchor(Joint* self, Vector3* value)
{
    SetAnchor()(self, value);
}
void INTERNAL_set_connectedAnchor(Joint* self, Vector3* value)
{
    SetConnectedAnchor()(self, value);
}
// Here the pointer is an output: the native function fills the JointMotor that the caller
// provides.
void INTERNAL_get_motor(HingeJoint* self, JointMotor* value)
{
    GetMotor()(self, value);
}
void INTERNAL_set_motor(HingeJoint* self, JointMotor* value)
{
    SetMotor()(self, value);
}
void INTERNAL_set_limits(HingeJoint* self, JointLimits* value)
{
    SetLimits()(self, value);
}
} // namespace

// A null body is not treated specially here; it is handed to the native function like any other
// value.
void Joint_set_connectedBody(Joint* self, Rigidbody* body)
{
    SetConnectedBody()(self, body);
}
void Joint_set_axis(Joint* self, Vector3 value)
{
    // The address is that of the by-value parameter, so the caller's vector can't be changed by
    // the call, and the pointer is good only while the call runs.
    INTERNAL_set_axis(self, &value);
}
void Joint_set_anchor(Joint* self, Vector3 value)
{
    INTERNAL_set_anchor(self, &value);
}
void Joint_set_connectedAnchor(Joint* self, Vector3 value)
{
    INTERNAL_set_connectedAnchor(self, &value);
}
void Joint_set_enableCollision(Joint* self, bool value)
{
    // Reduces the flag to exactly 1 or 0 for the int32_t parameter.
    SetEnableCollision()(self, value ? 1 : 0);
}

// Returns a copy, so changing a field of the result has no effect on the joint. To alter one
// setting, get the motor, change the copy and pass it to HingeJoint_set_motor.
JointMotor HingeJoint_get_motor(HingeJoint* self)
{
    // Zeroed first, so fields that the native function doesn't write come back as 0 and not as
    // stray memory.
    JointMotor value{};
    INTERNAL_get_motor(self, &value);
    return value;
}
// Replaces the motor settings as a whole: fields left unset in value are sent along with the rest.
// The useMotor flag is set separately.
void HingeJoint_set_motor(HingeJoint* self, JointMotor value)
{
    INTERNAL_set_motor(self, &value);
}
void HingeJoint_set_limits(HingeJoint* self, JointLimits value)
{
    INTERNAL_set_limits(self, &value);
}
bool HingeJoint_get_useMotor(HingeJoint* self)
{
    // Any nonzero result counts as true, so a native 1 and a native 2 give the same answer.
    return GetUseMotor()(self) != 0;
}
void HingeJoint_set_useMotor(HingeJoint* self, bool value)
{
    SetUseMotor()(self, value ? 1 : 0);
}
// Sets only the flag; the limit values themselves go through HingeJoint_set_limits, and neither
// call makes the other.
void HingeJoint_set_useLimits(HingeJoint* self, bool value)
{
    SetUseLimits()(self, value ? 1 : 0);
}

// Here and in the five setters that follow, the motion value is forwarded without a range check,
// so a number outside the enum reaches the native function as it is.
void ConfigurableJoint_set_xMotion(ConfigurableJoint* self, int32_t value)
{
    SetXMotion()(self, value);
}
void ConfigurableJoint_set_yMotion(ConfigurableJoint* self, int32_t value)
{
    SetYMotion()(self, value);
}
void ConfigurableJoint_set_zMotion(ConfigurableJoint* self, int32_t value)
{
    SetZMotion()(self, value);
}
// The angular setters have slots of their own, so setting the motion about an axis makes no call
// for the motion along it.
void ConfigurableJoint_set_angularXMotion(ConfigurableJoint* self, int32_t value)
{
    SetAngularXMotion()(self, value);
}
void ConfigurableJoint_set_angularYMotion(ConfigurableJoint* self, int32_t value)
{
    SetAngularYMotion()(self, value);
}
void ConfigurableJoint_set_angularZMotion(ConfigurableJoint* self, int32_t value)
{
    SetAngularZMotion()(self, value);
}
// The spring and the limit are two separate structs with separate native calls; setting one does
// not send the other.
void ConfigurableJoint_set_linearLimitSpring(ConfigurableJoint* self, SoftJointLimitSpring value)
{
    INTERNAL_set_linearLimitSpring(self, &value);
}
void ConfigurableJoint_set_linearLimit(ConfigurableJoint* self, SoftJointLimit value)
{
    INTERNAL_set_linearLimit(self, &value);
}

void DeclareJoint(QuarnImage* image)
{
    // The set_ methods are instance methods, while the INTERNAL_ ones are static and private, so
    // that managed code outside the class is meant to go through the setters. connectedBody and
    // enableCollision have no INTERNAL_ entry because they pass no struct.
    QuarnDeclareClass<Joint>(image, "OrvexEngine", "Joint")
        .Parent(QuarnClassOf<Component>)
        .Method("set_connectedBody", &Joint_set_connectedBody)
        .Method("set_axis", &Joint_set_axis)
        .Method("set_anchor", &Joint_set_anchor)
        .Method("set_connectedAnchor", &Joint_set_connectedAnchor)
        .Method("set_enableCollision", &Joint_set_enableCollision)
        .StaticMethod("INTERNAL_set_axis", &INTERNAL_set_axis, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_anchor", &INTERNAL_set_anchor, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_connectedAnchor", &INTERNAL_set_connectedAnchor, kQuarnMethodPrivate);
}

void DeclareHingeJoint(QuarnImage* image)
{
    // The parent is Joint, so the anchor, axis and body setters are not registered again here. The
    // motor has both a getter and a setter, but limits and useLimits are registered with setters
    // only.
    QuarnDeclareClass<HingeJoint>(image, "OrvexEngine", "HingeJoint")
        .Parent(QuarnClassOf<Joint>)
        .Method("get_motor", &HingeJoint_get_motor)
        .Method("set_motor", &HingeJoint_set_motor)
        .Method("set_limits", &HingeJoint_set_limits)
        .Method("get_useMotor", &HingeJoint_get_useMotor)
        .Method("set_useMotor", &HingeJoint_set_useMotor)
        .Method("set_useLimits", &HingeJoint_set_useLimits)
        .StaticMethod("INTERNAL_get_motor", &INTERNAL_get_motor, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_motor", &INTERNAL_set_motor, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_limits", &INTERNAL_set_limits, kQuarnMethodPrivate);
}

void DeclareConfigurableJoint(QuarnImage* image)
{
    // Everything registered here is a setter, so these entries give managed code no way to read a
    // motion or limit back. The two structs get INTERNAL_ entries; the int32_t motions need none.
    QuarnDeclareClass<ConfigurableJoint>(image, "OrvexEngine", "ConfigurableJoint")
        .Parent(QuarnClassOf<Joint>)
        .Method("set_xMotion", &ConfigurableJoint_set_xMotion)
        .Method("set_yMotion", &ConfigurableJoint_set_yMotion)
        .Method("set_zMotion", &ConfigurableJoint_set_zMotion)
        .Method("set_angularXMotion", &ConfigurableJoint_set_angularXMotion)
        .Method("set_angularYMotion", &ConfigurableJoint_set_angularYMotion)
        .Method("set_angularZMotion", &ConfigurableJoint_set_angularZMotion)
        .Method("set_linearLimitSpring", &ConfigurableJoint_set_linearLimitSpring)
        .Method("set_linearLimit", &ConfigurableJoint_set_linearLimit)
        .StaticMethod("INTERNAL_set_linearLimitSpring", &INTERNAL_set_linearLimitSpring, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_linearLimit", &INTERNAL_set_linearLimit, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
