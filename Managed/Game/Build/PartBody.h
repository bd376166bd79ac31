#pragma once
// PartBody: a part's share of the build body's mass, its damage and break-off into loose
// pieces, and a loose piece joining the build it touches.
#include <cstdint>

#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
struct PartBody : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Rigidbody* looseBody;
    int32_t hitPoints;
    QuarnArray* looseColliders;
    OrvexEngine::Transform* ignoredTransform;
    OrvexEngine::GameObject* damageEffect;
    float massContribution;
    /// The mass is added once, at Start.
    bool massAdded;
    /// Set when BreakOff starts: later hits only take hit points and show the effect.
    bool breaking;
};

/// The wait between two pieces breaking off, in seconds.
inline constexpr float kBreakOffInterval = 0.1f;

void DeclarePartBody(QuarnImage* image);
} // namespace Game
