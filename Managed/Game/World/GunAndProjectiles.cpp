// The ray-aimed gun, the shot it fires and the projectile an enemy throws at the build.
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/Game/World/WeaponsShared.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Time.h"

namespace Game::Weapons
{
namespace
{
struct ReloadRoutine : ScriptRoutine
{
    RaycastGun* owner;
};

struct RemoveLaterRoutine : ScriptRoutine
{
    AimedProjectile* owner;
};

QuarnStringLiteral s_Reload("Reload");
QuarnStringLiteral s_RemoveLater("RemoveLater");

// Begins loaded; ready becomes true again only through Reload, which a shot has to start first.
void RaycastGun_ctor(RaycastGun* self)
{
    self->ready = true;
}

void RaycastGun_Start(RaycastGun* self)
{
    self->muzzle = Parts::FindChild(self, Names().muzzle);
    self->gunAudio = M::Component_GetComponent<M::AudioSource>(self);
}

// Casts a ray each frame, even while reloading, so gunHit follows the aim. The ray begins at the
// muzzle but runs along the gun's own forward direction. What counts is the collider the ray
// reports: if its object is not named as an enemy, there is no shot.
void RaycastGun_Update(RaycastGun* self)
{
    Require(self->muzzle);
    const M::Vector3 forward = M::Transform_get_forward(M::Component_get_transform(self));
    if (!M::Physics_Raycast(M::Transform_get_position(self->muzzle), forward, &self->gunHit, kGunRange))
        return;
    M::Collider* hit = M::RaycastHit_get_collider(&self->gunHit);
    if (!Exists(hit) || !IsNamed(ObjectOf(hit), Names().enemy) || !self->ready)
        return;
    // Cleared before the shot is made, so the following frames can't fire until Reload sets it
    // again.
    self->ready = false;
    M::MonoBehaviour_StartCoroutine(self, s_Reload.Get(), nullptr);
    Require(self->gunAudio);
    M::AudioSource_PlayOneShot(self->gunAudio, self->shotSound, 1.0f);
    // The shot takes the muzzle's rotation, which sets its course if it flies along its own
    // forward direction, as Projectile_Update does.
    Spawn(self->shotPrefab, M::Transform_get_position(self->muzzle), M::Transform_get_rotation(self->muzzle));
}

// Step 0 waits kGunReload and step 1 makes the gun ready, provided it still exists after the wait.
bool Reload_MoveNext(ReloadRoutine* self)
{
    if (self->step == 0)
        return YieldWait(self, kGunReload, 1);
    if (self->step == 1 && Exists(self->owner))
        self->owner->ready = true;
    return EndRoutine(self);
}

void Projectile_ctor(Projectile* self)
{
    self->armed = true;
    self->projectileSpeed = 2;
}

void Projectile_Update(Projectile* self)
{
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 step =
        M::Vector3_op_Multiply(M::Transform_get_forward(own), self->projectileSpeed * M::Time_get_deltaTime());
    M::Transform_set_position(own, M::Vector3_op_Addition(M::Transform_get_position(own), step));
}

// Hits one enemy at most. Objects with other names are ignored and leave the projectile flying and
// armed.
void Projectile_OnTriggerEnter(Projectile* self, M::Collider* other)
{
    M::GameObject* target = ObjectOf(other);
    if (!IsNamed(target, Names().enemy) || !self->armed)
        return;
    Log(NameOf(target));
    // Disarmed before the message goes out, so another contact before the object is gone kills
    // nothing more.
    self->armed = false;
    SendTo(target, Names().dieWithEffectD.Get());
    M::Object_Destroy(ObjectOf(self));
}

void AimedProjectile_ctor(AimedProjectile* self)
{
    self->flying = true;
    self->flightSpeed = 30;
}

// Fixes the course once, from the build root's position at this moment; the projectile does not
// follow a build that moves afterwards. It must run before the first Update, which needs
// flightDirection.
void AimedProjectile_Start(AimedProjectile* self)
{
    // OnTriggerEnter tells fellow projectiles by this name, so that two meeting in the air pass
    // through each other.
    M::Object_set_name(ObjectOf(self), Names().projectile.Get());
    self->projectileCollider = M::Component_GetComponent<M::Collider>(self);
    self->projectileBody = M::Component_GetComponent<M::Rigidbody>(self);
    self->impactAudio = M::Component_GetComponent<M::AudioSource>(self);
    self->buildRootObject = M::GameObject_FindGameObjectWithTag(Names().buildRootTag.Get());
    Require(self->buildRootObject);
    M::Transform* own = M::Component_get_transform(self);
    // Target minus own position, not yet of unit length: a root at (10, 0, 0) seen from (4, 0, 0)
    // gives (6, 0, 0). Update normalizes it, so distance doesn't affect speed.
    self->flightDirection = M::Vector3_op_Subtraction(
        M::Transform_get_position(M::GameObject_get_transform(self->buildRootObject)), M::Transform_get_position(own));
    M::Transform_set_rotation(own, M::Quaternion_LookRotation(self->flightDirection, M::Vector3_get_up()));
}

// The direction (6, 0, 0) becomes (1, 0, 0); at speed 30 a 0.02 second frame moves it 0.6 units.
// Once flying is false, the object moves only with its parent.
void AimedProjectile_Update(AimedProjectile* self)
{
    if (!self->flying)
        return;
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 step = M::Vector3_op_Multiply(M::Vector3_Normalize(self->flightDirection),
                                                   M::Time_get_deltaTime() * self->flightSpeed);
    M::Transform_set_position(own, M::Vector3_op_Addition(M::Transform_get_position(own), step));
}

// The first contact with anything but another projectile ends the flight: it deals 1 damage, fixes
// the projectile to what it touched and starts the timed removal.
void AimedProjectile_OnTriggerEnter(AimedProjectile* self, M::Collider* other)
{
    M::GameObject* touched = ObjectOf(other);
    if (!self->flying || IsNamed(touched, Names().projectile))
        return;
    // Cleared first: it stops Update's motion and turns away further contacts, so the damage is
    // dealt once.
    self->flying = false;
    Require(self->impactAudio);
    M::AudioSource_Play(self->impactAudio);
    Log(NameOf(other));
    M::Transform* otherTransform = M::Component_get_transform(other);
    // A connector passes the hit on to the part that owns it.
    if (IsNamed(touched, Names().connector))
    {
        M::Transform* part = M::Transform_get_parent(otherTransform);
        Require(part);
        SendDamage(M::Component_get_gameObject(part), 1);
    }
    else
        SendDamage(touched, 1);
    // Without collider and body the stuck projectile no longer collides or is moved by physics,
    // and simply follows its new parent.
    M::Object_Destroy(self->projectileCollider);
    M::Object_Destroy(self->projectileBody);
    // The parent is the touched object itself, even for a connector, whose damage went to the part
    // above it.
    M::Transform_SetParent(M::Component_get_transform(self), otherTransform, true);
    M::MonoBehaviour_StartCoroutine(self, s_RemoveLater.Get(), nullptr);
}

// Waits kProjectileStickTime, then destroys the whole object. The owner is checked because it may
// have gone during the wait, for instance along with the object it stuck to.
bool RemoveLater_MoveNext(RemoveLaterRoutine* self)
{
    if (self->step == 0)
        return YieldWait(self, kProjectileStickTime, 1);
    if (self->step == 1 && Exists(self->owner))
        M::Object_Destroy(ObjectOf(self->owner));
    return EndRoutine(self);
}
} // namespace

// Reload and RemoveLater are registered under the texts of s_Reload and s_RemoveLater, by which
// StartCoroutine finds them; a name changed in one place only would break the start.
void DeclareGunAndProjectiles(QuarnImage* image)
{
    s_Reload.Declare();
    s_RemoveLater.Declare();
    QuarnClass* gun = QuarnDeclareClass<RaycastGun>(image, "", "RaycastGun")
                          .Parent(QuarnClassOf<M::MonoBehaviour>)
                          .Field("gunHit", &RaycastGun::gunHit)
                          .Field("shotPrefab", &RaycastGun::shotPrefab)
                          .Field("ready", &RaycastGun::ready)
                          .Field("muzzle", &RaycastGun::muzzle)
                          .Field("gunAudio", &RaycastGun::gunAudio)
                          .Field("shotSound", &RaycastGun::shotSound)
                          .Method(".ctor", &RaycastGun_ctor, Parts::kCtorFlags)
                          .Method("Start", &RaycastGun_Start, kQuarnMethodPrivate)
                          .Method("Update", &RaycastGun_Update, kQuarnMethodPrivate);
    DeclareNamedRoutine<ReloadRoutine, RaycastGun>(image, gun, "Reload", "<Reload>c__Iterator0", &Reload_MoveNext);

    QuarnDeclareClass<Projectile>(image, "", "Projectile")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("armed", &Projectile::armed)
        .Field("projectileSpeed", &Projectile::projectileSpeed)
        .Method(".ctor", &Projectile_ctor, Parts::kCtorFlags)
        .Method("Update", &Projectile_Update, kQuarnMethodPrivate)
        .Method("OnTriggerEnter", &Projectile_OnTriggerEnter, kQuarnMethodPrivate);

    QuarnClass* aimed = QuarnDeclareClass<AimedProjectile>(image, "", "AimedProjectile")
                            .Parent(QuarnClassOf<M::MonoBehaviour>)
                            .Field("buildRootObject", &AimedProjectile::buildRootObject)
                            .Field("flightDirection", &AimedProjectile::flightDirection)
                            .Field("flying", &AimedProjectile::flying)
                            .Field("flightSpeed", &AimedProjectile::flightSpeed)
                            .Field("projectileBody", &AimedProjectile::projectileBody)
                            .Field("projectileCollider", &AimedProjectile::projectileCollider)
                            .Field("impactAudio", &AimedProjectile::impactAudio)
                            .Method(".ctor", &AimedProjectile_ctor, Parts::kCtorFlags)
                            .Method("Start", &AimedProjectile_Start, kQuarnMethodPrivate)
                            .Method("Update", &AimedProjectile_Update, kQuarnMethodPrivate)
                            .Method("OnTriggerEnter", &AimedProjectile_OnTriggerEnter, kQuarnMethodPrivate);
    DeclareNamedRoutine<RemoveLaterRoutine, AimedProjectile>(image, aimed, "RemoveLater",
                                                             "<RemoveLater>c__Iterator0", &RemoveLater_MoveNext);
}
} // namespace Game::Weapons
