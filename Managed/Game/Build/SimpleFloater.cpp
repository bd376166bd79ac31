/*
 * Pushes a build up at the floater's position while it is in the water. OnRunStart reads the water
 * height and caches the root body; without that body FixedUpdate does nothing. Each physics step
 * derives a speed from the last reference point, then the depth, and from both a force on the root
 * body.
 */
#include "Managed/Game/Build/SimpleFloater.h"

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Time.h"

namespace Game
{
namespace
{
using namespace Parts;


void Floater_ctor(SimpleFloater* self)
{
    self->floatDepth = 0.5f;
    self->verticalDamping = 0.2f;
}

// Has to run again when the part's root changes, as rootBody stays the old one. Once that body is
// destroyed, the lift stops until the next call.
void Floater_CacheBody(SimpleFloater* self)
{
    self->ownTransform = M::Component_get_transform(self);
    self->rootBody = RootBody(self);
}

void Floater_OnRunStart(SimpleFloater* self)
{
    M::GameObject* water = M::GameObject_FindGameObjectWithTag(Names().waterTag.Get());
    Require(water);
    // Read once per run start, so water that moves later is not followed.
    self->waterLevel = M::Transform_get_position(M::GameObject_get_transform(water)).y;
    Floater_CacheBody(self);
}

void Floater_FixedUpdate(SimpleFloater* self)
{
    if (!Exists(self->rootBody))
        return;
    Require(self->ownTransform);
    const M::Vector3 position = M::Transform_get_position(self->ownTransform);
    // Measured before the depth test, so the speed is current when the floater enters the water.
    // Upright and at rest with a step of 0.02 s, y is -2 / 0.02 = -100, which at a damping of 0.2
    // adds 20 to the submersion below.
    self->measuredVelocity =
        M::Vector3_op_Division(M::Vector3_op_Subtraction(position, self->referencePoint), M::Time_get_deltaTime());
    // Twice the up vector on top of the position: the game's floaters are tuned to this
    // reference, so the measured speed keeps its offset.
    self->referencePoint =
        M::Vector3_op_Addition(position, M::Vector3_op_Division(M::Transform_get_up(self->ownTransform), 0.5f));
    self->liftPoint = position;
    // At the default depth of 0.5, a floater 0.25 above the water gives 0.5, one at the surface 1
    // and one 0.5 below it 2; there is no upper cap.
    self->submersion = 1.0f - (self->liftPoint.y - self->waterLevel) / self->floatDepth;
    // Written as a negated test so that a NaN also ends here.
    if (!(self->submersion > 0.0f))
        return;
    // A share of 0 would divide the lift by zero and fling the build.
    if (self->liftShare <= 0)
    {
        if (!self->shareReported)
            Log("SimpleFloater: liftShare must be positive, no lift");
        self->shareReported = true;
        return;
    }
    const M::Vector3 lift = M::Vector3_op_Multiply(
        M::Vector3_op_UnaryNegation(M::Physics_get_gravity()),
        self->submersion - self->measuredVelocity.y * self->verticalDamping);
    // The share splits the lift among floaters: a lift of 200 with a share of 4 gives 50 here.
    // Applied at the floater's position, the force can also tilt the build.
    self->liftForce = M::Vector3_op_Division(lift, float(self->liftShare));
    M::Rigidbody_AddForceAtPosition(self->rootBody, self->liftForce, position, M::kForceModeForce);
}
} // namespace

void DeclareSimpleFloater(QuarnImage* image)
{
    using F = SimpleFloater;
    QuarnDeclareClass<SimpleFloater>(image, "", "SimpleFloater")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("waterLevel", &F::waterLevel, kQuarnFieldPrivate)
        .Field("floatDepth", &F::floatDepth)
        .Field("verticalDamping", &F::verticalDamping)
        .Field("liftShare", &F::liftShare)
        .Field("submersion", &F::submersion, kQuarnFieldPrivate)
        .Field("liftPoint", &F::liftPoint, kQuarnFieldPrivate)
        .Field("liftForce", &F::liftForce, kQuarnFieldPrivate)
        .Field("rootBody", &F::rootBody, kQuarnFieldPrivate)
        .Field("measuredVelocity", &F::measuredVelocity, kQuarnFieldPrivate)
        .Field("referencePoint", &F::referencePoint, kQuarnFieldPrivate)
        .Field("ownTransform", &F::ownTransform, kQuarnFieldPrivate)
        .Field("shareReported", &F::shareReported, kQuarnFieldPrivate)
        .Method(".ctor", &Floater_ctor, kCtorFlags)
        .Method("OnRunStart", &Floater_OnRunStart)
        .Method("CacheBody", &Floater_CacheBody)
        .Method("FixedUpdate", &Floater_FixedUpdate, kQuarnMethodPrivate);
}
} // namespace Game
