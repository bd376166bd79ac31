#pragma once
// The level's fights: the weapons a build can carry (a ray-aimed gun, an arc zapper, a beam
// emitter), the build's ramming rules against enemies, the projectiles fired at the build, the
// contact bomb, the enemy spawner and the short-lived sound and effect objects. They reach
// their targets only by messages sent by name: enemies are known by their object name and
// driven by their handler names, parts take ApplyDamage.
#include <cstdint>

#include "Managed/OrvexEngine/AudioClip.h"
#include "Managed/OrvexEngine/AudioSource.h"
#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/LineRenderer.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/ParticleEmitter.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct RaycastGun : OrvexEngine::MonoBehaviour
{
    OrvexEngine::RaycastHit gunHit;
    OrvexEngine::GameObject* shotPrefab;
    bool ready;
    OrvexEngine::Transform* muzzle;
    OrvexEngine::AudioSource* gunAudio;
    OrvexEngine::AudioClip* shotSound;
};

struct Projectile : OrvexEngine::MonoBehaviour
{
    bool armed;
    float projectileSpeed;
};

struct AimedProjectile : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* buildRootObject;
    OrvexEngine::Vector3 flightDirection;
    bool flying;
    float flightSpeed;
    OrvexEngine::Rigidbody* projectileBody;
    OrvexEngine::Collider* projectileCollider;
    OrvexEngine::AudioSource* impactAudio;
};

struct ContactBomb : OrvexEngine::MonoBehaviour
{
    float explosionForce;
    float explosionRadius;
    OrvexEngine::GameObject* explosionPrefabA;
    OrvexEngine::GameObject* explosionPrefabB;
};

struct CollisionDamage : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Rigidbody* ownBody;
};

/// The damage kind of a part of the build, read by CollisionDamage.
struct DamageKind : OrvexEngine::MonoBehaviour
{
    int32_t kind;
};

struct ArcZapper : OrvexEngine::MonoBehaviour
{
    QuarnArray* zapCandidates; ///< GameObject[]
    float zapRange;
    OrvexEngine::GameObject* zapTarget;
    OrvexEngine::LineRenderer* arcLine;
    float segmentLength;
    float segmentFactor;
    float jitter;
    bool arcing;
    OrvexEngine::AudioSource* zapAudio;
};

struct BeamEmitter : OrvexEngine::MonoBehaviour
{
    QuarnString* hitMessage;
    float requiredTime;
    float tickTimer;
    float timeOnTarget;
    OrvexEngine::RaycastHit beamHit;
    OrvexEngine::ParticleEmitter* beamParticles;
    bool onTarget;
    OrvexEngine::AudioSource* beamAudio;
    QuarnArray* beamClips; ///< AudioClip[3]: start, loop, stop
};

struct EnemySpawner : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* spawnEffect;
    QuarnArray* enemyPrefabs; ///< GameObject[]
    int32_t maxSpawned;
    int32_t spawnedCount;
    QuarnArray* spawnPoints; ///< Transform[]
    OrvexEngine::Vector3 spawnPosition;
    OrvexEngine::GameObject* chosenPrefab;
    bool spawnIdle;
    OrvexEngine::GameObject* buildRootObject;
};

struct EffectOnHit : OrvexEngine::MonoBehaviour
{
    int32_t hitPoints;
    OrvexEngine::GameObject* hitEffect;
    OrvexEngine::Transform* effectPoint;
};

struct ContactMessenger : OrvexEngine::MonoBehaviour
{
};

struct PlaySoundThenDestroy : OrvexEngine::MonoBehaviour
{
    OrvexEngine::AudioSource* soundSource;
};

struct RandomSoundThenDestroy : OrvexEngine::MonoBehaviour
{
    OrvexEngine::AudioSource* soundSource;
    QuarnArray* sounds; ///< AudioClip[]
};

struct DelayedRemoval : OrvexEngine::MonoBehaviour
{
    float delay;
    OrvexEngine::ParticleEmitter* childComponent;
    bool spawnMode;
    OrvexEngine::GameObject* spawnPrefab;
};

inline constexpr float kGunRange = 10;
inline constexpr float kGunReload = 3;
inline constexpr float kProjectileStickTime = 3;
inline constexpr int32_t kBombDamage = 20;
/// Ramming speeds: a connector hurts above the first, a kind-0 part above the second.
inline constexpr float kConnectorRamSpeed = 4;
inline constexpr float kPartRamSpeed = 3;
/// Kind 3: a spin of this angular speed or more, or a speed below kSlowRamSpeed.
inline constexpr float kSpinRamSpeed = 3;
inline constexpr float kSlowRamSpeed = 2;
inline constexpr float kArcGoalHeight = 1.5f;
inline constexpr float kArcReach = 0.5f;
/// The arc's random walk has no end of its own: the line holds at most this many vertices a
/// frame, point 0 included, and ends at the last point reached.
inline constexpr int32_t kArcMaxVertices = 64;
inline constexpr float kZapIdleWait = 3;
inline constexpr float kZapFlash = 0.1f;
inline constexpr float kBeamRadius = 1;
inline constexpr float kBeamRange = 6;
inline constexpr float kBeamTick = 0.1f;
inline constexpr float kSpawnReach = 100;
inline constexpr float kSpawnPause = 2;
inline constexpr float kSpawnRetry = 0.1f;
inline constexpr float kRandomSoundTime = 2;
inline constexpr float kRemovalGrace = 1;
inline constexpr float kRemovalSpawnHeight = 1.5f;

/// Declares the weapon, hazard and effect components.
void DeclareWeapons(QuarnImage* image);
} // namespace Game
