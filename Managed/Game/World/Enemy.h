#pragma once
// Enemy: a creature on the navigation mesh that picks a tagged target (else the build root),
// chases it, strikes it in close combat or throws its projectile at range, and dies, flees,
// shrinks or vanishes when weapons call its handlers by name. Its state is one of five
// strings, examined anew by each of Update's four tests; the timed sequences are coroutines.
#include <cstdint>

#include "Managed/OrvexEngine/Animation.h"
#include "Managed/OrvexEngine/AudioClip.h"
#include "Managed/OrvexEngine/AudioSource.h"
#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/NavMeshAgent.h"
#include "Managed/OrvexEngine/ParticleEmitter.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct Enemy : OrvexEngine::MonoBehaviour
{
    QuarnString* state;
    float targetDistance;
    float sightRange;
    QuarnArray* targetCandidates; ///< GameObject[]
    OrvexEngine::GameObject* target;
    OrvexEngine::RaycastHit probeHit;
    OrvexEngine::NavMeshAgent* agent;
    OrvexEngine::Animation* animationPlayer;
    float moveSpeed;
    OrvexEngine::Collider* bodyCollider;
    OrvexEngine::Vector3 sinkPosition;
    QuarnString* moveClip;
    int32_t roll;
    QuarnString* attackClip;
    bool attackReady;
    bool strikePending;
    bool restrained;
    bool ranged;
    float attackRange;
    OrvexEngine::GameObject* projectilePrefab;
    OrvexEngine::GameObject* effectA;
    OrvexEngine::GameObject* effectB;
    OrvexEngine::GameObject* effectC;
    OrvexEngine::GameObject* effectD;
    OrvexEngine::GameObject* effectE;
    OrvexEngine::GameObject* deathListener;
    QuarnArray* nearbyColliders; ///< Collider[]
    OrvexEngine::ParticleEmitter* hurtEmitter;
    OrvexEngine::Vector3 fleePoint;
    bool canHurt;
    OrvexEngine::AudioSource* voice;
    QuarnArray* strikeSounds; ///< AudioClip[]
    QuarnArray* deathSounds;  ///< AudioClip[]
    OrvexEngine::AudioClip* hurtSound;
    OrvexEngine::AudioClip* shrinkSound;
};

/// The attack range a ranged enemy starts with.
inline constexpr float kEnemyAttackRange = 30;
/// The three chase speeds: rolls up to 10, 11 to 20, 21 and above.
inline constexpr float kEnemyWalkSpeed = 1.5f;
inline constexpr float kEnemyRunSpeed = 2;
inline constexpr float kEnemySprintSpeed = 5;
inline constexpr float kEnemyFleeSpeed = 5;
/// The close-combat probe: a sphere this large, this far above the feet, cast this far ahead
/// while chasing and while attacking.
inline constexpr float kEnemyProbeRadius = 2;
inline constexpr float kEnemyProbeHeight = 0.7f;
inline constexpr float kEnemyChaseProbe = 0.1f;
inline constexpr float kEnemyAttackProbe = 0.5f;
/// A ranged strike spawns the projectile this far ahead, one unit up.
inline constexpr float kEnemyThrowAhead = 1.5f;
inline constexpr float kEnemyAlarmRadius = 2;
inline constexpr float kEnemyFleeDistance = 30;
inline constexpr float kEnemyDieLaterDelay = 5;
inline constexpr float kEnemySinkDelay = 2.1f;
inline constexpr int kEnemySinkSteps = 10;
inline constexpr float kEnemySinkStep = 0.1f;
inline constexpr float kEnemySinkInterval = 0.1f;
inline constexpr float kEnemyShrinkScale = 0.9f;
inline constexpr float kEnemyShrinkPitch = 1.7f;
inline constexpr float kEnemyShrinkDelay = 7;

void Enemy_Awake(Enemy* self);
void Enemy_Update(Enemy* self);

void DeclareEnemy(QuarnImage* image);
} // namespace Game
