#pragma once
// The avatar's per-frame steps after the playable tree: the humanoid root and pivot, the root
// motion moving the avatar, the retarget onto the human skeleton with the feet held in place,
// the IK pass and the human skeleton written into the avatar's skeleton pose. Each works on one
// Animator's records and allocates nothing; the humanoid steps do nothing for other avatars.
#include "Runtime/Animation/Kinevo/AvatarEvaluation.h"

namespace kinevo::avatar
{
/// The feet speeds, the pivot between the feet and the frame's root transform into the output.
void ComputePivotAndRootX(const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                          AvatarOutput& output, AvatarWorkspace& workspace);
/// The avatar transform moved by the frame's root motion, scaled by the human scale for humanoids.
void ApplyRootMotionToAvatarX(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                              AvatarMemory& memory, AvatarOutput& output);
/// Pose A (pose B's values with refresh) onto the human skeleton placed by the avatar transform.
void RetargetHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                       AvatarMemory& memory, AvatarOutput& output, bool refresh);
/// The foot's goal at full weight, moved from where the foot stood no faster than the body and
/// the foot allow, then spaced from the other foot.
void StabilizeFoot(bool left, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                   AvatarOutput& output, AvatarWorkspace& workspace);
/// The hints and the IK pass over the human skeleton; the feet as placed are kept for the next frame.
void SolveHumanIK(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                  AvatarMemory& memory, AvatarOutput& output, bool hintPass);
/// The human skeleton's pose, projected and with its twists shared, into the avatar's pose.
void WriteHumanSkeletonPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                            AvatarMemory& memory, AvatarOutput& output);
} // namespace kinevo::avatar
