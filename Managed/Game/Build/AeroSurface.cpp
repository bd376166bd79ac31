/*
 * Turns a part's motion into a force on the body it is mounted on. Awake finds the part's children
 * and mesh centre; OnRunStart then settles the facing, the body and the first measuring point.
 * Commands push nothing themselves: they change stored factors and steering input, which the fixed
 * update reads when it works out a velocity, an attack angle and finally lift or thrust. Without a
 * body the update still tracks motion but applies no force.
 */
#include "Managed/Game/Build/AeroSurface.h"

#include <cmath>

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Time.h"

namespace Game
{
namespace
{
using namespace Parts;
namespace L = GameLiterals;

// Makes attackAngle degrees, so liftFactor counts per degree.
constexpr float kDegreesPerRadian = 57.29578f;


void Aero_ctor(AeroSurface* self)
{
    self->liftFactor = 5.0f;
    self->controlFactor = 1.0f;
    self->propellerFactor = 1.0f;
    self->steeringFactor = 1.0f;
}

/// Where a wing measures its speed: the force point's child, else the mesh centre.
M::Vector3 MeasuringPoint(AeroSurface* self)
{
    if (Exists(self->forcePoint))
        return M::Transform_get_position(self->forcePoint);
    return M::Transform_TransformPoint(M::Component_get_transform(self), self->pointOffset);
}

// A missing force point is allowed, since MeasuringPoint falls back to the mesh centre, and a
// missing flap matters only once a control command arrives. The mesh is required at once.
void Aero_Awake(AeroSurface* self)
{
    self->flap = FindChild(self, Names().flap);
    self->forcePoint = FindChild(self, Names().forcePoint);
    M::MeshFilter* filter = M::Component_GetComponent<M::MeshFilter>(self);
    Require(filter);
    M::Mesh* mesh = M::MeshFilter_get_mesh(filter);
    Require(mesh);
    M::Bounds bounds = M::Mesh_get_bounds(mesh);
    self->pointOffset = M::Bounds_get_center(&bounds);
}

void Aero_OnRunStart(AeroSurface* self)
{
    const M::Vector3 forward = M::Transform_get_forward(M::Component_get_transform(self));
    const struct
    {
        M::Vector3 axis;
        bool reversed;
    } facings[] = {{{-1, 0, 0}, true}, {{1, 0, 0}, false}, {{0, 0, -1}, true}, {{0, 0, 1}, false}};
    // The rows exclude one another, so the loop needs no break. A wing facing up, down or askew
    // matches none and keeps the value it had.
    for (const auto& facing : facings)
        if (M::Vector3_op_Equality(forward, facing.axis))
        {
            self->reversed = facing.reversed;
            Log(facing.reversed ? "AeroSurface: reversed" : "AeroSurface: normal");
        }
    self->mountBody = RootBody(self);
    // Measured from the point of before the run, the first step's speed would grow with the
    // part's distance from where it last stood (the origin at first).
    self->lastPoint = MeasuringPoint(self);
}

/// A steering command adds its sign while held and takes it back on release.
void Steer(float* axis, float sign, bool pressed)
{
    *axis += pressed ? sign : -sign;
}

// This and Aero_XMinus share x: both held give 1 - 1 = 0, and releasing one leaves the other's
// sign. Each press therefore needs its release.
void Aero_XPlus(AeroSurface* self, bool pressed)
{
    Steer(&self->steerInput.x, 1.0f, pressed);
}
void Aero_XMinus(AeroSurface* self, bool pressed)
{
    Steer(&self->steerInput.x, -1.0f, pressed);
}
void Aero_ZPlus(AeroSurface* self, bool pressed)
{
    Steer(&self->steerInput.z, 1.0f, pressed);
}
void Aero_ZMinus(AeroSurface* self, bool pressed)
{
    Steer(&self->steerInput.z, -1.0f, pressed);
}

/// A held control command: the gain with the sign given, the flap tilted by tilt × 12°.
void Control(AeroSurface* self, float gainSign, float tilt)
{
    self->controlFactor = gainSign * self->controlGain;
    Require(self->flap);
    // The tilt is added to the present angle while the gain is overwritten: on a normal wing
    // Command1 and then Command2 gives -12 + 12 = 0 degrees, with the gain of Command2.
    M::Vector3 angles = M::Transform_get_localEulerAngles(self->flap);
    angles.z += tilt * kFlapAngle;
    M::Transform_set_localEulerAngles(self->flap, angles);
}

// The flap is set to zero angles, not tilted back, so zero must be its rest pose.
void ReleaseControl(AeroSurface* self)
{
    self->controlFactor = 1.0f;
    Require(self->flap);
    M::Transform_set_localEulerAngles(self->flap, M::Vector3{0, 0, 0});
}

// With a controlGain of 2, a normal wing gets factor 2 and a flap at -12 degrees, a reversed one
// factor -2 and +12. Command2 is the mirror image.
void Aero_Control1(AeroSurface* self, bool pressed)
{
    if (!pressed)
    {
        ReleaseControl(self);
        self->steerInput.x = 0.0f;
    }
    else if (self->reversed)
        Control(self, -1.0f, 1.0f);
    else
        Control(self, 1.0f, -1.0f);
}

void Aero_Control2(AeroSurface* self, bool pressed)
{
    if (!pressed)
        ReleaseControl(self);
    else if (self->reversed)
        Control(self, 1.0f, -1.0f);
    else
        Control(self, -1.0f, 1.0f);
}

void Aero_FixedUpdate(AeroSurface* self)
{
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 forward = M::Transform_get_forward(own);
    if (!self->propellerMode)
    {
        const M::Vector3 point = MeasuringPoint(self);
        // Moving 0.4 units in a 0.02 s step gives 20 units per second.
        self->velocity = M::Vector3_op_Division(M::Vector3_op_Subtraction(point, self->lastPoint), M::Time_get_deltaTime());
        self->lastPoint = point;
    }
    else if (Exists(self->mountBody))
    {
        M::Vector3 v = M::Rigidbody_get_angularVelocity(self->mountBody);
        // Steering slows a blade only while its forward points the same way: with x held positive,
        // forward.x = 0.8 and a steeringFactor of 1, v is scaled by 0.2. The x and z cuts
        // multiply.
        const float s = self->steeringFactor, ix = self->steerInput.x, iz = self->steerInput.z;
        if (ix > 0 && forward.x > 0)
            v = M::Vector3_op_Multiply(v, 1.0f - forward.x * s);
        if (ix < 0 && forward.x < 0)
            v = M::Vector3_op_Multiply(v, 1.0f + forward.x * s);
        if (iz < 0 && forward.z < 0)
            v = M::Vector3_op_Multiply(v, 1.0f + forward.z * s);
        if (iz > 0 && forward.z > 0)
            v = M::Vector3_op_Multiply(v, 1.0f - forward.z * s);
        self->velocity = v;
    }
    self->upAxis = M::Transform_get_up(own);
    self->leftAxis = M::Vector3_op_UnaryNegation(M::Transform_get_right(own));
    const M::Vector3 direction = M::Vector3_Normalize(self->velocity);
    // Signed angle from leftAxis to the motion, about forward: moving along leftAxis gives 0,
    // sinking straight against upAxis gives +90 and so lift upward.
    self->attackAngle = std::atan2(M::Vector3_Dot(forward, M::Vector3_Cross(self->leftAxis, direction)),
                                   M::Vector3_Dot(self->leftAxis, direction)) *
                        kDegreesPerRadian;
    if (!Exists(self->mountBody))
        return;
    const float speed = M::Vector3_Magnitude(self->velocity);
    if (self->propellerMode)
    {
        // Speed is a magnitude, so the blade pushes the same way whichever way the rotor spins.
        M::Rigidbody_AddForceAtPosition(self->mountBody,
                                        M::Vector3_op_Multiply(self->upAxis, speed * self->propellerFactor),
                                        M::Transform_get_position(own), M::kForceModeForce);
        return;
    }
    // An angle of 4, liftFactor 5, speed 10 and controlFactor 1 give 4 * 5 * 10 / 2 = 100.
    self->lift = M::Vector3_op_Multiply(self->upAxis,
                                        self->attackAngle * self->liftFactor * speed * self->controlFactor / 2.0f);
    M::Rigidbody_AddForceAtPosition(self->mountBody, self->lift, M::Transform_TransformPoint(own, self->pointOffset),
                                    M::kForceModeForce);
}
} // namespace

// The command methods take their names from the same literals the build controller broadcasts,
// which is what connects a command to its handler here.
void DeclareAeroSurface(QuarnImage* image)
{
    using F = AeroSurface;
    QuarnDeclareClass<AeroSurface>(image, "", "AeroSurface")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("mountBody", &F::mountBody, kQuarnFieldPrivate)
        .Field("velocity", &F::velocity, kQuarnFieldPrivate)
        .Field("lastPoint", &F::lastPoint, kQuarnFieldPrivate)
        .Field("liftFactor", &F::liftFactor)
        .Field("upAxis", &F::upAxis, kQuarnFieldPrivate)
        .Field("leftAxis", &F::leftAxis, kQuarnFieldPrivate)
        .Field("attackAngle", &F::attackAngle, kQuarnFieldPrivate)
        .Field("forcePoint", &F::forcePoint, kQuarnFieldPrivate)
        .Field("pointOffset", &F::pointOffset, kQuarnFieldPrivate)
        .Field("lift", &F::lift, kQuarnFieldPrivate)
        .Field("controlFactor", &F::controlFactor, kQuarnFieldPrivate)
        .Field("controlGain", &F::controlGain)
        .Field("reversed", &F::reversed, kQuarnFieldPrivate)
        .Field("flap", &F::flap, kQuarnFieldPrivate)
        .Field("propellerMode", &F::propellerMode)
        .Field("propellerFactor", &F::propellerFactor)
        .Field("steeringFactor", &F::steeringFactor)
        .Field("steerInput", &F::steerInput, kQuarnFieldPrivate)
        .Method(".ctor", &Aero_ctor, kCtorFlags)
        .Method("Awake", &Aero_Awake, kQuarnMethodPrivate)
        .Method("OnRunStart", &Aero_OnRunStart)
        .Method("FixedUpdate", &Aero_FixedUpdate, kQuarnMethodPrivate)
        .Method(L::kCommand3, &Aero_ZPlus)
        .Method(L::kCommand4, &Aero_ZMinus)
        .Method(L::kCommand5, &Aero_XMinus)
        .Method(L::kCommand6, &Aero_XPlus)
        .Method(L::kCommand1, &Aero_Control1)
        .Method(L::kCommand2, &Aero_Control2);
}
} // namespace Game
