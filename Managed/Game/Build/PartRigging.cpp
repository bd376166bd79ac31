/*
 * Holds the helpers that the parts' scripts share: name literals, lookups in the build tree,
 * messages, and the making of bodies and hinges. DeclarePartLiterals declares the literals, and
 * the scripts then read them through Names. The lookups turn a destroyed object into a plain null,
 * so callers can test the pointer, while the makers raise an error if the engine gives them no
 * component.
 */
#include "Managed/Game/Build/PartRigging.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace Game::Parts
{
namespace
{
namespace L = GameLiterals;

constexpr int32_t kInterpolate = 1;

using S = QuarnStringLiteral;
// Filled by position, so the order must be that of the members of Literals. A new literal needs
// its place in the struct, here and in the list of DeclarePartLiterals.
Literals s_Names{S(L::kTagBuildRoot), S(L::kNameRoot), S(L::kNameConnector), S(L::kNameRotor),
                 S(L::kNameStator), S(L::kNameRotorA), S(L::kNameRotorB), S(L::kNameRod),
                 S(L::kNameSlider), S(L::kNameSolid), S(L::kTagWater), S(L::kNameSplash), S(L::kNameFlap),
                 S(L::kNameForcePoint), S(L::kNameNozzle), S(L::kNameJet), S(L::kDirectionLeft), S(L::kDirectionRight),
                 S(L::kDirectionForward), S(L::kDirectionBack), S(L::kDirectionWheel),
                 S("OnRunStart"), S("OnBodyAdded"), S("SetIgnoredTransform"), S("BreakOff"),
                 {S(L::kRelayCommand1), S(L::kRelayCommand2), S(L::kRelayCommand3), S(L::kRelayCommand4)}};
} // namespace

const Literals& Names()
{
    return s_Names;
}

void DeclarePartLiterals()
{
    for (QuarnStringLiteral* literal :
         {&s_Names.buildRootTag, &s_Names.rootName, &s_Names.connector, &s_Names.rotor, &s_Names.stator,
          &s_Names.rotorA, &s_Names.rotorB, &s_Names.rod, &s_Names.slider, &s_Names.solid, &s_Names.waterTag,
          &s_Names.splash, &s_Names.flap, &s_Names.forcePoint, &s_Names.nozzle, &s_Names.jet, &s_Names.left,
          &s_Names.right, &s_Names.forward, &s_Names.back, &s_Names.wheel, &s_Names.onRunStart,
          &s_Names.onBodyAdded, &s_Names.setIgnoredTransform, &s_Names.breakOff, &s_Names.relay[0],
          &s_Names.relay[1], &s_Names.relay[2], &s_Names.relay[3]})
        literal->Declare();
}

M::Transform* FindBuildRoot()
{
    M::GameObject* root = M::GameObject_FindGameObjectWithTag(s_Names.buildRootTag.Get());
    return Exists(root) ? M::GameObject_get_transform(root) : nullptr;
}

M::Transform* FindChild(M::Component* self, const QuarnStringLiteral& name)
{
    M::Transform* child = M::Transform_Find(M::Component_get_transform(self), name.Get());
    return Exists(child) ? child : nullptr;
}

// Looks on the root object alone: for a part in the build that is the build root, for a piece cut
// loose by Detach the piece itself.
M::Rigidbody* RootBody(M::Component* self)
{
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    M::Rigidbody* body = M::Component_GetComponent<M::Rigidbody>(root);
    return Exists(body) ? body : nullptr;
}

void Broadcast(M::Component* from, QuarnString* message, const bool* pressed)
{
    // The pointer decides, not the value: a false flag is still boxed and sent, and null sends no
    // argument.
    QuarnObject* argument = pressed ? quarn_value_box(quarn_corlib().booleanClass, pressed) : nullptr;
    M::Component_BroadcastMessage(from, message, argument, M::kSendMessageDontRequireReceiver);
}

// Reaches the scripts on that one object and not its children, which is why Detach sends to each
// collider's object in turn.
void Send(M::Component* to, QuarnString* message, QuarnObject* argument)
{
    M::Component_SendMessage(to, message, argument, M::kSendMessageDontRequireReceiver);
}

M::Rigidbody* AddBody(M::Transform* transform)
{
    auto* body = M::GameObject_AddComponent<M::Rigidbody>(M::Component_get_gameObject(transform));
    Require(body);
    // Interpolation smooths the drawn motion between physics steps.
    M::Rigidbody_set_interpolation(body, kInterpolate);
    return body;
}

M::HingeJoint* AddHinge(M::Rigidbody* body, M::Rigidbody* mountBody, M::Vector3 axis, bool useLimits,
                        M::JointLimits limits)
{
    auto* hinge = M::GameObject_AddComponent<M::HingeJoint>(M::Component_get_gameObject(body));
    Require(hinge);
    M::Joint_set_connectedBody(hinge, mountBody);
    // The hinge turns about the body object's own origin, so a rotor's origin has to lie on its
    // shaft.
    M::Joint_set_anchor(hinge, M::Vector3{0, 0, 0});
    M::Joint_set_axis(hinge, axis);
    M::HingeJoint_set_useLimits(hinge, useLimits);
    // Stored even when useLimits is false; they then have no effect.
    M::HingeJoint_set_limits(hinge, limits);
    M::HingeJoint_set_useMotor(hinge, true);
    return hinge;
}

std::string NameOf(M::Object* object)
{
    char* text = quarn_string_to_utf8(M::Object_get_name(object));
    // Copied before the buffer, which belongs to this function, is freed. A null text gives an
    // empty name.
    std::string name = text ? text : "";
    quarn_free(text);
    return name;
}

void Log(const std::string& line)
{
    M::Debug_Log(quarn_string_new(line.c_str()));
}
} // namespace Game::Parts
