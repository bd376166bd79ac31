// An Animator with root motion over the physics bodies that take "OnAnimatorMoveBuiltin": the
// body moves the object, and the Animator leaves its Transform alone.
#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Tests/MovingClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
using namespace physicstest;

void RegisterAnimatorClasses()
{
    RegisterClass_AnimatorController();
    RegisterClass_AnimationClip();
    RegisterClass_Renderer();
    RegisterClass_Animator();
}

class AnimatorRootMotionTest : public PhysicsSceneTest
{
protected:
    // The two overrides hand the base fixture plain function pointers, so class registration and
    // Animator initialisation run when the fixture chooses.
    ClassRegistration MoreClasses() const override { return &RegisterAnimatorClasses; }
    ClassRegistration MoreInitialization() const override { return &InitializeClass_Animator; }
    void TearDown() override
    {
        // The controller goes before the clip it lists, because AddMovingAnimator stores them in
        // that order.
        for (Object* object : m_Assets)
            DestroyObjectImmediate(object);
        // Queued director removals are worked off while the Animator class is still initialised;
        // its cleanup and the base teardown come after.
        GetDirectorManager().ProcessPendingRemovals();
        CleanupClass_Animator();
        PhysicsSceneTest::TearDown();
    }

    /// An Animator with root motion on the GameObject, playing the moving clip.
    Animator& AddMovingAnimator(GameObject& gameObject)
    {
        AnimationBindingRegistry::Create();
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        BakeMovingClip(*clip, true);
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
        controller->GetAnimationClipsForWriting() = {PPtr<AnimationClip>(clip)};
        // The constant is built inside the controller's own blob allocator, and its size is
        // measured with that same allocator.
        const animatorbuilder::BuiltController built =
            animatorbuilder::BuildControllerConstant(OneClipController(), controller->GetBlobAllocator());
        controller->SetControllerConstant(
            built.constant, animatorbuilder::ComputeControllerSize(*built.constant, controller->GetBlobAllocator()));
        controller->AwakeAfterLoad(0);
        // This replaces the list instead of adding to it, so TearDown covers the assets of one
        // call per test.
        m_Assets = {controller, clip};
        Animator& animator = Add<Animator>(gameObject);
        animator.SetRuntimeAnimatorController(controller);
        animator.SetApplyRootMotion(true);
        // The controller and the root motion flag are set first, so this awake sees both.
        animator.AwakeAfterLoad(kDefaultAwakeFromLoad);
        return animator;
    }
    /// One frame of the Animators' update and write phases, their graphs advanced by delta.
    static void AnimatorFrame(float delta)
    {
        // Time advances before the phases run, so they evaluate the graphs at the new time. No
        // physics step happens here, so nothing writes an actor's pose back into its Transform.
        DirectorManager& director = GetDirectorManager();
        for (DirectorGraph* graph : director.GetFrameTimeGraphs())
            graph->AdvanceTime(delta, 1.0f);
        director.UpdatePhase(kDirectorPhasePreAnimation);
        director.UpdatePhase(kDirectorPhasePostAnimation);
    }

    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(AnimatorRootMotionTest, AKinematicBodyTakesTheRootMotionAndTheAnimatorLeavesTheTransform)
{
    Rigidbody& body = MakeBody("Rig", Vector3f(2, 0, 0));
    body.SetIsKinematic(true);
    Animator& animator = AddMovingAnimator(body.GetGameObject());
    AnimatorFrame(0.1f);
    AnimatorFrame(0.1f);
    // The delta covers the last frame alone: 1 unit in 0.1 s, not the 2 units of both frames.
    EXPECT_NEAR(animator.GetDeltaPosition().z, 1.0f, 1e-4f);
    // Read from the actor itself, since the Transform lags until a fixed step. Two frames of 1
    // unit give z = 2, while x keeps its starting 2.
    const Vector3f actor = V(body.GetActor()->getGlobalPose().p);
    EXPECT_NEAR(actor.z, 2.0f, 1e-4f) << "the body moved by both frames' motion";
    EXPECT_NEAR(actor.x, 2.0f, 1e-5f);
    // Compared exactly: an untouched Transform still holds the very values it was made with.
    EXPECT_EQ(body.GetGameObject().GetTransform().GetPosition(), Vector3f(2, 0, 0))
        << "not set by the Animator; the body's step writes it";
}
