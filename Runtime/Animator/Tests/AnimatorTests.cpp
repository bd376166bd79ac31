// The Animator component: its defaults and stored form, its phases, the controller playable it
// owns or a script replaces, its avatar and controller bindings, and the parameter setters over
// its controller playables. Its internal calls are tested over the real engine assembly in
// Tests/Scripting.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Tests/BehaviourMessageClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Animator/Tests/ParameterController.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/AvatarBuilder.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

using namespace animatorbuilder;

namespace animator_tests
{
/// An Animator as data of a chosen version stored it, with or without the physics flag (and
/// the hierarchy flag).
struct StoredAnimator
{
    // The version announced ahead of the fields. The update-mode test stores 2 and 3: at 2 the
    // physics flag settles the mode, at 3 the stored mode does.
    int version = 3;
    bool writeAnimatePhysics = false;
    bool animatePhysics = false;
    // Left at 2 by the update-mode test, where version 3 data reads back as
    // kUpdateModeUnscaledDelta. Version 2 data with the same 2 comes back as physics or normal,
    // which shows that the flag outranks the number there.
    int32_t updateMode = 2;
    bool writeHierarchy = false;
    bool hierarchy = true;
    // Has to be the type name that ReadStored passes to BeginTransfer, since the reader matches
    // the stored tree by name.
    static const char* GetTypeString() { return "Animator"; }
    template <class T>
    void Transfer(T& transfer)
    {
        // The same function describes the type tree and writes the bytes, so the flags that switch
        // fields on must not change between BuildTree and the write. Otherwise the tree would
        // describe fields that the bytes lack, or the other way round.
        transfer.SetVersion(version);
        transfer.Transfer(updateMode, "m_UpdateMode");
        if (writeAnimatePhysics)
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        if (writeHierarchy)
            transfer.Transfer(hierarchy, "m_HasTransformHierarchy");
    }
};

class AnimatorTest : public BehaviourTest
{
protected:
    // The classes are registered first, base before derived as with Renderer and MeshRenderer, and
    // the derivation table is built after them. The Animator's own class set-up follows, and
    // resolving the message callbacks comes last.
    void SetUp() override
    {
        BehaviourTest::SetUp();
        RegisterClass_AnimatorController();
        RegisterClass_AnimationClip();
        RegisterClass_Animator();
        RegisterClass_Avatar();
        RegisterClass_Renderer();
        RegisterClass_MeshRenderer();
        Object::BuildDerivationTable();
        InitializeClass_Animator();
        GetMessageHandler().ResolveCallbacks();
    }
    // Runs backwards through what a test made. Produced objects go in reverse order of creation: a
    // clip made as an argument of MakeController is older than the controller, so the controller
    // that refers to it is destroyed first. Looking each one up by ID skips those already gone.
    void TearDown() override
    {
        DestroyAll();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectImmediate(object);
        // The method names belong to the process and not to the fixture, so names left in these
        // seven slots would reach the next test. CacheKeepsOnStateEnter reads the first of them.
        for (int slot = 0; slot < 7; ++slot)
            RegisterScriptMethodName(kStateMachineMessageFirstSlot + slot, nullptr, nullptr);
        CleanupClass_Animator();
        BehaviourTest::TearDown();
    }

    // Produces a controller and hands it over as if loaded. Its constant is built in the
    // controller's own allocator, which also measures its size, so the constant lives as long as
    // the controller does. TearDown destroys the object through m_Objects; the caller just borrows
    // the reference.
    AnimatorController& MakeController(const ControllerDesc& shape, AnimationClip* clip = nullptr)
    {
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(controller->GetInstanceID());
        // The list has a single entry, so a state whose motion.clip is 0, as ClipController sets
        // it, plays this clip. Without a clip the list stays as produced, which suits shapes that
        // test parameters alone.
        if (clip)
            controller->GetAnimationClipsForWriting() = {PPtr<AnimationClip>(clip)};
        const BuiltController built = BuildControllerConstant(shape, controller->GetBlobAllocator());
        controller->SetControllerConstant(built.constant,
                                          ComputeControllerSize(*built.constant, controller->GetBlobAllocator()));
        // Comes last, when both the clip list and the constant are in place.
        controller->AwakeAfterLoad(0);
        return *controller;
    }
    // Adds an Animator and wakes it with its controller already set, so on an active GameObject
    // the bindings exist when this returns; the controller-binding test asserts that straight
    // away. Tests with an avatar or stored data repeat these steps by hand, because those too must
    // be in place before the awake.
    Animator& AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller = nullptr)
    {
        auto* animator = static_cast<Animator*>(AddComponent(gameObject, ClassID(Animator), nullptr, nullptr, nullptr));
        animator->SetRuntimeAnimatorController(controller);
        animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return *animator;
    }

    /// Moves "Child" from the origin to (1, 2, 3) in a second.
    AnimationClip& MakeChildClip()
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        // Kept before the curves are filled, so the clip is cleaned up whatever the test does
        // next.
        m_Objects.push_back(clip->GetInstanceID());
        clip->m_PositionCurves.resize(1);
        clip->m_PositionCurves[0].path = "Child";
        clip->m_PositionCurves[0].curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        clip->m_PositionCurves[0].curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 2, 3)));
        // Must follow the keys: it builds the evaluated form from the curves as they stand now,
        // and later edits to m_PositionCurves would not be in it.
        BuildMuscleClip(*clip, true);
        return *clip;
    }
    /// A generic avatar of the nodes, without a root-motion bone.
    Avatar& MakeAvatar(const std::vector<AvatarNodeDesc>& nodes)
    {
        auto* avatar = static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(avatar->GetInstanceID());
        // Each node names its parent by index: in {{"Root", -1}, {"Child", 0}} the second node
        // hangs below node 0, and -1 marks a node without a parent.
        EXPECT_TRUE(BuildGenericAvatar(nodes, -1, *avatar));
        return *avatar;
    }
    /// A GameObject "A" with a child "Child" at (4, 5, 6).
    Transform& MakeParentWithChild()
    {
        // Returns the child, since the tests mostly look at its position; they reach the parent,
        // which takes the Animator, through GetParent.
        GameObject& parent = MakeGameObject("A");
        Transform& child = MakeGameObject("Child").GetTransform();
        child.SetParent(&parent.GetTransform());
        // Set after the parent, so the numbers are relative to "A". They differ from both keys of
        // the child clip, (0, 0, 0) and (1, 2, 3), so a test can tell a scene value from a clip
        // value.
        child.SetLocalPosition(Vector3f(4, 5, 6));
        return child;
    }

    // Instance IDs of the produced objects. Pointers would dangle once a test destroys one itself,
    // whereas an ID then simply finds nothing in TearDown.
    std::vector<int> m_Objects;
};

