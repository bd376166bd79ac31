#pragma once
// What the build's parts share: the build tree's searches, messages with a pressed flag, the
// hinge a motor part drives, and its log lines.
#include <string>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/JointMotor.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace Game::Parts
{
namespace M = OrvexEngine;

/// The flags of a declared constructor.
inline constexpr uint32_t kCtorFlags = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;

/// The build tree's names and the parts' messages, declared once with the assembly.
struct Literals
{
    QuarnStringLiteral buildRootTag, rootName, connector, rotor, stator, rotorA, rotorB, rod, slider, solid;
    QuarnStringLiteral waterTag, splash, flap, forcePoint, nozzle, jet;
    QuarnStringLiteral left, right, forward, back, wheel;
    QuarnStringLiteral onRunStart, onBodyAdded, setIgnoredTransform, breakOff;
    QuarnStringLiteral relay[4];
};
const Literals& Names();
void DeclarePartLiterals();

/// Existence as scripts test it: false for null and for a destroyed object.
inline bool Exists(M::Object* object)
{
    return M::Object_op_Implicit(object);
}
/// The transform of the object with the build-root tag; null when there is none.
M::Transform* FindBuildRoot();
/// The child of the component's transform with the name, or null.
M::Transform* FindChild(M::Component* self, const QuarnStringLiteral& name);
/// The Rigidbody on the root of the component's hierarchy, or null.
M::Rigidbody* RootBody(M::Component* self);
/// Raises the engine's null-reference error when the object is missing.
inline void Require(M::Object* object)
{
    if (!Exists(object)) [[unlikely]]
        quarn_throw_null_reference();
}

/// Broadcast into the component's hierarchy, no receiver required; with the pressed flag
/// as the argument when given.
void Broadcast(M::Component* from, QuarnString* message, const bool* pressed = nullptr);
void Send(M::Component* to, QuarnString* message, QuarnObject* argument = nullptr);

/// A Rigidbody added to the transform's object.
M::Rigidbody* AddBody(M::Transform* transform);
/// A hinge on the body's object to mountBody: anchor at the origin, the axis, limits as
/// given and the motor driving.
M::HingeJoint* AddHinge(M::Rigidbody* body, M::Rigidbody* mountBody, M::Vector3 axis, bool useLimits,
                        M::JointLimits limits);

/// The object's name in UTF-8.
std::string NameOf(M::Object* object);
void Log(const std::string& line);
} // namespace Game::Parts
