/*
 * Pushes the body at the top of the part's hierarchy through a nozzle while a command is held and
 * the part is on its working side of the water. Start gathers the scene references, and
 * Thruster_OnRunStart needs the nozzle and build root found there. Update then refreshes the side
 * flag, the command handler sets the thrust flag, and FixedUpdate turns the two into force and jet
 * emission.
 */
#include "Managed/Game/Build/Thruster.h"

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"

namespace Game
{
namespace
{
using namespace Parts;
namespace L = GameLiterals;


void Thruster_Start(Thruster* self)
{
    // The water's transform is kept, not its height, so Update follows a level that moves.
    M::GameObject* water = M::GameObject_FindGameObjectWithTag(Names().waterTag.Get());
    Require(water);
    self->referenceLevel = M::GameObject_get_transform(water);
    self->buildRoot = FindBuildRoot();
    self->nozzle = FindChild(self, Names().nozzle);
    Require(self->nozzle);
    M::Transform* jet = M::Transform_Find(self->nozzle, Names().jet.Get());
    Require(jet);
    self->jet = M::Component_GetComponent<M::ParticleEmitter>(jet);
}

void Thruster_OnRunStart(Thruster* self)
{
    M::Transform* own = M::Component_get_transform(self);
    // Read before the part is moved under buildRoot: afterwards the topmost transform could be a
    // different one, and mountBody would come from the wrong object.
    self->hierarchyRoot = M::Transform_get_root(own);
    self->mountBody = M::Component_GetComponent<M::Rigidbody>(self->hierarchyRoot);
    Require(self->nozzle);
    // The nozzle goes to the old root and so keeps riding with the pushed body, while the part
    // itself moves under buildRoot. Passing true preserves both world poses.
    M::Transform_SetParent(self->nozzle, self->hierarchyRoot, true);
    M::Transform_SetParent(own, self->buildRoot, true);
    M::Transform* parent = M::Transform_get_parent(own);
    Log("Thruster: mounted on " + (Exists(parent) ? NameOf(parent) : std::string()));
    Send(self->nozzle, Names().onRunStart.Get());
}

/// Every frame: which side of the water level the part is on; a part whose nozzle went goes too.
void Thruster_Update(Thruster* self)
{
    Require(self->referenceLevel);
    const float own = M::Transform_get_position(M::Component_get_transform(self)).y;
    const float level = M::Transform_get_position(self->referenceLevel).y;
    // Both comparisons include equality, so a part exactly at the level is active in either mode.
    // With the level at 0, a height of -0.5 is active only in water mode.
    self->onActiveSide = self->waterMode ? own <= level : own >= level;
    if (!Exists(self->nozzle))
        M::Object_Destroy(M::Component_get_gameObject(self));
}

/// Every physics step: the push through the nozzle while held on the working side.
void Thruster_FixedUpdate(Thruster* self)
{
    // The root is unset until run start, so nothing is pushed and the jet is not required before
    // then.
    if (!Exists(self->hierarchyRoot))
        return;
    Require(self->jet);
    if (self->thrusting && self->onActiveSide && Exists(self->mountBody) && Exists(self->nozzle))
    {
        const M::Vector3 local = self->waterMode ? M::Vector3{1, 0, 0} : M::Vector3{0, 0, -1};
        const float push = self->waterMode ? kWaterThrust : kAirThrust;
        // The direction is turned into world space first: an unrotated nozzle gives (10, 0, 0) in
        // water mode and (0, 0, -20) otherwise.
        const M::Vector3 force = M::Vector3_op_Multiply(M::Transform_TransformDirection(self->nozzle, local), push);
        M::Rigidbody_AddForceAtPosition(self->mountBody, force,
                                        M::Transform_get_position(M::Component_get_transform(self->jet)),
                                        M::kForceModeForce);
        M::ParticleEmitter_set_emit(self->jet, true);
    }
    else
        M::ParticleEmitter_set_emit(self->jet, false);
}

// Bound to two commands that share one flag, so the latest message decides.
void Thruster_Command(Thruster* self, bool pressed)
{
    self->thrusting = pressed;
}
} // namespace

void DeclareThruster(QuarnImage* image)
{
    using F = Thruster;
    QuarnDeclareClass<Thruster>(image, "", "Thruster")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("mountBody", &F::mountBody, kQuarnFieldPrivate)
        .Field("jet", &F::jet, kQuarnFieldPrivate)
        .Field("nozzle", &F::nozzle, kQuarnFieldPrivate)
        .Field("buildRoot", &F::buildRoot, kQuarnFieldPrivate)
        .Field("thrusting", &F::thrusting, kQuarnFieldPrivate)
        .Field("hierarchyRoot", &F::hierarchyRoot, kQuarnFieldPrivate)
        .Field("referenceLevel", &F::referenceLevel, kQuarnFieldPrivate)
        .Field("onActiveSide", &F::onActiveSide, kQuarnFieldPrivate)
        .Field("waterMode", &F::waterMode)
        .Method("Start", &Thruster_Start, kQuarnMethodPrivate)
        .Method("OnRunStart", &Thruster_OnRunStart)
        .Method("Update", &Thruster_Update, kQuarnMethodPrivate)
        .Method("FixedUpdate", &Thruster_FixedUpdate, kQuarnMethodPrivate)
        .Method(L::kCommand1, &Thruster_Command)
        .Method(L::kCommand3, &Thruster_Command);
}
} // namespace Game