/// One layer that plays the clip.
ControllerDesc ClipController()
{
    ControllerDesc d = ParameterController();
    // An index into the controller's clip list and not a clip, so this shape needs a clip passed
    // to MakeController.
    d.layers[0].states[0].motion.clip = 0;
    return d;
}

/// Two layers that play the clip; the second masks out everything but a path that is no root.
ControllerDesc TwoLayerClipController()
{
    ControllerDesc d = ClipController();
    LayerDesc masked = d.layers[0];
    masked.name = "Masked";
    // The mask lists one path hash, and the root's is not among them. The second layer therefore
    // gets motion layer 0 in the bindings test, while the first, which has no such mask, gets 1.
    masked.skeletonMask = {{StringToHash("Elsewhere"), 1.0f}};
    d.layers.push_back(masked);
    return d;
}

// StringToHash yields an unsigned hash while the Animator's setters take a signed ID. The cast
// keeps the bits, and the playables' getters cast back to uint32_t.
const int32_t kMovingHash = int32_t(StringToHash("Moving"));
const int32_t kJumpHash = int32_t(StringToHash("Jump"));
const int32_t kSpeedHash = int32_t(StringToHash("Speed"));

// Reads the value from the playable itself and not through the Animator's setter path. It needs a
// current controller playable, so call it after EnsureBindings has succeeded or a controller
// playable has been adopted.
bool GetBool(Animator& animator, int32_t id)
{
    bool value = false;
    static_cast<AnimatorControllerPlayable*>(animator.GetCurrentControllerPlayable())->GetBool(uint32_t(id), &value);
    return value;
}

// Three candidates for the same message: the right count with a float in place of the last
// int32_t, no message parameters at all, and the exact signature. The bodies are empty because the
// signature alone is examined.
void EnterWithFloat(TestWrapper*, QuarnObject*, OrvexEngine::AnimatorStateInfo, float) {}
void EnterWithNothing(TestWrapper*) {}
void EnterAsTheMessageWants(TestWrapper*, QuarnObject*, OrvexEngine::AnimatorStateInfo, int32_t) {}

/// Whether the script cache of the class keeps its "OnStateEnter".
bool CacheKeepsOnStateEnter(QuarnClass* klass)
{
    MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr);
    const bool kept = cache->GetMethod(kStateMachineMessageFirstSlot) != ScriptingMethodPtr();
    // Copied before Release, after which this function no longer holds the cache. The entry is
    // then dropped by that hash, so the next question about a class of this name starts from a new
    // cache.
    const uint32_t hash = cache->nameHash;
    cache->Release();
    ReleaseMonoScriptCacheEntry(hash);
    return kept;
}

/// Reads the bytes stored with tree into the Animator through the type-tree-driven reader.
bool ReadStored(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, Animator& animator)
{
    // The reader works on the caller's bytes in place, so they must outlive this call. A temporary
    // passed as the argument does, since it lives to the end of the full expression.
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader(0u);
    reader.Begin(tree, &source, 0, bytes.size());
    // Opens the root node that the fields sit under. EndTransfer and End must close it in this
    // order before the failure flag is asked for.
    reader.BeginTransfer("Base", "Animator", nullptr, false);
    animator.Transfer(reader);
    reader.EndTransfer();
    reader.End();
    return !reader.GetCachedReader().HasFailed();
}
} // namespace animator_tests

using namespace animator_tests;

TEST_F(AnimatorTest, AFreshAnimatorHasItsDefaults)
{
    // The helper passes a null controller through the setter and still wakes the component, so
    // these are the values of an awake Animator that has nothing to play.
    Animator& animator = AddAnimator(MakeGameObject("A"));
    EXPECT_EQ(animator.GetCullingMode(), kCullingAnimate);
    EXPECT_EQ(animator.GetUpdateMode(), kUpdateModeNormal);
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_FALSE(animator.GetLinearVelocityBlending());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(animator.GetAllowConstantClipSamplingOptimization());
    EXPECT_EQ(animator.GetSpeed(), 1.0f);
    EXPECT_EQ(animator.GetRuntimeAnimatorController(), nullptr);
    EXPECT_FALSE(animator.EnsureBindings()) << "nothing to evaluate without a controller";
}

TEST_F(AnimatorTest, OlderDataChoosesTheUpdateModeByThePhysicsFlag)
{
    struct Case
    {
        const char* name;
        int version;
        bool write;
        bool flag;
        AnimatorUpdateMode expected;
    } cases[] = {
        {"version 2, flag set", 2, true, true, kUpdateModeAnimatePhysics},
        {"version 2, flag clear", 2, true, false, kUpdateModeNormal},
        {"version 2, no flag", 2, false, false, kUpdateModeNormal},
        {"version 3 ignores the flag", 3, true, true, kUpdateModeUnscaledDelta},
    };
    Animator& animator = AddAnimator(MakeGameObject("A"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredAnimator stored;
        stored.version = c.version;
        stored.writeAnimatePhysics = c.write;
        stored.animatePhysics = c.flag;
        TypeTree tree;
        // Built anew for each case, because the flag field is part of the tree only if the case
        // writes it.
        BuildTree(tree, stored);
        const dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { stored.Transfer(w); });
        // The Animator is shared by the cases, so the mode is put back first; a result left by the
        // case before cannot then pass for this one.
        animator.SetUpdateMode(kUpdateModeNormal);
        ASSERT_TRUE(ReadStored(tree, bytes, animator));
        EXPECT_EQ(animator.GetUpdateMode(), c.expected);
    }
}

