#pragma once
// FloatingBody: samples the part's collider volume with a few points at run start and, every
// fixed step, pushes the build's body up at each point below the water's surface by the
// volume it displaces, less a damping of the point's velocity; a splash emitter runs while the
// part moves fast near the surface. The water level is the y of the object with the water tag.
#include "Managed/OrvexEngine/MeshCollider.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/ParticleEmitter.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace Game
{
struct FloatingBody : OrvexEngine::MonoBehaviour
{
    float bodyDensity;
    int32_t gridDivisions;
    bool concaveTest;
    int32_t maxSamplePoints;
    float sampleHalfHeight;
    OrvexEngine::Vector3 pointLift;
    QuarnList* samplePoints; ///< List<Vector3>, local space
    bool hasMeshCollider;
    QuarnList* appliedForces; ///< List<Vector3[]>: [0] the world point, [1] the force
    OrvexEngine::Rigidbody* rootBody;
    OrvexEngine::Vector3 measuredVelocity;
    OrvexEngine::Vector3 previousPosition;
    OrvexEngine::ParticleEmitter* splashEmitter;
    OrvexEngine::Transform* waterSurface;
    bool setUpDone;      ///< the last set-up completed
    QuarnList* pairPool; ///< List<Vector3[]>: the pairs' arrays, reused from step to step
};

/// Water density, the damping factor, the splash's speed threshold and band.
inline constexpr float kWaterDensity = 1000.0f;
inline constexpr float kFloatDamping = 0.1f;
inline constexpr float kSplashSpeed = 4.0f;
inline constexpr float kSplashBand = 1.0f;
/// Sample cells per axis above which the set-up refuses a stored setting: the merge searches
/// all pairs once per removed point, so 8³ cells already cost some 10⁷ distances.
inline constexpr int32_t kMaxGridDivisions = 8;

void FloatingBody_OnRunStart(FloatingBody* self);
void FloatingBody_SetUpBuoyancy(FloatingBody* self);
QuarnList* FloatingBody_BuildSamplePoints(FloatingBody* self, bool insideOnly);
bool FloatingBody_IsInsideMesh(FloatingBody* self, OrvexEngine::MeshCollider* collider, OrvexEngine::Vector3 point);
void FloatingBody_MergeSamplePoints(FloatingBody* self, QuarnList* points, int32_t target);
void FloatingBody_FindNearestPair(FloatingBody* self, QuarnList* points, int32_t* first, int32_t* second);
float FloatingBody_WaterHeight(FloatingBody* self);
void FloatingBody_FixedUpdate(FloatingBody* self);

void DeclareFloatingBody(QuarnImage* image);
} // namespace Game
