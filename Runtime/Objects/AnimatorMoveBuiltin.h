#pragma once
// The root-motion record the animator sends with "OnAnimatorMoveBuiltin" (message parameter
// kind 100006). The animator fills it each frame; a receiver that moves the object (a
// Rigidbody, a CharacterController) reads these fields and sets the handled flag, so that the
// animator does not move the Transform itself.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct AnimatorMoveBuiltinData
{
    Vector3f deltaPosition{0, 0, 0}; ///< world-space motion of this frame
    Quaternionf rotation;            ///< the world rotation the root should have
    float gravityWeight = 0;         ///< how much of gravity the animation leaves to physics, 0..1
    bool handled = false;            ///< set by the receiver that applied the motion
};