TEST_F(AnimatorTest, ThePhysicsModeMovesBothStepsIntoTheFixedStepAndUnscaledChangesTheClock)
{
    Animator& animator = AddAnimator(MakeGameObject("A"));
    const struct
    {
        AnimatorUpdateMode mode;
        int32_t update, write, timeMode;
    } cases[] = {
        {kUpdateModeNormal, kDirectorPhasePreAnimation, kDirectorPhasePostAnimation, kDirectorTimeModeGame},
        {kUpdateModeAnimatePhysics, kDirectorPhaseFixedUpdate, kDirectorPhasePostFixedStep, kDirectorTimeModeGame},
        {kUpdateModeUnscaledDelta, kDirectorPhasePreAnimation, kDirectorPhasePostAnimation,
         kDirectorTimeModeUnscaled},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        animator.SetUpdateMode(c.mode);
        // A new list per mode, so the count of two below is that of this mode's requests and not a
        // running total.
        dynamic_array<DirectorPhaseRequest> requests(kMemTempAlloc);
        animator.CollectPhaseCallbacks(requests);
        ASSERT_EQ(requests.size(), 2u);
        // The order in the list is part of what is checked: the step that evaluates comes first
        // and the step that writes to the scene second.
        EXPECT_EQ(requests[0].callback, &Animator::UpdateStepCallback);
        EXPECT_EQ(requests[0].phase, c.update);
        EXPECT_EQ(requests[1].callback, &Animator::WriteStepCallback);
        EXPECT_EQ(requests[1].phase, c.write);
        EXPECT_EQ(animator.GetTimeMode(), c.timeMode);
    }
}

TEST_F(AnimatorTest, AnInactiveGameObjectNeverBuildsBindings)
{
    // The GameObject is made inactive but gets a controller, so the missing controller of the
    // fresh Animator cannot be the reason for the refusal here. Neither the awake in AddAnimator
    // nor the explicit call may bind.
    Animator& animator = AddAnimator(MakeGameObject("A", false), &MakeController(ParameterController()));
    EXPECT_FALSE(animator.EnsureBindings());
    EXPECT_FALSE(animator.HasBindings());
    EXPECT_EQ(animator.GetOwnedControllerPlayable(), nullptr);
}

TEST_F(AnimatorTest, BoolsAndTriggersAreSetAlikeAndFailuresLeaveTheParameter)
{
    Animator& animator = AddAnimator(MakeGameObject("A"), &MakeController(ParameterController()));
    ASSERT_TRUE(animator.EnsureBindings());
    ASSERT_NE(animator.GetOwnedControllerPlayable(), nullptr);
    // "Jump" is a trigger and "Moving" a bool. The two kinds share their setters and both are read
    // through GetBool, so mixing them up is no type mismatch; a float is, as the case of "Speed"
    // shows.
    EXPECT_EQ(animator.SetBool(kJumpHash, true), kAnimatorParameterSet) << "a trigger through the bool setter";
    EXPECT_TRUE(GetBool(animator, kJumpHash));
    EXPECT_EQ(animator.SetTrigger(kMovingHash), kAnimatorParameterSet) << "a bool through the trigger setter";
    EXPECT_TRUE(GetBool(animator, kMovingHash));
    EXPECT_EQ(animator.ResetTrigger(kMovingHash), kAnimatorParameterSet);
    EXPECT_FALSE(GetBool(animator, kMovingHash));

    EXPECT_EQ(animator.SetBool(kSpeedHash, true), kAnimatorParameterTypeMismatch);
    // Starts at 0 and has to come back as 0.5, the value the controller gives "Speed". That shows
    // both that the getter found the parameter and that the refused setter did not write to it.
    float speed = 0;
    animator.GetOwnedControllerPlayable()->GetFloat(uint32_t(kSpeedHash), &speed);
    EXPECT_EQ(speed, 0.5f);
    EXPECT_EQ(animator.SetTrigger(Animator::StringToHash("Nothing")), kAnimatorParameterDoesNotExist);
}

TEST_F(AnimatorTest, WithoutAControllerEverySetterAnswers64)
{
    // Neither a controller nor a script's root is present, so there is no playable to look a
    // parameter up in. The answer is a code of its own and not "does not exist", which a playable
    // gives.
    Animator& animator = AddAnimator(MakeGameObject("A"));
    EXPECT_EQ(animator.SetBool(kMovingHash, true), kAnimatorParameterNoController);
    EXPECT_EQ(animator.SetTrigger(kJumpHash), kAnimatorParameterNoController);
    EXPECT_EQ(animator.ResetTrigger(kJumpHash), kAnimatorParameterNoController);
}

