#pragma once
// The animation clip lines of a sample description, beside the clip's stored fields
// ("m_Legacy", "m_WrapMode", ...):
//
//   curve = position|euler|scale PATH t x y z ...     keys of a vector curve
//   curve = float PATH CLASS ATTRIBUTE t v ...         keys of a float curve (CLASS a name or ID)
//   event = TIME FUNCTION [string S] [float F] [int I]
//   loop = true|false                                  whether the baked clip loops
//
// PATH "" is the animated root; a name with spaces is written in double quotes (the human
// curves of CLASS Animator: "Right Arm Down-Up"). Keys take linear slopes to their neighbouring keys; events
// are kept in time order. A clip not marked legacy is baked for the animator.
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class AnimationClip;

bool IsSampleClipField(const std::string& path);
bool BuildSampleClip(AnimationClip& clip, const std::vector<SampleFieldLine>& fields, std::string& error);
