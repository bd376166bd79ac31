#pragma once
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Collider;

/// One ray or sweep hit, as the raycast module interface hands it out; the managed twin shares
/// this layout. The face index is the source mesh's triangle for triangle-mesh shapes and -1
/// otherwise.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceIndex = 0;
    float distance = 0;
    float barycentricU = 0, barycentricV = 0;
    Collider* collider = nullptr;
};