TEST_F(AnimatorTest, TheReportLogsTheThreeMendableFailuresOnce)
{
    Animator& animator = AddAnimator(MakeGameObject("A"));
    const struct
    {
        int32_t status;
        const char* text;
    } cases[] = {
        {2, "Parameter type 'Speed' does not match."},
        {4, "Parameter 'Speed' does not exist."},
        {16, "Parameter 'Speed' is controlled by a curve."},
        {5, nullptr},
        {64, nullptr},
        {0, nullptr},
        {8, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        // Lives for one case, so each count starts at zero.
        LogCapture log;
        animator.ReportParameterStatus(c.status, "Speed");
        if (!c.text)
            EXPECT_EQ(log.Count(), 0u);
        else
        {
            ASSERT_EQ(log.Count(), 1u);
            EXPECT_EQ(log.Get()[0], c.text);
        }
    }
}

TEST_F(AnimatorTest, AScriptPlayedRootReplacesTheControllerAndItsPlayable)
{
    Animator& animator = AddAnimator(MakeGameObject("A"), &MakeController(ParameterController()));
    ASSERT_TRUE(animator.EnsureBindings());
    ASSERT_NE(animator.GetOwnedControllerPlayable(), nullptr);

    // The test owns the allocator and the playable made from it. The Animator merely uses an
    // adopted root, so the test must also destroy it.
    kinevo::memory::KinevoAllocator allocator;
    AnimatorControllerPlayable* script = NewAnimationPlayable<AnimatorControllerPlayable>(allocator);
    // This shape has no "Moving" but keeps "Jump". The controller set before has both, so the
    // answers below tell which of the two playables was asked.
    script->SetController(&MakeController(ParameterController(false)));
    // Adopting a root drops the controller as well as the playable the Animator made for it,
    // though the bindings had already been built for them.
    animator.AdoptGraphRoot(script);
    EXPECT_EQ(animator.GetRuntimeAnimatorController(), nullptr);
    EXPECT_EQ(animator.GetOwnedControllerPlayable(), nullptr);
    EXPECT_EQ(animator.GetCurrentControllerPlayable(), script);
    EXPECT_EQ(animator.SetBool(kMovingHash, true), kAnimatorParameterDoesNotExist)
        << "the parameters are the script playable's now";
    EXPECT_EQ(animator.SetTrigger(kJumpHash), kAnimatorParameterSet);
    // The order matters: the bindings go first, then the Animator lets go of the root, and only
    // then is the tree freed. Destroying it earlier would leave the Animator with pointers into
    // freed memory. The other script-tree tests end in the same way.
    animator.ClearBindings();
    animator.AdoptGraphRoot(nullptr);
    script->DestroyTree(allocator);
}

TEST_F(AnimatorTest, ControllerPlayablesOfOneTreeCombineTheirCodes)
{
    // A mixer over two controller playables, one of which lacks the bool.
    kinevo::memory::KinevoAllocator allocator;
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    AnimatorControllerPlayable* with = NewAnimationPlayable<AnimatorControllerPlayable>(allocator);
    AnimatorControllerPlayable* without = NewAnimationPlayable<AnimatorControllerPlayable>(allocator);
    with->SetController(&MakeController(ParameterController()));
    without->SetController(&MakeController(ParameterController(false)));
    // Both are inputs of the mixer, so the Animator has to walk the tree to find them; neither is
    // the root it adopts.
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(with, mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(without, mixer, 0, -1));

    Animator& animator = AddAnimator(MakeGameObject("A"));
    animator.AdoptGraphRoot(mixer);
    LogCapture log;
    // The codes of the two playables are joined with OR: the first sets the bool, the second does
    // not know it, and the result holds both facts. One failure does not keep the other playable
    // from being written, as the value read below shows.
    EXPECT_EQ(animator.SetBool(kMovingHash, true), kAnimatorParameterSet | kAnimatorParameterDoesNotExist);
    bool value = false;
    with->GetBool(uint32_t(kMovingHash), &value);
    EXPECT_TRUE(value);
    // The code of a partial success. It stays silent because the parameter did reach a playable
    // that has it.
    animator.ReportParameterStatus(5, "Moving");
    EXPECT_EQ(log.Count(), 0u);
    animator.ClearBindings();
    animator.AdoptGraphRoot(nullptr);
    mixer->DestroyTree(allocator);
}

TEST_F(AnimatorTest, NamesHashAsCrc32AndNothingHashesToZero)
{
    EXPECT_EQ(Animator::StringToHash(""), 0);
    EXPECT_EQ(uint32_t(Animator::StringToHash("Hips")), StringToHash("Hips"));
    // The published check value of the common CRC-32 for these nine digits, which pins the
    // polynomial, the bit order and the final inversion at once.
    EXPECT_EQ(uint32_t(Animator::StringToHash("123456789")), 0xCBF43926u);
    // A null script string is answered with zero instead of being read.
    EXPECT_EQ(Animator::ScriptingStringToHash(nullptr), 0);
}

TEST_F(AnimatorTest, ACulledAnimatorWithoutRenderersStaysInvisibleAndOnlyAnAddedRendererRecollects)
{
    // Both culling modes must treat the renderer list alike. Each round makes its own objects, so
    // no renderer of the first round is found in the second.
    for (AnimatorCullingMode mode : {kCullingCullWrite, kCullingCullAll})
    {
        SCOPED_TRACE(int(mode));
        GameObject& parent = MakeGameObject("Parent");
        Animator& animator = AddAnimator(parent);
        animator.SetCullingMode(mode);
        // Collects the renderers once. There are none yet, so the list is empty and nothing can
        // make the Animator visible.
        animator.InitializeVisibilityCulling();
        EXPECT_FALSE(animator.IsVisible());
        EXPECT_TRUE(animator.GetCullingRenderers().empty());

        // A renderer below that nobody told the Animator about, then a component that is none.
        GameObject& child = MakeGameObject("Child");
        child.GetTransform().SetParent(&parent.GetTransform());
        // The component goes to the child's GameObject, so the parent's Animator hears nothing and
        // its list is out of date from here on. That is what lets the next additions show when a
        // new collection happens.
        Component* childRenderer = AddComponent(child, ClassID(MeshRenderer), nullptr, nullptr, nullptr);
        ASSERT_NE(childRenderer, nullptr);
        ASSERT_NE(AddComponent(parent, ClassID(Collider), nullptr, nullptr, nullptr), nullptr);
        EXPECT_TRUE(animator.GetCullingRenderers().empty()) << "another component collects nothing";

        // A renderer added to the Animator's own GameObject starts a new walk over the hierarchy,
        // which also picks up the child's renderer missed earlier: 2 entries after 1 addition.
        Component* renderer = AddComponent(parent, ClassID(MeshRenderer), nullptr, nullptr, nullptr);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(animator.GetCullingRenderers().size(), 2u) << "the walk takes the parent's, then the child's";
        EXPECT_FALSE(animator.IsVisible()) << "no renderer has been seen yet";

        // Events from the renderers move the flag; a destroyed one leaves the list.
        childRenderer->InvokeEvent(kObjectEventBecameVisible);
        EXPECT_TRUE(animator.IsVisible());
        childRenderer->InvokeEvent(kObjectEventBecameInvisible);
        EXPECT_FALSE(animator.IsVisible());
        // Destroyed while it is still listed. The Animator has to drop its entry then, leaving the
        // parent's renderer.
        DestroyObjectImmediate(childRenderer);
        EXPECT_EQ(animator.GetCullingRenderers().size(), 1u);
    }
    // Keeps the default culling mode and has no renderer at all, so it is the mode that makes it
    // visible.
    GameObject& plain = MakeGameObject("Plain");
    EXPECT_TRUE(AddAnimator(plain).IsVisible()) << "Animate is always visible";
}

TEST_F(AnimatorTest, ABehaviourMessageMethodWithWrongParameterTypesIsRefused)
{
    DeclareBehaviourMessageClasses();
    const BehaviourTestClasses& classes = GetBehaviourTestClasses();
    // Declares a reference class in the "Tests" namespace whose parent is the state machine
    // behaviour class. The caller adds the one method that makes the case.
    auto declare = [&](const char* name) {
        return QuarnDeclareClassRaw(classes.scripts, "Tests", name, nullptr, kQuarnShapeReference, sizeof(TestWrapper))
            .Parent(classes.stateMachineBehaviour);
    };
    // Static, so each class is declared once per process even if the test is repeated in the same
    // run.
    static QuarnClass* const s_Float = declare("EnterWithFloat").Method("OnStateEnter", &EnterWithFloat);
    static QuarnClass* const s_Nothing = declare("EnterWithNothing").Method("OnStateEnter", &EnterWithNothing);
    static QuarnClass* const s_Right = declare("EnterAsTheMessageWants").Method("OnStateEnter", &EnterAsTheMessageWants);

    LogCapture log;
    // The count fits but the last type is float, so the method is dropped with one log entry. The
    // other two classes must add none, which the final count checks.
    EXPECT_FALSE(CacheKeepsOnStateEnter(s_Float));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Get()[0].find("Script error"), std::string::npos) << log.Get()[0];
    EXPECT_TRUE(CacheKeepsOnStateEnter(s_Nothing)) << "another parameter count is taken as found";
    EXPECT_TRUE(CacheKeepsOnStateEnter(s_Right));
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(AnimatorTest, ClearingTheBindingsWaitsForThePendingJob)
{
    // Another test or the environment may already run a job system. It is then used as it is, and
    // just the one created here is destroyed at the end.
    const bool ownJobSystem = GetJobQueue() == nullptr;
    if (ownJobSystem)
        CreateJobSystem(1);
    struct Pending
    {
        // Holds the job back until the event below counts it down, so it cannot have finished
        // before ClearBindings starts. Without the latch, a clear that did not wait could pass by
        // luck.
        std::latch release{1};
        // Written on the job's thread and read on the test's, hence atomic. The struct lives on
        // this stack, so the job must be over before the test returns.
        std::atomic<bool> finished{false};
    } pending;
    Animator& animator = AddAnimator(MakeGameObject("A"), &MakeController(ParameterController()));
    // The state comes in through the data pointer, because a lambda that captures could not be
    // passed as a plain function pointer.
    ScheduleJob(animator.GetPendingJob(), [](void* data) {
        auto* p = static_cast<Pending*>(data);
        p->release.wait();
        p->finished = true;
    }, &pending);
    // The test thread lets the job go from the event the clear sends before it waits.
    const ObjectEventCallback onEvent = [](void* data, Object*, int type) {
        // The latch starts at 1, so it may be counted down once. Other event types are passed
        // over.
        if (type == kObjectEventAnimator)
            static_cast<Pending*>(data)->release.count_down();
    };
    animator.AddEvent(onEvent, &pending);
    // Sends the event on this thread, which frees the job, and then waits for it. Were the wait to
    // come first, the two would block each other for good.
    animator.ClearBindings();
    EXPECT_TRUE(pending.finished);
    EXPECT_FALSE(animator.GetPendingJob().IsValid());
    // Must happen before the local struct goes out of scope: the Animator lives on until TearDown
    // and would otherwise call back with a dead pointer, or count down a latch that is already at
    // zero.
    animator.RemoveEvent(onEvent, &pending);
    if (ownJobSystem)
        DestroyJobSystem();
}

TEST_F(AnimatorTest, DestroyingTheAvatarClearsTheBindingsTillTheNextEvaluation)
{
    // Made without m_Objects, as the test destroys it itself. Nothing is built into it, since the
    // case is about the link between the avatar's destruction and the bindings.
    auto* avatar = static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
    GameObject& gameObject = MakeGameObject("A");
    auto* animator = static_cast<Animator*>(AddComponent(gameObject, ClassID(Animator), nullptr, nullptr, nullptr));
    animator->SetRuntimeAnimatorController(&MakeController(ParameterController()));
    // Set ahead of the awake, so the bindings asserted below were built with this avatar in place.
    animator->SetAvatar(avatar);
    animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(animator->HasBindings());
    DestroyObjectImmediate(avatar);
    EXPECT_FALSE(animator->HasBindings());
    EXPECT_TRUE(animator->EnsureBindings()) << "rebuilt without the avatar";
    EXPECT_TRUE(animator->HasBindings());
}

TEST_F(AnimatorTest, TheControllerBindingsFillTheEvaluationConstantAndEveryLayer)
{
    Transform& child = MakeParentWithChild();
    // The clip is held by both layers of the controller. It is still bound once, which is why the
    // clip count below is 1 while the mixer has 2 layers.
    AnimatorController& controller = MakeController(TwoLayerClipController(), &MakeChildClip());
    Animator& animator = AddAnimator(child.GetParent()->GetGameObject(), &controller);
    ASSERT_TRUE(animator.HasBindings());
    // The controller has not changed; the message alone must be enough to drop the bindings. They
    // are not rebuilt until EnsureBindings asks for them.
    controller.NotifyUsers(kDidModifyAnimatorController);
    EXPECT_FALSE(animator.HasBindings()) << "the controller's users hear of its change";
    ASSERT_TRUE(animator.EnsureBindings());
    const ControllerBindingSet& set = animator.GetControllerBindings();
    ASSERT_NE(set.constant, nullptr);
    const PoseBinding& pose = *set.constant->poseBinding;
    const AnimationEvalConstant& constant = animator.GetEvaluationConstant();
    // Pointers into the controller's binding set and not copies. They are valid just as long as
    // the bindings are, so the last checks want them null after the clear.
    EXPECT_EQ(constant.m_ValueConstant, pose.valueConstant);
    EXPECT_EQ(constant.m_DefaultValues, pose.values);
    // No avatar was set, so the bindings made one for themselves and have to free it. With a real
    // avatar this flag is false.
    EXPECT_TRUE(animator.GetAvatarBindings().ownsDefaultAvatar);
    EXPECT_EQ(constant.m_Avatar, animator.GetAvatarBindings().avatar);
    EXPECT_EQ(constant.m_ClipBindingCount, 1u);
    EXPECT_FALSE(constant.m_Motion) << "no root-motion bone and the root is not animated";
    EXPECT_FALSE(constant.m_Human);
    ASSERT_EQ(animator.GetAnimationClips().size(), 1u);

    // The evaluation starts from the scene's values.
    const kinevo::ValueArray& current = *animator.GetAvatarBindings().workspace->m_Values;
    ASSERT_EQ(current.m_PositionCount, 1u);
    EXPECT_EQ(current.m_PositionValues[0].x, 4.0f);
    EXPECT_EQ(current.m_PositionValues[0].z, 6.0f);

    AnimationLayerMixerPlayable* mixer = animator.GetOwnedControllerPlayable()->GetLayerMixer();
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->GetLayerCount(), 2u);
    EXPECT_EQ(mixer->GetLayer(0).m_MotionLayer, 1);
    EXPECT_EQ(mixer->GetLayer(1).m_MotionLayer, 0) << "the mask leaves the root out";
    for (uint32_t l = 0; l < 2; ++l)
        EXPECT_EQ(mixer->GetLayer(l).m_ValueMask, set.animationSet->clipSet->m_ValueMasks[l]);
    EXPECT_TRUE(mixer->IsMemoryReady()) << "the tree's memory is sized by the bound values";

    animator.ClearBindings();
    EXPECT_EQ(animator.GetEvaluationConstant().m_ValueConstant, nullptr) << "nothing left to read freed bindings";
    EXPECT_EQ(animator.GetEvaluationConstant().m_ClipBindingCount, 0u);
}

