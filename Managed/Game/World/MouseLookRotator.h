#pragma once
// MouseLookRotator: turns its object by the mouse axes, about y, about x or both; the pitch is
// clamped, the yaw is not. A rigid body on the object keeps its rotation to this script.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct MouseLookRotator : OrvexEngine::MonoBehaviour
{
    int32_t axes; ///< 0 both, 1 horizontal only, 2 vertical only
    float sensitivityX;
    float sensitivityY;
    float minimumX; ///< kept in the data, not applied
    float maximumX; ///< kept in the data, not applied
    float minimumY;
    float maximumY;
    float rotationY;
};

void DeclareMouseLookRotator(QuarnImage* image);
} // namespace Game
