#pragma once
// The clip set bindings of a controller: the bindings of all its clips merged into one value
// layout, built inside the controller's own blob allocator. Callers treat null as "no clips
// bound".
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"

struct ClipSetBindings;

/// The bindings of the controller's clips, resolved in order; null for a null controller.
ClipSetBindings* CreateClipSetBindingsForController(const kinevo::ControllerConstant* controller,
                                                    const dynamic_array<PPtr<AnimationClip>>& clips,
                                                    kinevo::memory::Allocator& allocator);
