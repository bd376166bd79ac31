#pragma once
// Avatars in a sample description. Besides its stored fields (m_Name) an Avatar object takes
// node lines, built through the avatar builder:
//
//   node = NAME PARENT X Y Z [bone B]     PARENT an earlier node's name, "-" for the root (the
//                                         first node and only it); X Y Z its local position;
//                                         B the human bone it is, by name
//                                         (Hips, LeftUpperLeg, ... Jaw)
//
// The nodes stand in the T-pose. With any bone the avatar is humanoid (the hips must be among
// them), else generic.
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class Avatar;

/// The node line's form, as --fields prints it.
extern const char kSampleAvatarLines[];
bool IsSampleAvatarField(const std::string& path);
/// False with "line N: reason" in error.
bool BuildSampleAvatar(Avatar& avatar, const std::vector<SampleFieldLine>& fields, std::string& error);
