#pragma once
// Animator controllers in a sample description. Besides its stored fields (m_Name) an
// AnimatorController object takes controller lines, built through the controller builder:
//
//   parameter = NAME bool|trigger|int|float DEFAULT       DEFAULT a number, true or false
//   layer = NAME [weight W] [additive] [synced LAYER]     the states below belong to it
//   state = NAME clip &CLIP [speed S] [loop] [nowritedefaults] [tag T]
//                                                         the first state of a layer is its
//                                                         default; in a synced layer, a state
//                                                         of the shared machine and its clip
//   transition = FROM -> TO [exit T] [duration D] [fixed] [offset O] CONDITION...
//                                                         FROM anystate: from any state
//   behaviour = STATE &MONOBEHAVIOUR                      a state-machine behaviour
//
// A name with spaces is written in double quotes. Conditions: if NAME, ifnot NAME, greater
// NAME V, less NAME V, equals NAME V, notequal NAME V. Names of states and parameters must
// exist; clips join the controller's clip list in order of first use.
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class AnimatorController;

/// The controller lines' forms, one a line, as --fields prints them.
extern const char kSampleControllerLines[];
/// A controller line rather than a stored field.
bool IsSampleControllerField(const std::string& path);
/// Builds the controller of the description's lines into the controller: its constant, name
/// table, clip list and behaviours; `resolve` turns a NAME into an instance ID (0 when
/// unknown). False with "line N: reason" in error.
bool BuildSampleController(AnimatorController& controller, const std::vector<SampleFieldLine>& fields,
                           int (*resolve)(const std::string& name, void* user), void* user, std::string& error);
