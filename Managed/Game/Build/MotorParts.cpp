/*
 * Turns mounted parts into motor-driven joints when a run starts, and drives them by commands.
 * Start looks up the build root and child transforms and has to come before the rigging, which
 * moves the part under the build root, detaches its rotors as bodies of their own and ties them to
 * the mount by hinges. Commands then only change the motor settings kept in the part, and Update
 * passes these to the hinge through ApplyMotor. The rigged flag holds ApplyMotor back until the
 * joints exist, after which a part that has lost its rotor body or mount removes itself.
 */
#include "Managed/Game/Build/MotorParts.h"

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Platform/Quarn/QuarnApi.h"

namespace Game
{
namespace
{
using namespace Parts;
namespace L = GameLiterals;

constexpr float kDoubleHingeSpeed = 50.0f;

bool Is(QuarnString* direction, const QuarnStringLiteral& keyword)
{
    // A direction that was not set matches no keyword.
    return direction && quarn_string_equals(direction, keyword.Get());
}

void SingleDefaults(SingleHingeFields* self);

/// Start of the three hinge classes: the build root, the stator and the limits.
template <class Part> void StartHinge(Part* self)
{
    self->buildRoot = FindBuildRoot();
    // Looked up here while the stator is still a child of the part; the rigging moves it to the
    // mount.
    self->stator = FindChild(self, Names().stator);
    // The limits are filled once, so later changes to limitMin or limitMax do not reach a hinge
    // made from them.
    M::JointLimits_set_min(&self->limits, self->limitMin);
    M::JointLimits_set_max(&self->limits, self->limitMax);
}

/// Rigging steps 2 to 4: the mount, its body, the part under the build root.
template <class Part> void TakeMount(Part* self, const char* className)
{
    M::Transform* own = M::Component_get_transform(self);
    // The parent has to be read before the part moves, as afterwards it would be the build root.
    // ApplyMotor later watches this parent to notice that the mount is gone.
    self->mountParent = M::Transform_get_parent(own);
    Log(std::string(className) + ": mounted on " + (Exists(self->mountParent) ? NameOf(self->mountParent) : ""));
    self->mountBody = RootBody(self);
    M::Transform_SetParent(own, self->buildRoot, true);
}

/// Steps 7 and 8 for one rotor: detached with the part's rotation, given its body.
M::Rigidbody* DetachRotor(M::Component* self, M::Transform* rotor)
{
    Require(rotor);
    // Without a parent the rotor no longer follows the part's transform, so its new body is free
    // to turn. The rotation is copied from the part so that the hinge axis, which belongs to the
    // rotor, lines up with the part.
    M::Transform_SetParent(rotor, nullptr, true);
    M::Transform_set_rotation(rotor, M::Transform_get_rotation(M::Component_get_transform(self)));
    return AddBody(rotor);
}

/// ApplyMotor of the single-rotor classes.
template <class Part> void ApplySingle(Part* self, const char* className)
{
    // Before the rigging there is no rotor body, which the check below would take for a lost one
    // and destroy the part.
    if (!self->rigged)
        return;
    // This is the step that makes a command take effect, since the handlers write only to the
    // part's own motor.
    if (Exists(self->rotorBody))
        M::HingeJoint_set_motor(self->hinge, self->motor);
    else
        M::Object_Destroy(M::Component_get_gameObject(self));
    // The hinge sits on the detached rotor and would outlive the part, so it is destroyed
    // separately. A part that had no parent when it was rigged also ends here, at its first update
    // after the rigging.
    if (!Exists(self->mountParent))
    {
        Log(std::string(className) + ": mount lost, removing part");
        M::Object_Destroy(self->hinge);
        M::Object_Destroy(M::Component_get_gameObject(self));
    }
}

// ---- HingeMotorPart ------------------------------------------------------------------------

void Hinge_ctor(HingeMotorPart* self)
{
    SingleDefaults(self);
    // Kept when the part faces none of the four directions tested in the rigging.
    self->direction = Names().left.Get();
}


/// Rigging steps 2 to 11 of a single hinge; a rotor mass when given.
void RigSingle(SingleHingeFields* self, const char* className, const float* rotorMass)
{
    // Steps build on each other: the mount body is needed for the stator and the hinge, and the
    // rotor must be found before it is detached, as it is no child of the part afterwards.
    const Literals& n = Names();
    TakeMount(self, className);
    self->rotor = FindChild(self, n.rotor);
    Require(self->stator);
    Require(self->rotor);
    // The stator stays with the mount's body, so it holds still against the mount while the rotor
    // turns.
    M::Transform_SetParent(self->stator, M::Component_get_transform(self->mountBody), true);
    self->rotorBody = DetachRotor(self, self->rotor);
    // A null mass leaves the rotor with the mass its body got from AddBody.
    if (rotorMass)
        M::Rigidbody_set_mass(self->rotorBody, *rotorMass);
    // Sent once the rotor has its body, so whatever hangs below the rotor finds a body above it
    // when it handles the message.
    Broadcast(self->rotorBody, n.onRunStart.Get());
    M::Rigidbody_set_maxAngularVelocity(self->rotorBody, self->maxAngularVelocity);
    self->hinge = AddHinge(self->rotorBody, self->mountBody, self->axis, self->useLimits, self->limits);
    M::JointMotor_set_force(&self->motor, self->motorForce);
    M::HingeJoint_set_motor(self->hinge, self->motor);
    Send(self->rotorBody, n.onBodyAdded.Get());
    // Set last, because from now on Update uses the hinge and treats a missing rotor body as a
    // loss.
    self->rigged = true;
}

// Shared by the constructors of the two single-hinge classes. The values can be changed until the
// rigging, which reads the force and the angular velocity limit once; the speed is read at each
// command.
void SingleDefaults(SingleHingeFields* self)
{
    self->motorForce = kHingeMotorForce;
    self->speed = 50.0f;
    self->maxAngularVelocity = 7.0f;
}

void Hinge_RigHinge(HingeMotorPart* self)
{
    const Literals& n = Names();
    const M::Vector3 forward = M::Transform_get_forward(M::Component_get_transform(self));
    // Pairs each horizontal world direction with its keyword, so a part whose forward is (-1, 0,
    // 0) becomes left. A part that faces up, down or diagonally matches no row and keeps the
    // direction it had.
    const struct
    {
        M::Vector3 axis;
        const QuarnStringLiteral* keyword;
    } facings[] = {{{-1, 0, 0}, &n.left}, {{1, 0, 0}, &n.right}, {{0, 0, 1}, &n.forward}, {{0, 0, -1}, &n.back}};
    for (const auto& facing : facings)
        if (M::Vector3_op_Equality(forward, facing.axis))
            self->direction = facing.keyword->Get();
    // The converted text belongs to this method and has to be released after it is logged.
    char* direction = quarn_string_to_utf8(self->direction);
    Log(std::string("HingeMotorPart: direction ") + (direction ? direction : ""));
    quarn_free(direction);
    RigSingle(self, "HingeMotorPart", nullptr);
}

void Hinge_ApplyMotor(HingeMotorPart* self)
{
    ApplySingle(self, "HingeMotorPart");
}

void Hinge_Update(HingeMotorPart* self)
{
    Hinge_ApplyMotor(self);
}

// Passes a command on to everything below the rotor, under the message name stored at the index,
// which is one less than the command's number. It needs the rotor body and so works only after the
// rigging.
void Relay(HingeMotorPart* self, int index, bool pressed)
{
    Require(self->rotorBody);
    Broadcast(self->rotorBody, Names().relay[index].Get(), &pressed);
}

/// The value of the forward-turning handlers: +speed unless the part faces back.
float Turn(HingeMotorPart* self, bool pressed, float sign)
{
    if (!pressed)
        return 0.0f;
    // Only the back keyword reverses the turn; left, right and forward act alike. With speed 50
    // and sign 1 a part facing back gets -50 and any other 50, while a release gives 0 in both
    // cases.
    return Is(self->direction, Names().back) ? -sign * self->speed : sign * self->speed;
}

void Hinge_Command1(HingeMotorPart* self, bool pressed)
{
    Relay(self, 0, pressed);
}
void Hinge_Command2(HingeMotorPart* self, bool pressed)
{
    Relay(self, 1, pressed);
}
void Hinge_Command3(HingeMotorPart* self, bool pressed)
{
    Relay(self, 2, pressed);
    // The variant decides which pair of commands turns the hinge: 3 and 4 without it, 5 and 6 with
    // it. The relay above goes out in either case.
    if (!self->steeringVariant)
        self->motor.targetVelocity = Turn(self, pressed, 1.0f);
}
void Hinge_Command4(HingeMotorPart* self, bool pressed)
{
    Relay(self, 3, pressed);
    if (!self->steeringVariant)
        self->motor.targetVelocity = Turn(self, pressed, -1.0f);
}
void Hinge_Command5(HingeMotorPart* self, bool pressed)
{
    // Commands 5 and 6 are not relayed to the rotor, unlike 1 to 4.
    if (self->steeringVariant)
        self->motor.targetVelocity = Turn(self, pressed, 1.0f);
}
void Hinge_Command6(HingeMotorPart* self, bool pressed)
{
    if (self->steeringVariant)
        self->motor.targetVelocity = Turn(self, pressed, -1.0f);
}

// ---- BasicHingeMotorPart -------------------------------------------------------------------

void Basic_ctor(BasicHingeMotorPart* self)
{
    SingleDefaults(self);
}


void Basic_RigHinge(BasicHingeMotorPart* self)
{
    // A light rotor, passed by pointer because RigSingle takes null to mean that no mass is given.
    // The value is used only during the call.
    const float mass = 0.1f;
    RigSingle(self, "BasicHingeMotorPart", &mass);
}

void Basic_ApplyMotor(BasicHingeMotorPart* self)
{
    ApplySingle(self, "BasicHingeMotorPart");
}
void Basic_Update(BasicHingeMotorPart* self)
{
    Basic_ApplyMotor(self);
}
void Basic_Command1(BasicHingeMotorPart* self, bool pressed)
{
    // Works on commands 1 and 2 without regard to the part's facing, and passes nothing on to the
    // rotor.
    self->motor.targetVelocity = pressed ? -self->speed : 0.0f;
}
void Basic_Command2(BasicHingeMotorPart* self, bool pressed)
{
    self->motor.targetVelocity = pressed ? self->speed : 0.0f;
}

// ---- DoubleHingeMotorPart ------------------------------------------------------------------


void Double_RigHinge(DoubleHingeMotorPart* self)
{
    const Literals& n = Names();
    TakeMount(self, "DoubleHingeMotorPart");
    // Both rotors are looked up before either is detached, since a detached rotor can no longer be
    // found under the part.
    self->rotorA = FindChild(self, n.rotorA);
    self->rotorB = FindChild(self, n.rotorB);
    Require(self->stator);
    Require(self->rotorA);
    Require(self->rotorB);
    M::Transform_SetParent(self->stator, M::Component_get_transform(self->mountBody), true);
    self->rotorBodyA = DetachRotor(self, self->rotorA);
    self->rotorBodyB = DetachRotor(self, self->rotorB);
    M::Rigidbody_set_mass(self->rotorBodyA, 0.1f);
    M::Rigidbody_set_mass(self->rotorBodyB, 0.1f);
    // Messages go to rotor B alone, as it is the outer end of the chain from mount to A to B.
    Broadcast(self->rotorBodyB, n.onRunStart.Get());
    self->hingeA = AddHinge(self->rotorBodyA, self->mountBody, self->axisA, self->useLimits, self->limits);
    // B is hinged to the body of A and not to the mount, so turning A carries B along. This needs
    // A's body to exist first.
    self->hingeB = AddHinge(self->rotorBodyB, self->rotorBodyA, self->axisB, self->useLimits, self->limits);
    M::JointMotor_set_force(&self->motorA, kHingeMotorForce);
    M::JointMotor_set_force(&self->motorB, kHingeMotorForce);
    M::HingeJoint_set_motor(self->hingeA, self->motorA);
    M::HingeJoint_set_motor(self->hingeB, self->motorB);
    Send(self->rotorBodyB, n.onBodyAdded.Get());
    self->rigged = true;
}

void Double_ApplyMotor(DoubleHingeMotorPart* self)
{
    if (!self->rigged)
        return;
    M::GameObject* own = M::Component_get_gameObject(self);
    // The two rotors are checked separately: losing one removes the whole part, while the motor of
    // the other is still updated in this call.
    if (Exists(self->rotorBodyA))
        M::HingeJoint_set_motor(self->hingeA, self->motorA);
    else
        M::Object_Destroy(own);
    if (Exists(self->rotorBodyB))
        M::HingeJoint_set_motor(self->hingeB, self->motorB);
    else
        M::Object_Destroy(own);
    if (!Exists(self->mountParent))
    {
        Log("DoubleHingeMotorPart: mount lost, removing part");
        // Both hinges sit on detached rotors and would not go with the part's own object.
        M::Object_Destroy(self->hingeA);
        M::Object_Destroy(self->hingeB);
        M::Object_Destroy(own);
    }
}
void Double_Update(DoubleHingeMotorPart* self)
{
    Double_ApplyMotor(self);
}
void LogFlag(bool pressed)
{
    Log(std::string("DoubleHingeMotorPart: ") + (pressed ? "True" : "False"));
}
void Double_Command1(DoubleHingeMotorPart* self, bool pressed)
{
    // Commands 1 and 2 turn the outer hinge, 5 and 6 the inner one. The signs differ between the
    // pairs: the lower command is negative here and positive for the inner hinge.
    self->motorB.targetVelocity = pressed ? -kDoubleHingeSpeed : 0.0f;
}
void Double_Command2(DoubleHingeMotorPart* self, bool pressed)
{
    self->motorB.targetVelocity = pressed ? kDoubleHingeSpeed : 0.0f;
}
void Double_Command5(DoubleHingeMotorPart* self, bool pressed)
{
    LogFlag(pressed);
    self->motorA.targetVelocity = pressed ? kDoubleHingeSpeed : 0.0f;
}
void Double_Command6(DoubleHingeMotorPart* self, bool pressed)
{
    LogFlag(pressed);
    self->motorA.targetVelocity = pressed ? -kDoubleHingeSpeed : 0.0f;
}

// ---- WheelMotorPart ------------------------------------------------------------------------

void Wheel_ctor(WheelMotorPart* self)
{
    self->axis = M::Vector3{0, 0, 1};
    self->rotorMass = 1.0f;
    // This default stays in force when the wheel's forward has no clear x or z component, as when
    // it points straight up.
    self->direction = Names().wheel.Get();
}

void Wheel_Start(WheelMotorPart* self)
{
    self->buildRoot = FindBuildRoot();
    self->rotor = FindChild(self, Names().rotor);
}

void Wheel_RigHinge(WheelMotorPart* self)
{
    const Literals& n = Names();
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 forward = M::Transform_get_forward(own);
    // The tests run in order and later ones win, so z takes precedence over x: a forward of (0.7,
    // 0, 0.7) is first set to left and then to forward. Opposite facings get different keywords,
    // which lets Drive turn wheels on both sides of a build the same way round.
    if (forward.x > 0.1f)
        self->direction = n.left.Get();
    if (forward.x < -0.1f)
        self->direction = n.forward.Get();
    if (forward.z > 0.1f)
        self->direction = n.forward.Get();
    if (forward.z < -0.1f)
        self->direction = n.left.Get();
    // Read before the part is moved under the build root, for the same reason as in TakeMount.
    self->mountParent = M::Transform_get_parent(own);
    self->mountBody = RootBody(self);
    Log("WheelMotorPart: OnRunStart, mount body " + (Exists(self->mountBody) ? NameOf(self->mountBody) : ""));
    M::Transform_SetParent(own, self->buildRoot, true);
    Require(self->rotor);
    // Unlike DetachRotor, this leaves the wheel's own rotation alone.
    M::Transform_SetParent(self->rotor, nullptr, true);
    self->rotorBody = AddBody(self->rotor);
    // A kinematic body does not respond to forces, so the wheel stays put while its hinge is being
    // set up. It is released further down, once the joint is complete, and then woken so that it
    // does not stay asleep.
    M::Rigidbody_set_isKinematic(self->rotorBody, true);
    M::Rigidbody_set_mass(self->rotorBody, self->rotorMass);
    Broadcast(self->rotorBody, n.onRunStart.Get());
    self->hinge = M::GameObject_AddComponent<M::HingeJoint>(M::Component_get_gameObject(self->rotorBody));
    Require(self->hinge);
    M::Joint_set_connectedBody(self->hinge, self->mountBody);
    M::Joint_set_enableCollision(self->hinge, true);
    M::Joint_set_axis(self->hinge, self->axis);
    M::Joint_set_anchor(self->hinge, M::Vector3{0, 0, 0});
    M::Joint_set_connectedAnchor(self->hinge, M::Transform_get_position(own));
    M::HingeJoint_set_useMotor(self->hinge, true);
    // A wheel has to turn without end, so it uses no limits, and its class has no fields for them.
    M::HingeJoint_set_useLimits(self->hinge, false);
    M::HingeJoint_set_motor(self->hinge, self->motor);
    Send(self->rotorBody, n.onBodyAdded.Get());
    M::Rigidbody_set_isKinematic(self->rotorBody, false);
    M::Rigidbody_WakeUp(self->rotorBody);
    self->rigged = true;
}

// Repeats the end of the rigging: it announces the body again, lets physics move the rotor and
// wakes it. It makes no body itself, so the rigging must have run.
void Wheel_WakeRotor(WheelMotorPart* self)
{
    Send(self->rotorBody, Names().onBodyAdded.Get());
    M::Rigidbody_set_isKinematic(self->rotorBody, false);
    M::Rigidbody_WakeUp(self->rotorBody);
}

void Wheel_ApplyMotor(WheelMotorPart* self)
{
    ApplySingle(self, "WheelMotorPart");
}
void Wheel_Update(WheelMotorPart* self)
{
    Wheel_ApplyMotor(self);
}
/// A wheel turns one way for the forward keyword and the other for the rest.
void Drive(WheelMotorPart* self, bool pressed, float forwardSign)
{
    if (!pressed)
    {
        self->motor.targetVelocity = 0.0f;
        // With no force the motor neither drives nor brakes, so a released wheel rolls on freely.
        // Setting the target velocity alone to zero would hold it back.
        self->motor.force = 0.0f;
        return;
    }
    const Literals& n = Names();
    // With speed 30, command 3 passes -1 and gives -30 for forward and 30 for left; command 4
    // gives the reverse. The wheel keyword ignores the sign and turns at +30 for both. Any other
    // direction keeps the last target velocity.
    if (Is(self->direction, n.forward))
        self->motor.targetVelocity = forwardSign * self->speed;
    else if (Is(self->direction, n.left))
        self->motor.targetVelocity = -forwardSign * self->speed;
    else if (Is(self->direction, n.wheel))
        self->motor.targetVelocity = self->speed;
    self->motor.force = kWheelMotorForce;
}
void Wheel_Command3(WheelMotorPart* self, bool pressed)
{
    Drive(self, pressed, -1.0f);
}
void Wheel_Command4(WheelMotorPart* self, bool pressed)
{
    Drive(self, pressed, 1.0f);
}
void Wheel_Command2(WheelMotorPart* self, bool)
{
    // Acts on press and release alike and leaves the force as it is. While a drive command still
    // has its force applied, this brakes the wheel; after a release there is no force left to
    // brake with.
    self->motor.targetVelocity = 0.0f;
}

// Adds the fields common to the two single-hinge classes and hands the same builder back, so the
// caller can go on with its own fields and methods.
QuarnClassBuilder& DeclareSingleHingeFields(QuarnClassBuilder& builder)
{
    using F = SingleHingeFields;
    return builder.Field("rotor", &F::rotor)
        .Field("rotorBody", &F::rotorBody)
        .Field("hinge", &F::hinge)
        .Field("motor", &F::motor)
        .Field("motorForce", &F::motorForce)
        .Field("speed", &F::speed)
        .Field("maxAngularVelocity", &F::maxAngularVelocity)
        .Field("axis", &F::axis)
        .Field("useLimits", &F::useLimits)
        .Field("limitMin", &F::limitMin)
        .Field("limitMax", &F::limitMax)
        .Field("limits", &F::limits)
        .Field("buildRoot", &F::buildRoot)
        .Field("rigged", &F::rigged)
        .Field("mountBody", &F::mountBody)
        .Field("stator", &F::stator)
        .Field("mountParent", &F::mountParent);
}
} // namespace

void DeclareMotorParts(QuarnImage* image)
{
    DeclarePartLiterals();
    QuarnClass* behaviour = QuarnClassOf<M::MonoBehaviour>;
    // The rigging is registered as OnRunStart and the handlers under the shared command names, so
    // the strings given here, not the names of the C++ functions, are what a message has to match.
    DeclareSingleHingeFields(QuarnDeclareClass<HingeMotorPart>(image, "", "HingeMotorPart").Parent(behaviour))
        .Field("direction", &HingeMotorPart::direction)
        .Field("steeringVariant", &HingeMotorPart::steeringVariant)
        .Method(".ctor", &Hinge_ctor, kCtorFlags)
        .Method("Start", &StartHinge<HingeMotorPart>, kQuarnMethodPrivate)
        .Method("Update", &Hinge_Update, kQuarnMethodPrivate)
        .Method("OnRunStart", &Hinge_RigHinge)
        .Method("ApplyMotor", &Hinge_ApplyMotor)
        .Method(L::kCommand1, &Hinge_Command1)
        .Method(L::kCommand2, &Hinge_Command2)
        .Method(L::kCommand3, &Hinge_Command3)
        .Method(L::kCommand4, &Hinge_Command4)
        .Method(L::kCommand5, &Hinge_Command5)
        .Method(L::kCommand6, &Hinge_Command6);
    // Has no direction or steering fields and answers commands 1 and 2 only.
    DeclareSingleHingeFields(QuarnDeclareClass<BasicHingeMotorPart>(image, "", "BasicHingeMotorPart").Parent(behaviour))
        .Method(".ctor", &Basic_ctor, kCtorFlags)
        .Method("Start", &StartHinge<BasicHingeMotorPart>, kQuarnMethodPrivate)
        .Method("Update", &Basic_Update, kQuarnMethodPrivate)
        .Method("OnRunStart", &Basic_RigHinge)
        .Method("ApplyMotor", &Basic_ApplyMotor)
        .Method(L::kCommand1, &Basic_Command1)
        .Method(L::kCommand2, &Basic_Command2);
    // Declares its fields itself, because rotor, body, hinge, motor and axis each exist twice
    // here.
    QuarnDeclareClass<DoubleHingeMotorPart>(image, "", "DoubleHingeMotorPart")
        .Parent(behaviour)
        .Field("rotorA", &DoubleHingeMotorPart::rotorA)
        .Field("rotorB", &DoubleHingeMotorPart::rotorB)
        .Field("rotorBodyA", &DoubleHingeMotorPart::rotorBodyA)
        .Field("rotorBodyB", &DoubleHingeMotorPart::rotorBodyB)
        .Field("hingeA", &DoubleHingeMotorPart::hingeA)
        .Field("hingeB", &DoubleHingeMotorPart::hingeB)
        .Field("motorA", &DoubleHingeMotorPart::motorA)
        .Field("motorB", &DoubleHingeMotorPart::motorB)
        .Field("axisA", &DoubleHingeMotorPart::axisA)
        .Field("axisB", &DoubleHingeMotorPart::axisB)
        .Field("useLimits", &DoubleHingeMotorPart::useLimits)
        .Field("limitMin", &DoubleHingeMotorPart::limitMin)
        .Field("limitMax", &DoubleHingeMotorPart::limitMax)
        .Field("limits", &DoubleHingeMotorPart::limits)
        .Field("buildRoot", &DoubleHingeMotorPart::buildRoot)
        .Field("rigged", &DoubleHingeMotorPart::rigged)
        .Field("mountBody", &DoubleHingeMotorPart::mountBody)
        .Field("stator", &DoubleHingeMotorPart::stator)
        .Field("mountParent", &DoubleHingeMotorPart::mountParent)
        .Method("Start", &StartHinge<DoubleHingeMotorPart>, kQuarnMethodPrivate)
        .Method("Update", &Double_Update, kQuarnMethodPrivate)
        .Method("OnRunStart", &Double_RigHinge)
        .Method("ApplyMotor", &Double_ApplyMotor)
        .Method(L::kCommand1, &Double_Command1)
        .Method(L::kCommand2, &Double_Command2)
        .Method(L::kCommand5, &Double_Command5)
        .Method(L::kCommand6, &Double_Command6);
    // Handles commands 2, 3 and 4 only. The wheel shares ApplySingle with the hinge parts, which
    // is why its rotorBody, hinge, motor, mountParent and rigged members need the same names as
    // theirs.
    QuarnDeclareClass<WheelMotorPart>(image, "", "WheelMotorPart")
        .Parent(behaviour)
        .Field("rotor", &WheelMotorPart::rotor)
        .Field("rotorBody", &WheelMotorPart::rotorBody)
        .Field("hinge", &WheelMotorPart::hinge)
        .Field("mountBody", &WheelMotorPart::mountBody)
        .Field("motor", &WheelMotorPart::motor)
        .Field("buildRoot", &WheelMotorPart::buildRoot)
        .Field("axis", &WheelMotorPart::axis)
        .Field("rotorMass", &WheelMotorPart::rotorMass)
        .Field("direction", &WheelMotorPart::direction)
        .Field("rigged", &WheelMotorPart::rigged)
        .Field("mountParent", &WheelMotorPart::mountParent)
        .Field("speed", &WheelMotorPart::speed)
        .Method(".ctor", &Wheel_ctor, kCtorFlags)
        .Method("Start", &Wheel_Start, kQuarnMethodPrivate)
        .Method("Update", &Wheel_Update, kQuarnMethodPrivate)
        .Method("OnRunStart", &Wheel_RigHinge)
        .Method("ApplyMotor", &Wheel_ApplyMotor)
        .Method("WakeRotor", &Wheel_WakeRotor)
        .Method(L::kCommand3, &Wheel_Command3)
        .Method(L::kCommand4, &Wheel_Command4)
        .Method(L::kCommand2, &Wheel_Command2);
}
} // namespace Game
