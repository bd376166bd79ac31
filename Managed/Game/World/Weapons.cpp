/*
 * Keeps the one table of names, tags and messages that the weapon scripts share, along with small
 * helpers for name tests, positions, spawning and messages. SendDamage goes through SendTo, so
 * both have the same null test and both accept a target without a receiver. DeclareWeapons
 * declares the literals first and then each group of components.
 */
#include "Managed/Game/World/Weapons.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/WeaponsShared.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace Game
{
namespace Weapons
{
namespace
{
namespace L = GameLiterals;
using S = QuarnStringLiteral;

// The values are positional and must follow the member order of Literals. All have the same type,
// so a swapped pair would still compile and send the wrong message.
Literals s_Names{S(L::kNameEnemy),          S(L::kNameProjectile),        S(L::kNameMuzzle),
                 S(L::kNameEffectPoint),    S(L::kNameConnector),         S(L::kTagBuildRoot),
                 S(L::kTagZapTarget),       S(L::kMessageDieWithCorpse),  S(L::kMessageDieWithEffectC),
                 S(L::kMessageDieWithEffectD), S(L::kMessageDieWithEffectE), S(L::kMessageWound),
                 S(L::kMessageShrink),      S(L::kMessageApplyDamage),    S(L::kMessageTouched)};
} // namespace

const Literals& Names()
{
    return s_Names;
}

void DeclareWeaponLiterals()
{
    // The list is written by hand, so a literal added to the table must be added here too. It
    // holds pointers so that Declare works on the table's own entries and not on copies.
    for (QuarnStringLiteral* literal :
         {&s_Names.enemy, &s_Names.projectile, &s_Names.muzzle, &s_Names.effectPoint, &s_Names.connector,
          &s_Names.buildRootTag, &s_Names.zapTargetTag, &s_Names.dieWithCorpse, &s_Names.dieWithEffectC,
          &s_Names.dieWithEffectD, &s_Names.dieWithEffectE, &s_Names.wound, &s_Names.shrink, &s_Names.applyDamage,
          &s_Names.touched})
        literal->Declare();
}

bool IsNamed(M::Object* object, const QuarnStringLiteral& name)
{
    // Exists comes first, so a missing object answers false and its name is never read.
    return Exists(object) && quarn_string_equals(M::Object_get_name(object), name.Get());
}

M::GameObject* ObjectOf(M::Component* component)
{
    return M::Component_RequireGameObject(component);
}

M::Vector3 PositionOf(M::Component* component)
{
    return M::Transform_get_position(M::Component_get_transform(component));
}

void SendTo(M::GameObject* target, QuarnString* message, QuarnObject* argument)
{
    Require(target);
    M::GameObject_SendMessage(target, message, argument, M::kSendMessageDontRequireReceiver);
}

void SendDamage(M::GameObject* target, int32_t amount)
{
    // SendTo takes an object as argument, so the amount is boxed as a managed Int32.
    SendTo(target, s_Names.applyDamage.Get(), quarn_value_box(quarn_corlib().int32Class, &amount));
}

M::Object* Spawn(M::GameObject* prefab, M::Vector3 position, M::Quaternion rotation)
{
    Require(prefab);
    return M::Object_Instantiate(prefab, position, rotation);
}
} // namespace Weapons

void DeclareWeapons(QuarnImage* image)
{
    using namespace Weapons;
    DeclareWeaponLiterals();
    DeclareGunAndProjectiles(image);
    DeclareCollisionHazards(image);
    DeclareArcZapper(image);
    DeclareBeamEmitter(image);
    DeclareEnemySpawner(image);
    DeclareEffectObjects(image);
}
} // namespace Game
