#pragma once
// What the weapon, hazard and effect scripts share: their names and messages, the name tests
// by which they know enemies, connectors and projectiles, and the array reads.
#include <cstdint>

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/World/Weapons.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game::Weapons
{
namespace M = OrvexEngine;
using Parts::Exists;
using Parts::Log;
using Parts::NameOf;
using Parts::Require;

struct Literals
{
    QuarnStringLiteral enemy, projectile, muzzle, effectPoint, connector, buildRootTag, zapTargetTag;
    QuarnStringLiteral dieWithCorpse, dieWithEffectC, dieWithEffectD, dieWithEffectE, wound, shrink;
    QuarnStringLiteral applyDamage, touched;
};
const Literals& Names();
void DeclareWeaponLiterals();

/// Whether the object of the component (or the object itself) carries the name.
bool IsNamed(M::Object* object, const QuarnStringLiteral& name);
/// The message sent to the object, no receiver required (a missing object raises the
/// engine's null-reference error); ApplyDamage with the amount.
void SendTo(M::GameObject* target, QuarnString* message, QuarnObject* argument = nullptr);
void SendDamage(M::GameObject* target, int32_t amount);

/// Element index of a managed array of references; null past its end or for a null array.
template <class T> T* ElementAt(QuarnArray* array, int32_t index)
{
    if (!array || index < 0 || size_t(index) >= size_t(quarn_array_length(array)))
        return nullptr;
    return *static_cast<T**>(quarn_array_element_address(array, sizeof(T*), index));
}
inline int32_t LengthOf(QuarnArray* array)
{
    return array ? int32_t(quarn_array_length(array)) : 0;
}

/// The component's object, its transform's position and the frame time.
M::GameObject* ObjectOf(M::Component* component);
M::Vector3 PositionOf(M::Component* component);
/// Instantiates the prefab at the position with the rotation (missing prefabs raise the
/// engine's null-reference error).
M::Object* Spawn(M::GameObject* prefab, M::Vector3 position, M::Quaternion rotation);

void DeclareGunAndProjectiles(QuarnImage* image);
void DeclareCollisionHazards(QuarnImage* image);
void DeclareArcZapper(QuarnImage* image);
void DeclareBeamEmitter(QuarnImage* image);
void DeclareEnemySpawner(QuarnImage* image);
void DeclareEffectObjects(QuarnImage* image);
} // namespace Game::Weapons