TEST_F(AnimatorTest, NewInputsOfAScriptTreeRestoreTheDefaultPoseBeforeTheClipsAreBoundAgain)
{
    Transform& child = MakeParentWithChild();
    Animator& animator = AddAnimator(child.GetParent()->GetGameObject());
    AnimationClip& clip = MakeChildClip();
    kinevo::memory::KinevoAllocator allocator;
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    AnimationClipPlayable* first = NewAnimationPlayable<AnimationClipPlayable>(allocator);
    // The clip is assigned before the Animator binds, since binding walks the tree for the clips
    // that its playables hold at that moment.
    first->m_Clip = &clip;
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(first, mixer, 0, -1));
    animator.AdoptGraphRoot(mixer);
    ASSERT_TRUE(animator.EnsureBindings()) << "a script's clips are bound without a controller";
    EXPECT_EQ(animator.GetControllerBindings().constant->transformTargetCount, 1u);
    EXPECT_TRUE(first->IsMemoryReady());

    // Evaluation moved the child; a plain rebind takes where it is as the new default.
    child.SetLocalPosition(Vector3f(7, 7, 7));
    animator.Rebind();
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(7, 7, 7));

    child.SetLocalPosition(Vector3f(9, 9, 9));
    AnimationClipPlayable* second = NewAnimationPlayable<AnimationClipPlayable>(allocator);
    second->m_Clip = &clip;
    // The plain Connect leaves the mixer marked as having new inputs and does not tell the
    // Animator; the test sends that notice itself below.
    ASSERT_TRUE(Playable::Connect(second, mixer, 0, -1));
    DirectorFrameInfo info;
    animator.OnGraphTopologyChanged(info, mixer, 0);
    // The child was at 9 and is put back to 7, the default taken by the Rebind above. If the tree
    // were bound again first, 9 would be read as the default and the animated pose would stick.
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(7, 7, 7));
    EXPECT_TRUE(animator.EnsureBindings());
    // Both playables hold the same clip, yet the list has two entries: it goes by playable and
    // does not merge duplicates.
    EXPECT_EQ(animator.GetAnimationClips().size(), 2u);
    EXPECT_TRUE(second->IsMemoryReady());

    // The clips it plays now tell the Animator of their changes.
    clip.GetUsers().SendMessage(kDidModifyMotion);
    EXPECT_FALSE(animator.HasBindings());
    // Without new inputs, a change of the tree finds it unbound and binds it again.
    mixer->ClearInputsChanged();
    animator.OnGraphTopologyChanged(info, mixer, 0);
    EXPECT_TRUE(animator.HasBindings());
    EXPECT_NE(animator.GetControllerBindings().constant, nullptr);

    animator.ClearBindings();
    animator.AdoptGraphRoot(nullptr);
    mixer->DestroyTree(allocator);
}

