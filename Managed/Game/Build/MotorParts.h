#pragma once
// The motor parts: at run start each detaches its rotor (or two), gives it a body and joins it
// to the body it sits on with a hinge whose motor its command handlers set; ApplyMotor writes
// the motor each frame and removes the part once its rotor body or its mount is gone.
//   HingeMotorPart:       Command1..6; Command1..4 relay to the rotor first
//   BasicHingeMotorPart:  Command1, Command2
//   DoubleHingeMotorPart: Command1, Command2 (joint B), Command5, Command6 (joint A)
//   WheelMotorPart:       Command3, Command4, Command2
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/JointMotor.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
/// The fields of the single-hinge classes, in their order; a C++ base only (each class
/// derives from MonoBehaviour for scripts).
struct SingleHingeFields : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* rotor;
    OrvexEngine::Rigidbody* rotorBody;
    OrvexEngine::HingeJoint* hinge;
    OrvexEngine::JointMotor motor;
    float motorForce;
    float speed;
    float maxAngularVelocity;
    OrvexEngine::Vector3 axis;
    bool useLimits;
    float limitMin, limitMax;
    OrvexEngine::JointLimits limits;
    OrvexEngine::Transform* buildRoot;
    bool rigged;
    OrvexEngine::Rigidbody* mountBody;
    OrvexEngine::Transform* stator;
    OrvexEngine::Transform* mountParent;
};

struct HingeMotorPart : SingleHingeFields
{
    QuarnString* direction;
    bool steeringVariant;
};

struct BasicHingeMotorPart : SingleHingeFields
{
};

struct DoubleHingeMotorPart : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform *rotorA, *rotorB;
    OrvexEngine::Rigidbody *rotorBodyA, *rotorBodyB;
    OrvexEngine::HingeJoint *hingeA, *hingeB;
    OrvexEngine::JointMotor motorA, motorB;
    OrvexEngine::Vector3 axisA, axisB;
    bool useLimits;
    float limitMin, limitMax;
    OrvexEngine::JointLimits limits;
    OrvexEngine::Transform* buildRoot;
    bool rigged;
    OrvexEngine::Rigidbody* mountBody;
    OrvexEngine::Transform* stator;
    OrvexEngine::Transform* mountParent;
};

struct WheelMotorPart : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* rotor;
    OrvexEngine::Rigidbody* rotorBody;
    OrvexEngine::HingeJoint* hinge;
    OrvexEngine::Rigidbody* mountBody;
    OrvexEngine::JointMotor motor;
    OrvexEngine::Transform* buildRoot;
    OrvexEngine::Vector3 axis;
    float rotorMass;
    QuarnString* direction;
    bool rigged;
    OrvexEngine::Transform* mountParent;
    float speed;
};

/// The force every hinge motor keeps; the wheel's while a command is held.
inline constexpr float kHingeMotorForce = 20000.0f;
inline constexpr float kWheelMotorForce = 100.0f;

void DeclareMotorParts(QuarnImage* image);
} // namespace Game
