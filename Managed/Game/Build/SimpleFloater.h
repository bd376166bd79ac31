#pragma once
// SimpleFloater: one lift force at the part's position, growing with its depth below the
// water level read at run start, damped by its measured vertical speed and shared out by
// liftShare among the floaters of a build.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct SimpleFloater : OrvexEngine::MonoBehaviour
{
    float waterLevel;
    float floatDepth;
    float verticalDamping;
    int32_t liftShare;
    float submersion;
    OrvexEngine::Vector3 liftPoint;
    OrvexEngine::Vector3 liftForce;
    OrvexEngine::Rigidbody* rootBody;
    OrvexEngine::Vector3 measuredVelocity;
    OrvexEngine::Vector3 referencePoint;
    OrvexEngine::Transform* ownTransform;
    bool shareReported; ///< the bad share was logged
};

void DeclareSimpleFloater(QuarnImage* image);
} // namespace Game