TEST_F(AnimatorTest, TheEventCheckSeesClipsWiredInWithoutARebindAndEventsAddedLater)
{
    Transform& child = MakeParentWithChild();
    Animator& animator = AddAnimator(child.GetParent()->GetGameObject());
    AnimationClip& quiet = MakeChildClip();
    kinevo::memory::KinevoAllocator allocator;
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    AnimationClipPlayable* first = NewAnimationPlayable<AnimationClipPlayable>(allocator);
    first->m_Clip = &quiet;
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(first, mixer, 0, -1));
    animator.AdoptGraphRoot(mixer);
    ASSERT_TRUE(animator.EnsureBindings());
    // Asked twice on purpose: the first answer may come from a walk of the tree, the second from
    // what the Animator kept of it, and both have to agree.
    EXPECT_FALSE(animator.TreeMayFireEvents()) << "its only clip has no events";
    EXPECT_FALSE(animator.TreeMayFireEvents()) << "and still none on the steady frame";

    // Pushed straight into the clip with no message sent, so the Animator must read the event
    // lists of its clips at the time of the question and not remember a count.
    quiet.m_Events.push_back(AnimationEvent());
    EXPECT_TRUE(animator.TreeMayFireEvents()) << "an event added to a listed clip is seen at once";
    quiet.m_Events.clear();
    EXPECT_FALSE(animator.TreeMayFireEvents());

    // A clip connected by a script, not yet bound: the Animator's list does not hold it.
    AnimationClip& loud = MakeChildClip();
    loud.m_Events.push_back(AnimationEvent());
    AnimationClipPlayable* second = NewAnimationPlayable<AnimationClipPlayable>(allocator);
    second->m_Clip = &loud;
    ASSERT_TRUE(Playable::Connect(second, mixer, 0, -1));
    // Confirms that connecting did not bind: the tree has two clip playables while the list still
    // holds one clip.
    ASSERT_EQ(animator.GetAnimationClips().size(), 1u);
    EXPECT_TRUE(animator.TreeMayFireEvents());
    loud.m_Events.clear();
    // The clip has no events left, but as long as it is unlisted the answer stays true. True means
    // "may fire" and costs a walk; false has to be certain, or events would be lost.
    EXPECT_TRUE(animator.TreeMayFireEvents()) << "an unlisted clip's events are looked for by the walk";

    // Bound again, the new clip is listed and read directly.
    animator.Rebind();
    ASSERT_EQ(animator.GetAnimationClips().size(), 2u);
    EXPECT_FALSE(animator.TreeMayFireEvents());
    loud.m_Events.push_back(AnimationEvent());
    EXPECT_TRUE(animator.TreeMayFireEvents());

    animator.ClearBindings();
    animator.AdoptGraphRoot(nullptr);
    mixer->DestroyTree(allocator);
}

