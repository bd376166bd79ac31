#pragma once
// Thruster: a fixed push through its nozzle while Command1 or Command3 is held, only on its
// side of the water level (below it in water mode, above it otherwise), with the nozzle's jet
// emitting while it pushes.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/ParticleEmitter.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
struct Thruster : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Rigidbody* mountBody;
    OrvexEngine::ParticleEmitter* jet;
    OrvexEngine::Transform* nozzle;
    OrvexEngine::Transform* buildRoot;
    bool thrusting;
    OrvexEngine::Transform* hierarchyRoot;
    OrvexEngine::Transform* referenceLevel;
    bool onActiveSide;
    bool waterMode;
};

/// The push of a water propeller (along the nozzle's right) and of an air thruster (along
/// its back).
inline constexpr float kWaterThrust = 10.0f;
inline constexpr float kAirThrust = 20.0f;

void DeclareThruster(QuarnImage* image);
} // namespace Game
