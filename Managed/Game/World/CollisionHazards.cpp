// What collisions set off: the contact bomb, the build's ramming rules against enemies by the
// damage kind of the part that struck, and the contact messenger.
#include "Managed/Game/World/WeaponsShared.h"
#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"

namespace Game::Weapons
{
namespace
{
QuarnStringLiteral s_RunStartLine("CollisionDamage: run start");
QuarnStringLiteral s_BodyAddedLine("CollisionDamage: body added");
QuarnStringLiteral s_ContactLine("ContactMessenger: contact");

// Doubles as the null check for the collision handlers, which call it before they read anything
// else from the collision.
int32_t ContactCount(M::Collision* collision)
{
    if (!collision)
        quarn_throw_null_reference();
    return LengthOf(M::Collision_get_contacts(collision));
}

// Points into the contacts array itself; index has to be below ContactCount for the same
// collision.
M::ContactPoint* ContactAt(M::Collision* collision, int32_t index)
{
    return static_cast<M::ContactPoint*>(
        quarn_array_element_address(M::Collision_get_contacts(collision), sizeof(M::ContactPoint), index));
}

void ContactBomb_ctor(ContactBomb* self)
{
    self->explosionForce = 500;
    self->explosionRadius = 5;
}

// Explodes once for each contact whose collider has a rigidbody. Contacts without one, such as
// plain scenery, neither set the bomb off nor destroy it.
void ContactBomb_OnCollisionEnter(ContactBomb* self, M::Collision* collision)
{
    const int32_t count = ContactCount(collision);
    for (int32_t i = 0; i < count; ++i)
    {
        M::Collider* other = M::ContactPoint_get_otherCollider(ContactAt(collision, i));
        M::Rigidbody* body = Exists(other) ? M::Collider_get_attachedRigidbody(other) : nullptr;
        if (!Exists(body))
            continue;
        // The blast is centred on the bomb and not on the contact point, so the force pushes the
        // body away from the bomb.
        const M::Vector3 at = PositionOf(self);
        Spawn(self->explosionPrefabA, at, M::Quaternion_get_identity());
        Spawn(self->explosionPrefabB, at, M::Quaternion_get_identity());
        // Damage goes to the object of the collider that was touched, while the force goes to its
        // attached rigidbody, which may belong to a different object.
        SendDamage(ObjectOf(other), kBombDamage);
        M::Rigidbody_AddExplosionForce(body, self->explosionForce, at, self->explosionRadius);
        // The destroy waits for the frame's end: later contacts of this collision explode too.
        M::Object_Destroy(ObjectOf(self));
    }
}

void CollisionDamage_Start(CollisionDamage* self)
{
    self->ownBody = M::Component_GetComponent<M::Rigidbody>(self);
}

void CollisionDamage_OnRunStart(CollisionDamage*)
{
    M::Debug_Log(s_RunStartLine.Get());
}

void CollisionDamage_OnBodyAdded(CollisionDamage* self)
{
    M::Debug_Log(s_BodyAddedLine.Get());
    // Looks the body up again if Start found none, so a rigidbody added later is picked up; one
    // already held is kept.
    if (!Exists(self->ownBody))
        self->ownBody = M::Component_GetComponent<M::Rigidbody>(self);
}

float AngularSpeed(CollisionDamage* self)
{
    Require(self->ownBody);
    return M::Vector3_Magnitude(M::Rigidbody_get_angularVelocity(self->ownBody));
}

// Goes through the contacts and acts on those whose other collider is named as an enemy. What the
// enemy is sent depends on the own part that struck it: a connector goes by speed alone, any other
// part by its DamageKind. An enemy touching at several points is handled once for each.
void CollisionDamage_OnCollisionEnter(CollisionDamage* self, M::Collision* collision)
{
    const int32_t count = ContactCount(collision);
    // Belongs to the collision as a whole, so it is read once and shared by all contacts. It comes
    // after ContactCount, which has ruled out a null collision.
    const float relativeSpeed = M::Vector3_Magnitude(M::Collision_get_relativeVelocity(collision));
    const Literals& names = Names();
    for (int32_t i = 0; i < count; ++i)
    {
        M::ContactPoint* contact = ContactAt(collision, i);
        M::Collider* other = M::ContactPoint_get_otherCollider(contact);
        if (!Exists(other) || !IsNamed(ObjectOf(other), names.enemy))
            continue;
        M::GameObject* enemy = ObjectOf(other);
        M::Collider* own = M::ContactPoint_get_thisCollider(contact);
        Require(own);
        M::GameObject* struck = ObjectOf(own);
        // Connectors are settled before the DamageKind lookup, so they need no such component.
        if (IsNamed(struck, names.connector))
        {
            if (relativeSpeed > kConnectorRamSpeed)
                SendTo(enemy, names.dieWithCorpse.Get());
            continue;
        }
        auto* kind = M::GameObject_GetComponent<DamageKind>(struck);
        // A struck part without a DamageKind ends the handling of the whole collision, unlike the
        // continue statements above, which move on to the next contact.
        if (!Exists(kind))
            return;
        switch (kind->kind)
        {
        // Kind 0 needs a relative speed strictly above kPartRamSpeed; a slower touch sends
        // nothing.
        case 0:
            if (relativeSpeed > kPartRamSpeed)
                SendTo(enemy, names.dieWithCorpse.Get());
            break;
        case 3:
            if (AngularSpeed(self) >= kSpinRamSpeed)
                SendTo(enemy, names.dieWithEffectC.Get());
            else if (relativeSpeed < kSlowRamSpeed)
                SendTo(enemy, names.dieWithCorpse.Get());
            // Runs whatever the checks above sent, and sends exactly one message itself, with
            // wound as the fallback. It measures the own body's speed where the first used the
            // relative speed. ownBody can be used directly in the middle branch because
            // AngularSpeed has just required it.
            if (AngularSpeed(self) >= kSpinRamSpeed)
                SendTo(enemy, names.dieWithEffectC.Get());
            else if (M::Vector3_Magnitude(M::Rigidbody_get_velocity(self->ownBody)) < kSlowRamSpeed)
                SendTo(enemy, names.dieWithCorpse.Get());
            else
                SendTo(enemy, names.wound.Get());
            break;
        case 4:
            // The struck part travels with the message as its argument, so the receiver can tell
            // which part caused it.
            SendTo(enemy, names.shrink.Get(), struck);
            break;
        default:
            break;
        }
    }
}

// Sends the touched message once per contact point, so an object that meets this one at four
// points gets it four times. Either collider may be gone without stopping the loop.
void ContactMessenger_OnCollisionEnter(ContactMessenger*, M::Collision* collision)
{
    M::Debug_Log(s_ContactLine.Get());
    const int32_t count = ContactCount(collision);
    for (int32_t i = 0; i < count; ++i)
    {
        M::ContactPoint* contact = ContactAt(collision, i);
        M::Collider* other = M::ContactPoint_get_otherCollider(contact);
        if (Exists(other))
            SendTo(ObjectOf(other), Names().touched.Get());
        M::Collider* own = M::ContactPoint_get_thisCollider(contact);
        // A missing own collider is logged as an empty name, which keeps one log entry per
        // contact.
        Log(Exists(own) ? NameOf(own) : std::string());
    }
}
} // namespace

void DeclareCollisionHazards(QuarnImage* image)
{
    for (QuarnStringLiteral* line : {&s_RunStartLine, &s_BodyAddedLine, &s_ContactLine})
        line->Declare();
    QuarnDeclareClass<ContactBomb>(image, "", "ContactBomb")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("explosionForce", &ContactBomb::explosionForce)
        .Field("explosionRadius", &ContactBomb::explosionRadius)
        .Field("explosionPrefabA", &ContactBomb::explosionPrefabA)
        .Field("explosionPrefabB", &ContactBomb::explosionPrefabB)
        .Method(".ctor", &ContactBomb_ctor, Parts::kCtorFlags)
        .Method("OnCollisionEnter", &ContactBomb_OnCollisionEnter, kQuarnMethodPrivate);
    // Pure data without methods: CollisionDamage_OnCollisionEnter reads kind from the struck part
    // and acts on 0, 3 and 4.
    QuarnDeclareClass<DamageKind>(image, "", "DamageKind")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("kind", &DamageKind::kind);
    QuarnDeclareClass<CollisionDamage>(image, "", "CollisionDamage")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("ownBody", &CollisionDamage::ownBody)
        .Method("Start", &CollisionDamage_Start, kQuarnMethodPrivate)
        .Method("OnRunStart", &CollisionDamage_OnRunStart)
        .Method("OnBodyAdded", &CollisionDamage_OnBodyAdded)
        .Method("OnCollisionEnter", &CollisionDamage_OnCollisionEnter, kQuarnMethodPrivate);
    QuarnDeclareClass<ContactMessenger>(image, "", "ContactMessenger")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("OnCollisionEnter", &ContactMessenger_OnCollisionEnter, kQuarnMethodPrivate);
}
} // namespace Game::Weapons