TEST_F(AnimatorTest, EvaluationClearsNewInputsAndTakesCapturesAskedForSinceTheLastFrame)
{
    Transform& child = MakeParentWithChild();
    Animator& animator = AddAnimator(child.GetParent()->GetGameObject());
    kinevo::memory::KinevoAllocator allocator;
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    AnimationClipPlayable* clip = NewAnimationPlayable<AnimationClipPlayable>(allocator);
    clip->m_Clip = &MakeChildClip();
    // A playable that holds a pose of its own and can be asked to capture the current one. Its
    // held output exists once the tree is bound, as the assertion after EnsureBindings checks.
    AnimationPosePlayable* pose = NewAnimationPlayable<AnimationPosePlayable>(allocator);
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(clip, mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(pose, mixer, 0, -1));
    // The pose is input 1, being connected second. At weight 0 it adds nothing to the mix, so the
    // result comes from the clip.
    mixer->SetInputWeight(1, 0.0f);
    animator.AdoptGraphRoot(mixer);
    ASSERT_TRUE(animator.EnsureBindings());
    ASSERT_NE(pose->GetHeldOutput(), nullptr);
    animator.EvaluateAvatar();
    animator.EvaluateAvatar(); // nothing new: the steady frame

    // A script's input on a playable below, then a capture, each after a frame: the next
    // evaluation still clears the one and takes the other.
    ASSERT_TRUE(Playable::Connect(nullptr, pose, 0, -1));
    ASSERT_TRUE(mixer->HasInputsChanged());
    animator.EvaluateAvatar();
    EXPECT_FALSE(mixer->HasInputsChanged());
    // Set after steady frames have passed. An evaluation that trusted what it had kept from them
    // would miss the request.
    pose->SetCapturePending(true);
    animator.EvaluateAvatar();
    EXPECT_FALSE(pose->IsCapturePending());
    const float captured = pose->GetHeldOutput()->m_Values->m_PositionValues[0].x;
    // The held pose must be a copy of the values that the same evaluation produced, compared here
    // by the x of the only position.
    EXPECT_EQ(captured, animator.GetAvatarBindings().workspace->m_Values->m_PositionValues[0].x);

    animator.ClearBindings();
    animator.AdoptGraphRoot(nullptr);
    mixer->DestroyTree(allocator);
}

TEST_F(AnimatorTest, TheAvatarBindsBelowTheBestSkeletonRootAndFollowsTheAnimatorsTransform)
{
    // A > Rig > Child, and an avatar of a root with the child "Child".
    GameObject& top = MakeGameObject("A");
    top.GetTransform().SetPosition(Vector3f(1, 2, 3));
    Transform& rig = MakeGameObject("Rig").GetTransform();
    rig.SetParent(&top.GetTransform());
    Transform& child = MakeGameObject("Child").GetTransform();
    child.SetParent(&rig);
    // Has an avatar constant, which the bindings then use directly; the equal pointers below show
    // that no default avatar was built in its place.
    Avatar* avatar = &MakeAvatar({{"Root", -1}, {"Child", 0}});
    auto* animator = static_cast<Animator*>(AddComponent(top, ClassID(Animator), nullptr, nullptr, nullptr));
    animator->SetRuntimeAnimatorController(&MakeController(ClipController(), &MakeChildClip()));
    animator->SetAvatar(avatar);
    animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(animator->EnsureBindings());

    const AvatarBindingSet& set = animator->GetAvatarBindings();
    EXPECT_FALSE(set.ownsDefaultAvatar);
    EXPECT_EQ(set.avatar, avatar->GetAvatarConstant());
    EXPECT_EQ(&animator->FindAvatarRoot(), &rig);
    const AnimationSetTargets& targets = *animator->GetControllerBindings().constant;
    ASSERT_EQ(targets.transformTargetCount, 1u);
    // The clip's path is "Child". Seen from "A" the object would be "Rig/Child" and the path would
    // find nothing, so a hit proves where the search began.
    EXPECT_EQ(targets.transformTargets[0].targetObject, &child) << "the clip's paths start at the avatar root";

    // A reference into the bindings' memory. The checks below see each move of the transform with
    // no evaluation in between, and the reference must not be used once the bindings are cleared.
    const kinevo::xform& x = set.memory->m_AvatarX;
    EXPECT_EQ(x.t.x, 1.0f);
    EXPECT_EQ(x.t.z, 3.0f);
    top.GetTransform().SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(x.t.x, 4.0f) << "the transform's change message moves the avatar";
    EXPECT_EQ(x.t.z, 6.0f);
    top.GetTransform().SetLocalScale(Vector3f(2, 3, 4));
    // The scale is (2, 3, 4), so y reads 3. The fourth lane is no part of it and must stay 1.
    EXPECT_EQ(x.s.y, 3.0f);
    EXPECT_EQ(x.s.w, 1.0f);
}

