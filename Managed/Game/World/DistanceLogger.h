#pragma once
// DistanceLogger: logs the distance between its children "PointA" and "PointB" every frame.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
struct DistanceLogger : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* pointA;
    OrvexEngine::Transform* pointB;
};

void DistanceLogger_Start(DistanceLogger* self);
void DistanceLogger_Update(DistanceLogger* self);
void DeclareDistanceLogger(QuarnImage* image);
} // namespace Game
