/*
 * Registers and initialises the classes an Animator needs, then turns a controller description and
 * a list of clips into a woken AnimatorController. StartBenchAnimatorClasses has to run before
 * NewBenchController, whose object is produced through the class registered there. The
 * controller's constant is built with the controller's own blob allocator, so the two belong
 * together.
 */
#pragma once
// What the Animator frame benchmarks share: the animation classes started once with the
// binding registry and the job system, and a controller built from a description over clips.
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Renderers/Renderer.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

inline void StartBenchAnimatorClasses()
{
    StartScriptComponentClasses([] {
        RegisterClass_AnimatorController();
        RegisterClass_AnimationClip();
        RegisterClass_Avatar();
        RegisterClass_Renderer();
        RegisterClass_Animator();
    });
    InitializeClass_Animator();
    GetMessageHandler().ResolveCallbacks();
    AnimationBindingRegistry::Create();
    // A queue that exists already is kept, so a benchmark may create the job system itself
    // beforehand.
    if (!GetJobQueue())
        CreateJobSystem();
}

inline AnimatorController& NewBenchController(const animatorbuilder::ControllerDesc& desc,
                                              const std::vector<AnimationClip*>& clips)
{
    auto& controller = *static_cast<AnimatorController*>(
        Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
    for (AnimationClip* clip : clips)
        controller.GetAnimationClipsForWriting().push_back(PPtr<AnimationClip>(clip));
    const animatorbuilder::BuiltController built =
        animatorbuilder::BuildControllerConstant(desc, controller.GetBlobAllocator());
    controller.SetControllerConstant(built.constant,
                                     animatorbuilder::ComputeControllerSize(*built.constant, controller.GetBlobAllocator()));
    // Runs last, so that the clips and the controller constant are both in place when the
    // controller wakes.
    controller.AwakeAfterLoad(0);
    return controller;
}