TEST_F(AnimatorTest, TheRenderersWhoseMaterialsAreAnimatedAreListedOnceAndReleasedWhenDeactivated)
{
    AnimationBindingRegistry::Create();
    RendererMaterialAnimationBinding materials;
    // Registered for Renderer, while the curves name MeshRenderer: the lookup has to go up to the
    // base class. The binding is a local object, so it must be unregistered before the test
    // returns.
    ASSERT_TRUE(GetAnimationBindingRegistry()->Register(ClassID(Renderer), kRendererMaterialBindingType, &materials));

    // Two colour channels of Child's renderer, one of Other's.
    Transform& child = MakeParentWithChild();
    GameObject& top = child.GetParent()->GetGameObject();
    Transform& other = MakeGameObject("Other").GetTransform();
    other.SetParent(&top.GetTransform());
    auto* childRenderer = static_cast<Renderer*>(AddComponent(child.GetGameObject(), ClassID(MeshRenderer), nullptr, nullptr, nullptr));
    auto* otherRenderer = static_cast<Renderer*>(AddComponent(other.GetGameObject(), ClassID(MeshRenderer), nullptr, nullptr, nullptr));
    auto* clip = static_cast<AnimationClip*>(
        Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(clip->GetInstanceID());
    const struct
    {
        const char* path;
        const char* attribute;
    } curves[] = {{"Child", "material._Color.r"}, {"Other", "material._Color.r"}, {"Child", "material._Color.g"}};
    for (const auto& c : curves)
    {
        FloatCurve curve;
        curve.path = c.path;
        curve.attribute = c.attribute;
        curve.classID = ClassID(MeshRenderer);
        curve.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
        curve.curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
        clip->m_FloatCurves.push_back(curve);
    }
    BuildMuscleClip(*clip, true);
    Animator& animator = AddAnimator(top, &MakeController(ClipController(), clip));
    ASSERT_TRUE(animator.EnsureBindings());
    std::vector<int32_t> listed(animator.GetAnimatedRenderers().begin(), animator.GetAnimatedRenderers().end());
    // Both lists are sorted, so the test asks for the same IDs without relying on the order in
    // which the renderers were bound. A duplicate would still show as an extra entry.
    std::sort(listed.begin(), listed.end());
    std::vector<int32_t> expected{childRenderer->GetInstanceID(), otherRenderer->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    const int color = FastPropertyName("_Color").index;
    // Puts a value on the renderer by hand, so there is something to lose when the GameObject is
    // switched off and no evaluation is needed to write it.
    childRenderer->GetWritableCustomProperties().SetFloat(color, 0, 0.5f);
    top.SetActive(false);
    EXPECT_TRUE(animator.GetAnimatedRenderers().empty());
    EXPECT_FALSE(childRenderer->GetWritableCustomProperties().HasProperty(color)) << "its own properties went";

    GetAnimationBindingRegistry()->Unregister(ClassID(Renderer), kRendererMaterialBindingType);
}

TEST_F(AnimatorTest, WithoutATransformHierarchyTheSkeletonIsBoundThroughItsNodes)
{
    GameObject& top = MakeGameObject("A");
    Transform& child = MakeGameObject("Child").GetTransform();
    child.SetParent(&top.GetTransform());
    Avatar* avatar = &MakeAvatar({{"A", -1}, {"Child", 0}});
    auto* animator = static_cast<Animator*>(AddComponent(top, ClassID(Animator), nullptr, nullptr, nullptr));
    StoredAnimator stored;
    // The data also overwrites the update mode, so it is set to 0 here and not left at the
    // struct's 2.
    stored.updateMode = 0;
    stored.writeHierarchy = true;
    stored.hierarchy = false;
    TypeTree tree;
    BuildTree(tree, stored);
    // Read before the awake: the bindings built there already depend on whether the hierarchy is
    // present. The flag reaches the Animator through its stored form.
    ASSERT_TRUE(ReadStored(tree, WriteStreamed([&](StreamedBinaryWriter& w) { stored.Transfer(w); }), *animator));
    ASSERT_FALSE(animator->GetHasTransformHierarchy());
    animator->SetRuntimeAnimatorController(&MakeController(ClipController(), &MakeChildClip()));
    animator->SetAvatar(avatar);
    animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(animator->EnsureBindings());

    const AvatarBindingSet& set = animator->GetAvatarBindings();
    EXPECT_EQ(set.skeleton->nodeTransforms, nullptr) << "no Transform per node";
    EXPECT_NE(set.workspace->m_AvatarMatrixPose.Get(), nullptr) << "the pose is kept as matrices";
    const AnimationSetTargets& targets = *animator->GetControllerBindings().constant;
    EXPECT_EQ(targets.transformTargetCount, 0u) << "the node's values are written from the pose";
    ASSERT_NE(animator->GetEvaluationConstant().m_TransformValueIndices, nullptr);
    // Index 1 is the node "Child" in the avatar's list and 0 is the clip's first position value.
    // This table carries a value to its node now that no Transform is a target.
    EXPECT_EQ(animator->GetEvaluationConstant().m_TransformValueIndices[1].m_PositionIndex, 0)
        << "Child's node takes the clip's position value";
}

TEST_F(AnimatorTest, BecomingVisibleWithoutAFrameClockOnlyMovesTheFlag)
{
    GameObject& gameObject = MakeGameObject("A");
    // Added before the Animator, so InitializeVisibilityCulling finds it on its walk and its event
    // reaches the Animator.
    Component* renderer = AddComponent(gameObject, ClassID(MeshRenderer), nullptr, nullptr, nullptr);
    Animator& animator = AddAnimator(gameObject, &MakeController(ParameterController()));
    animator.SetCullingMode(kCullingCullAll);
    animator.InitializeVisibilityCulling();
    ASSERT_NE(animator.GetGraph(), nullptr) << "the controller playable plays";
    // Taken before the event and compared for exact equality afterwards, since the graph must not
    // advance at all, not even by a small step.
    const double time = animator.GetGraph()->GetTime();
    renderer->InvokeEvent(kObjectEventBecameVisible);
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_EQ(animator.GetGraph()->GetTime(), time) << "no frame time to advance by";
}
