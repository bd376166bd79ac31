#include "Runtime/Animation/ClipSetBindings.h"

// The merged layout is not built in this player yet: a controller then plays with no clips
// bound, which every caller of the bindings handles.
ClipSetBindings* CreateClipSetBindingsForController(const kinevo::ControllerConstant*,
                                                    const dynamic_array<PPtr<AnimationClip>>&,
                                                    kinevo::memory::Allocator&)
{
    return nullptr;
}
