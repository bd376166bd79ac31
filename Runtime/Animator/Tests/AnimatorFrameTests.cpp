// The Animator's frame through the director's own phases: culling, events and behaviour
// messages, root motion and its handlers, a zero delta, a behaviour that destroys its Animator,
// and many Animators on the worker threads.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "Platform/Host/HostClock.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Tests/BehaviourMessageClasses.h"
#include "Runtime/Animator/Tests/MovingClip.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/AvatarBuilder.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

using namespace animatorbuilder;

namespace animator_frame_tests
{
// The log the script methods below append to, in the order the engine calls them. It is shared by
// the whole process, so SetUp empties it, and a test that runs several cases empties it between
// them.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

// Tells EnterDestroys which Animator to go for, as the test cannot pass one through the script
// call. It returns a reference so a test can assign it, and that test sets it back to null when
// done.
Animator*& AnimatorToDestroy()
{
    static Animator* s_Animator = nullptr;
    return s_Animator;
}

void HeardEnter(TestWrapper*, QuarnObject*, OrvexEngine::AnimatorStateInfo, int32_t)
{
    Heard().push_back("OnStateEnter");
}
void HeardUpdate(TestWrapper*, QuarnObject*, OrvexEngine::AnimatorStateInfo, int32_t)
{
    Heard().push_back("OnStateUpdate");
}
// Logs before it tries to destroy, so the entry counts whether or not the destruction is carried
// out.
void EnterDestroys(TestWrapper*, QuarnObject*, OrvexEngine::AnimatorStateInfo, int32_t)
{
    Heard().push_back("OnStateEnter");
    DestroyObjectImmediate(AnimatorToDestroy());
}
void HeardMove(TestWrapper*)
{
    Heard().push_back("OnAnimatorMove");
}
// The layer becomes part of the entry, which lets a test tell a call for layer 1 from one for
// layer 0 by comparing strings.
void HeardIK(TestWrapper*, int32_t layer)
{
    Heard().push_back("OnAnimatorIK " + std::to_string(layer));
}
void HeardEvent(TestWrapper*)
{
    Heard().push_back("Tick");
}

struct FrameScripts
{
    QuarnClass* listener;  ///< OnStateEnter and OnStateUpdate
    QuarnClass* destroyer; ///< OnStateEnter destroys AnimatorToDestroy() at once
    QuarnClass* mover;     ///< a component with OnAnimatorMove
    QuarnClass* ticker;    ///< the clip event's receiver
    QuarnClass* ik;        ///< a component with OnAnimatorIK
};

// The classes are declared on the first call and kept in a static, because script classes are
// registered once per process while SetUp runs for each test.
const FrameScripts& FrameScriptClasses()
{
    static const FrameScripts s_Scripts = [] {
        const BehaviourTestClasses& c = GetBehaviourTestClasses();
        DeclareBehaviourMessageClasses();
        // Returns the declaration itself so that methods can be chained onto it. The parent class
        // decides the use: stateMachineBehaviour for classes attached to a state, monoBehaviour
        // for components.
        auto declare = [&](const char* name, QuarnClass* parent) {
            return QuarnDeclareClassRaw(c.scripts, "FrameTests", name, nullptr, kQuarnShapeReference,
                                        sizeof(TestWrapper))
                .Parent(parent);
        };
        FrameScripts s;
        s.listener = declare("Listener", c.stateMachineBehaviour)
                         .Method("OnStateEnter", &HeardEnter)
                         .Method("OnStateUpdate", &HeardUpdate);
        s.destroyer = declare("Destroyer", c.stateMachineBehaviour).Method("OnStateEnter", &EnterDestroys);
        s.mover = declare("Mover", c.monoBehaviour).Method("OnAnimatorMove", &HeardMove);
        s.ticker = declare("Ticker", c.monoBehaviour).Method("Tick", &HeardEvent);
        s.ik = declare("IKListener", c.monoBehaviour).Method("OnAnimatorIK", &HeardIK);
        return s;
    }();
    return s_Scripts;
}

// Counts exact matches. "OnAnimatorIK" alone finds nothing, since those entries carry their layer
// number.
int Count(const std::vector<std::string>& heard, const char* what)
{
    return int(std::count(heard.begin(), heard.end(), what));
}

class AnimatorFrameTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        // Comes before the class registrations and the message setup, so the script classes with
        // their methods are in place when those run.
        FrameScriptClasses();
        RegisterClass_AnimatorController();
        RegisterClass_AnimationClip();
        RegisterClass_MonoScript();
        RegisterClass_Animator();
        RegisterClass_Avatar();
        RegisterClass_TimeManager();
        RegisterClass_Renderer();
        RegisterClass_MeshRenderer();
        RegisterClass_RectTransform();
        // Follows the last class registration. Animator setup and the message handlers come after
        // it and work with the finished table.
        Object::BuildDerivationTable();
        InitializeClass_Animator();
        // Resolving again starts from these registrations: scripts take engine messages too.
        RegisterAllMessagesHandler(ClassID(MonoBehaviour), &MonoBehaviour::DispatchScriptMessage,
                                   &MonoBehaviour::CanHandleMessage);
        GetMessageHandler().ResolveCallbacks();
        AnimationBindingRegistry::Create();
        // Behaviour clones find their class through their script asset.
        m_SavedImages = GetScriptingAssemblyImages();
        // Works on a copy with the test scripts added. m_SavedImages keeps the list as it was, for
        // TearDown to put back.
        std::vector<ScriptingImagePtr> images = m_SavedImages;
        images.push_back(GetBehaviourTestClasses().scripts);
        SetScriptingAssemblyImages(images);
        Heard().clear();
    }
    void TearDown() override
    {
        // The scene goes first and the assets after it, so an Animator is gone before the
        // controller and clips it plays.
        DestroyAll();
        // Backwards, so that a controller, made after its clip, is destroyed before that clip.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectImmediate(object);
        // Destroyed Animators leave removals pending in the director. They are carried out here,
        // before the Animator class is cleaned up, so that nothing of this test is still listed in
        // the next one.
        GetDirectorManager().ProcessPendingRemovals();
        for (int slot = 0; slot < 7; ++slot)
            RegisterScriptMethodName(kStateMachineMessageFirstSlot + slot, nullptr, nullptr);
        CleanupClass_Animator();
        SetScriptingAssemblyImages(m_SavedImages);
        BehaviourTest::TearDown();
    }

    template <class T>
    T& Make()
    {
        auto* object = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    /// The moving clip (see BakeMovingClip), with an event "Tick" at the time when given.
    AnimationClip& MakeClip(bool rootMotion = false, float eventTime = -1)
    {
        AnimationClip& clip = Make<AnimationClip>();
        // A negative time means no event, so 0 remains usable as the time of an event at the very
        // start.
        if (eventTime >= 0)
        {
            AnimationEvent event;
            event.time = eventTime;
            event.functionName = "Tick";
            clip.m_Events.push_back(event);
        }
        BakeMovingClip(clip, rootMotion);
        return clip;
    }
    AnimatorController& MakeController(AnimationClip& clip, QuarnClass* behaviour = nullptr,
                                       const animatorbuilder::ControllerDesc& desc = OneClipController())
    {
        AnimatorController& controller = Make<AnimatorController>();
        // The clip gets index 0 in the controller's list, the number the state descriptions use to
        // name their motion.
        controller.GetAnimationClipsForWriting() = {PPtr<AnimationClip>(&clip)};
        const BuiltController built = BuildControllerConstant(desc, controller.GetBlobAllocator());
        controller.SetControllerConstant(built.constant,
                                         ComputeControllerSize(*built.constant, controller.GetBlobAllocator()));
        if (behaviour)
        {
            MonoScript& script = Make<MonoScript>();
            // The script asset has to know its class before it is loaded, and the behaviour below
            // refers to that asset by ID.
            script.InitFromClass(behaviour);
            script.AwakeAfterLoad(kDefaultAwakeFromLoad);
            MonoBehaviour& instance = Make<MonoBehaviour>();
            instance.SetScriptInstanceID(script.GetInstanceID());
            instance.SetScriptingClass(behaviour);
            instance.AwakeAfterLoad(kDefaultAwakeFromLoad);
            controller.GetStateMachineBehavioursForWriting().push_back(PPtr<MonoBehaviour>(&instance));
            auto& description = controller.GetStateMachineBehaviourVectorDescriptionForWriting();
            // A state finds its behaviours in two steps: its range picks a stretch of this index
            // list, and the entries there pick from the behaviour list. Here {0, 1} covers one
            // entry, and that entry, 0, names the instance pushed above.
            description.m_StateMachineBehaviourIndices.push_back(0);
            description.m_StateMachineBehaviourRanges.push_back(
                {StateKey{StringToHash("Base Layer.Idle"), 0}, StateRange{0, 1}});
        }
        // Loading comes last because it works from the clip list, the constant and the behaviours
        // set up before it.
        controller.AwakeAfterLoad(0);
        return controller;
    }

    // Plain pointers into the scene, usable while the rig's objects live. renderer is null for
    // rigs made with kCullingAnimate.
    struct Rig
    {
        Animator* animator;
        Transform* root;
        Transform* child;
        Component* renderer;
    };
    /// "Rig" with "Child" (and a renderer on it when culled) and an Animator on the controller.
    Rig MakeRig(AnimatorController& controller, AnimatorCullingMode culling = kCullingAnimate,
                bool rootMotion = false, QuarnClass* script = nullptr, Avatar* optimizedFor = nullptr,
                Avatar* humanoid = nullptr)
    {
        // The object names matter: avatars in these tests use "Rig" and "Child" for their nodes,
        // and an optimized Animator matches its exposed transforms to them.
        GameObject& top = MakeGameObject("Rig");
        GameObject& child = MakeGameObject("Child");
        child.GetTransform().SetParent(&top.GetTransform());
        for (const auto& [name, at] : m_Limbs)
        {
            GameObject& limb = MakeGameObject(name);
            limb.GetTransform().SetParent(&child.GetTransform());
            limb.GetTransform().SetLocalPosition(at);
        }
        // The fields follow the order of the struct. The Animator is added further down, once the
        // hierarchy it will bind to is complete.
        Rig rig{nullptr, &top.GetTransform(), &child.GetTransform(), nullptr};
        if (culling != kCullingAnimate)
            rig.renderer = AddComponent(child, ClassID(MeshRenderer), nullptr, nullptr, nullptr);
        if (script)
            AddScript(top, script);
        rig.animator = static_cast<Animator*>(AddComponent(top, ClassID(Animator), nullptr, nullptr, nullptr));
        rig.animator->SetRuntimeAnimatorController(&controller);
        rig.animator->SetCullingMode(culling);
        rig.animator->SetApplyRootMotion(rootMotion);
        if (optimizedFor)
        {
            // Optimized means that the pose lives in the Animator's own skeleton and just the
            // exposed transforms are written. The avatar is needed for that, so the two settings
            // go together.
            rig.animator->SetAvatar(optimizedFor);
            rig.animator->SetHasTransformHierarchy(false);
        }
        if (humanoid)
            rig.animator->SetAvatar(humanoid);
        // Loaded after the controller, culling mode, root motion flag and avatar are set, so the
        // first binding already sees the final setup.
        rig.animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // Sent after the Animator is loaded, so that it starts out unseen. The culling tests check
        // this before they run a frame.
        if (rig.renderer)
            rig.renderer->InvokeEvent(kObjectEventBecameInvisible);
        return rig;
    }

    /// One frame of delta seconds as the player runs it: every Animator graph advanced, then
    /// the director's update and write phases with their prepare walks.
    static void Frame(float delta)
    {
        DirectorManager& director = GetDirectorManager();
        // Time moves before the phases run, because the update step evaluates the graph at the
        // time it finds. A phase without this step would add no motion.
        for (DirectorGraph* graph : director.GetFrameTimeGraphs())
            graph->AdvanceTime(delta, 1.0f);
        director.UpdatePhase(kDirectorPhasePreAnimation);
        director.UpdatePhase(kDirectorPhasePostAnimation);
    }

    std::vector<int> m_Objects;
    // The script image list found in SetUp, put back in TearDown.
    std::vector<ScriptingImagePtr> m_SavedImages;
    /// Children of "Child" that MakeRig adds, named and placed.
    std::vector<std::pair<const char*, Vector3f>> m_Limbs;
};
} // namespace animator_frame_tests

using namespace animator_frame_tests;

// In the moving clip Child's x equals the clip time in seconds. Frames of 0.25 and 0.5 therefore
// give 0.25 and then 0.75, and many tests below read the clip time off that position.
TEST_F(AnimatorFrameTest, TheUpdateAndWriteStepsPoseTheHierarchyFromTheClip)
{
    Rig rig = MakeRig(MakeController(MakeClip()));
    Frame(0.25f);
    EXPECT_NEAR(rig.child->GetLocalPosition().x, 0.25f, 1e-4f);
    Frame(0.5f);
    EXPECT_NEAR(rig.child->GetLocalPosition().x, 0.75f, 1e-4f);
    EXPECT_FALSE(rig.animator->GetAvatarBindings().memory->m_FirstEval) << "written with a non-zero delta";
}

TEST_F(AnimatorFrameTest, TheStateATransitionEntersIsPosedByItsOwnClip)
{
    // Idle hands over to Move at half its length with no cross-fade; Move's clip playable is
    // made then, after the animator was bound, and must still get the memory to sample with.
    animatorbuilder::ControllerDesc desc = OneClipController();
    animatorbuilder::StateDesc move;
    move.name = "Move";
    // The same clip that Idle plays, so the position shows which state's time was used.
    move.motion.clip = 0;
    animatorbuilder::TransitionDesc toMove;
    toMove.destination = "Move";
    toMove.hasExitTime = true;
    toMove.exitTime = 0.5f;
    toMove.duration = 0;
    // Assigned to Idle before the push_back below, which may move the states in memory.
    desc.layers[0].states[0].transitions = {toMove};
    desc.layers[0].states.push_back(move);
    Rig rig = MakeRig(MakeController(MakeClip(), nullptr, desc));
    Frame(0.25f);
    EXPECT_NEAR(rig.child->GetLocalPosition().x, 0.25f, 1e-4f);
    // The clip is one second long, so exit time 0.5 is reached at 0.5 s. The frames end at 0.25 +
    // 4 * 0.125 = 0.75 s, which puts Move at 0.25. Had Idle's time been carried over, x would read
    // 0.75.
    for (int i = 0; i < 4; ++i)
        Frame(0.125f);
    EXPECT_NEAR(rig.child->GetLocalPosition().x, 0.25f, 1e-3f) << "Move samples its clip from its own start";
}

TEST_F(AnimatorFrameTest, AnOptimizedAnimatorWritesItsExposedTransformsFromItsPose)
{
    Avatar& avatar = Make<Avatar>();
    // Each node is given with the index of its parent: Rig is the root at -1 and Child hangs under
    // node 0.
    ASSERT_TRUE(BuildGenericAvatar({{"Rig", -1}, {"Child", 0}}, -1, avatar));
    Rig rig = MakeRig(MakeController(MakeClip()), kCullingAnimate, false, nullptr, &avatar);
    // Placed and turned: the exposed Child is posed relative to the Animator's own frame.
    rig.root->SetPosition(Vector3f(5, 1, 0));
    // With the rig moved and turned, a world position written to Child by mistake would differ
    // clearly from the local (0.25, 0, 0) expected below.
    rig.root->SetRotation(EulerToQuaternion(Vector3f(0, 1.2f, 0)));
    ASSERT_EQ(rig.animator->GetAvatarBindings().skeleton->rendererCount, 1u) << "Child stands for its node";
    Frame(0.25f);
    const Vector3f local = rig.child->GetLocalPosition();
    EXPECT_NEAR(local.x, 0.25f, 1e-4f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    // A quaternion and its negative describe the same rotation, so the absolute value of w is
    // compared with 1, which means no rotation.
    EXPECT_NEAR(std::fabs(rig.child->GetLocalRotation().w), 1.0f, 1e-5f);
    EXPECT_TRUE(rig.animator->GetAvatarBindings().memory->m_SkeletonPoseOutputReady);
    const kinevo::MatrixPose& pose = *rig.animator->GetAvatarBindings().workspace->m_AvatarMatrixPose;
    // The fourth column holds the translation, which has to carry the rig's x of 5.
    EXPECT_NEAR(pose.m_X[0].m_Col[3].x, 5.0f, 1e-5f) << "node 0 is the Animator's world frame";
}

TEST_F(AnimatorFrameTest, CulledAnimatorsUpdateOrNotAsTheirModeSays)
{
    AnimationClip& clip = MakeClip(false, 0.3f);
    struct Case
    {
        AnimatorCullingMode mode;
        // Four frames run. The first enters the state and is not an update, so a mode that keeps
        // updating gives three and one that stops gives none.
        int updatesWhileInvisible; ///< frames after the first whose update step ran
    } cases[] = {{kCullingCullWrite, 3}, {kCullingCullAll, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Both cases share one test and one log, so the second must not count the first one's
        // entries.
        Heard().clear();
        Rig rig = MakeRig(MakeController(clip, FrameScriptClasses().listener), c.mode, false, FrameScriptClasses().ticker);
        ASSERT_FALSE(rig.animator->IsVisible()) << "its renderer was never seen";
        for (int i = 0; i < 4; ++i)
            Frame(0.1f);
        // The first frame runs while m_FirstEval is set and enters Idle; CullWrite keeps
        // updating after it.
        EXPECT_EQ(Count(Heard(), "OnStateEnter"), 1);
        EXPECT_EQ(Count(Heard(), "OnStateUpdate"), c.updatesWhileInvisible);
        // With updates the clip gets to 0.4 s and passes 0.3 once. Under kCullingCullAll the
        // update steps stop after the first frame at 0.1 s, and the event is not reached.
        EXPECT_EQ(Count(Heard(), "Tick"), c.mode == kCullingCullWrite ? 1 : 0) << "the event at 0.3 s";
        EXPECT_EQ(rig.child->GetLocalPosition().x, 0.0f) << "no pose written while invisible";
        // Removed before the next case, so that this rig's Animator and scripts do not add to its
        // log.
        DestroyObjectImmediate(&rig.root->GetGameObject());
    }
}

TEST_F(AnimatorFrameTest, AnEventAddedToAClipAfterFramesWithoutAnyFiresWhenItsTimeIsCrossed)
{
    AnimationClip& clip = MakeClip();
    Heard().clear();
    // The rig's handles are not needed: the scripts on it report through the log.
    MakeRig(MakeController(clip), kCullingAnimate, false, FrameScriptClasses().ticker);
    Frame(0.1f);
    Frame(0.1f);
    ASSERT_EQ(Count(Heard(), "Tick"), 0);
    AnimationEvent event;
    event.time = 0.35f;
    event.functionName = "Tick";
    // Added straight to the clip's list, with no new load or bind. The Animator therefore has to
    // look at the events again in later frames, even after finding none.
    clip.m_Events.push_back(event);
    Frame(0.1f);
    EXPECT_EQ(Count(Heard(), "Tick"), 0) << "0.3 s: not yet";
    Frame(0.1f);
    // The two frames end at 0.4 s and 0.5 s. The first passes 0.35 and fires, and the second must
    // not fire it again.
    Frame(0.1f);
    EXPECT_EQ(Count(Heard(), "Tick"), 1) << "0.35 s crossed once";
}

TEST_F(AnimatorFrameTest, AnAnimatorListedTwiceInOneStepIsPosedAsOnce)
{
    Rig rig = MakeRig(MakeController(MakeClip()));
    Frame(0.25f);
    DirectorManager& director = GetDirectorManager();
    const dynamic_array<DirectorBinding>& own = director.GetMainThreadBindings(kDirectorPhasePreAnimation);
    // Fatal, because both copies are made from entry 0, and one entry also confirms that no other
    // Animator is listed.
    ASSERT_EQ(own.size(), 1u);
    dynamic_array<DirectorBinding> twice;
    twice.push_back(own[0]);
    twice.push_back(own[0]);
    // The frame's advance and prepare walk as the phase runs them, then both steps over the list.
    own[0].graph->AdvanceTime(0.25f, 1.0f);
    // The binding is prepared once although it is listed twice, as both copies name the same
    // graph.
    DirectorManager::PrepareBinding(twice[0]);
    // Calls the update and the write over the handmade list directly, without the phase that would
    // build its own. The duplicate must be noticed inside this call.
    Animator::ProcessAnimators(twice, true, true, false);
    // 0.25 from the frame plus 0.25 from this step. Advancing once per list entry would give 0.75.
    EXPECT_NEAR(rig.child->GetLocalPosition().x, 0.5f, 1e-4f);
    EXPECT_EQ(rig.animator->GetAvatarBindings().input->m_DeltaTime, 0.25f);
    Frame(0.25f);
    EXPECT_NEAR(rig.child->GetLocalPosition().x, 0.75f, 1e-4f) << "the next frame goes on from there";
}

TEST_F(AnimatorFrameTest, ACulledAnimatorThatIsSeenIsEvaluatedAndWrittenAtOnce)
{
    Rig rig = MakeRig(MakeController(MakeClip()), kCullingCullAll);
    Frame(0.1f);
    Frame(0.1f);
    ASSERT_EQ(rig.child->GetLocalPosition().x, 0.0f) << "unseen";
    // A frame of the player's clock for the forced run to advance by.
    HostVirtualClock clock;
    // The clock is installed before the TimeManager is produced and reset, so that its start time
    // and the later advance come from the same source.
    SetTimeManagerClock(&clock);
    // Not made through Make, since it has to leave the manager table before it is deleted. The end
    // of the test does both in that order.
    auto* time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->AwakeAfterLoad(0);
    time->ResetTime(true);
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    clock.AdvanceBy(HostSecondsToNanoseconds(0.1));
    time->Update();
    // A delta of zero would leave m_FirstEval set and make the last expectation fail for a reason
    // that has nothing to do with visibility.
    ASSERT_GT(time->GetDeltaTime(), 0.0f);
    // The measured delta is used in the comparison instead of assuming 0.1, as the TimeManager
    // decides what it reports.
    const float delta = time->GetDeltaTime();

    rig.renderer->InvokeEvent(kObjectEventBecameVisible);
    EXPECT_TRUE(rig.animator->IsVisible());
    // The 0.2 s that passed unseen count as well. The Animator does not resume from the last pose
    // it evaluated but lands on 0.2 plus the new delta.
    EXPECT_NEAR(rig.child->GetLocalPosition().x, 0.2f + delta, 1e-4f) << "posed before any phase runs";
    EXPECT_FALSE(rig.animator->GetAvatarBindings().memory->m_FirstEval);

    // The slot is emptied before the object is deleted, so the table does not point at freed
    // memory. The clock is a local variable and is taken out before it goes out of scope.
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DeleteObject(time);
    SetTimeManagerClock(nullptr);
}

TEST_F(AnimatorFrameTest, RootMotionMovesTheAnimatorAndWithoutItTheRootChannelsAreWritten)
{
    AnimationClip& clip = MakeClip(true);
    // Both rigs play the same clip through controllers of their own and differ in the root motion
    // flag. The first adds the motion to its position, while the second has the root channel
    // written as it stands in the clip.
    Rig moved = MakeRig(MakeController(clip), kCullingAnimate, true);
    Rig written = MakeRig(MakeController(clip), kCullingAnimate, false);
    moved.root->SetPosition(Vector3f(1, 0, 0));
    float z = 0;
    // Unequal deltas separate the two quantities: the step per frame changes while the velocity
    // has to stay at 10. z runs through 1, 1.5, 3.5 and 4.5.
    for (float delta : {0.1f, 0.05f, 0.2f, 0.1f})
    {
        Frame(delta);
        z += 10 * delta;
        EXPECT_NEAR(moved.root->GetPosition().z, z, 1e-4f) << "10 units a second along z";
        EXPECT_NEAR(moved.root->GetPosition().x, 1.0f, 1e-5f) << "the Animator moves from where it is";
        EXPECT_NEAR(moved.animator->GetVelocity().z, 10.0f, 1e-3f);
        EXPECT_NEAR(moved.animator->GetDeltaPosition().z, 10 * delta, 1e-4f);
        // The channel restarts with each loop of the one-second clip, so the expected value wraps
        // at 10. The four frames here stay below that.
        EXPECT_NEAR(written.root->GetPosition().z, std::fmod(z, 10.0f), 1e-4f) << "the clip's own root channel";
        EXPECT_NEAR(written.child->GetLocalPosition().x, moved.child->GetLocalPosition().x, 1e-6f);
    }
}

TEST_F(AnimatorFrameTest, RootMotionFollowsTheTransformThatReplacesTheAnimatorsOwn)
{
    Rig rig = MakeRig(MakeController(MakeClip(true)), kCullingAnimate, true);
    // The GameObject is held and not its Transform. The swap below frees the old Transform, so
    // rig.root must not be used after it.
    GameObject& top = rig.root->GetGameObject();
    Frame(0.1f);
    // The Animator keeps its Transform between frames: the swap must reach it, not the freed one.
    ASSERT_TRUE(AddComponentWithRequirements(top, ClassID(RectTransform), nullptr, nullptr));
    Transform& replaced = top.GetTransform();
    ASSERT_TRUE(replaced.IsDerivedFrom(ClassID(RectTransform)));
    // Read after the swap, so the check measures the one frame that follows: 0.1 s at 10 units a
    // second is 1.
    const float z = replaced.GetPosition().z;
    Frame(0.1f);
    EXPECT_NEAR(replaced.GetPosition().z, z + 1.0f, 1e-4f);
    EXPECT_EQ(&rig.child->GetParent()->GetGameObject(), &top);
}

TEST_F(AnimatorFrameTest, AComponentImplementingOnAnimatorMoveStopsBuiltinRootMotion)
{
    Rig rig = MakeRig(MakeController(MakeClip(true)), kCullingAnimate, true, FrameScriptClasses().mover);
    ASSERT_TRUE(rig.root->GetGameObject().GetSupportedMessages() & 64u);
    Frame(0.1f);
    Frame(0.1f);
    // One call per frame. The script does nothing but log, so an unmoved root shows that the
    // built-in motion really was held back.
    EXPECT_EQ(Count(Heard(), "OnAnimatorMove"), 2);
    EXPECT_EQ(rig.root->GetPosition().z, 0.0f) << "the script moves the object, or nothing does";
    // The delta of the last frame is still worked out, 10 * 0.1 = 1, so that a script could apply
    // it itself.
    EXPECT_NEAR(rig.animator->GetDeltaPosition().z, 1.0f, 1e-4f) << "the motion is there to take";
}

TEST_F(AnimatorFrameTest, AZeroDeltaLeavesTheVelocitiesAtZeroAndTheFirstEvaluationPending)
{
    Rig rig = MakeRig(MakeController(MakeClip(true)), kCullingAnimate, true);
    // No time passes, so a velocity as distance over time has no meaning. The expected result is 0
    // and not a NaN from dividing by zero.
    Frame(0.0f);
    EXPECT_EQ(rig.animator->GetVelocity().z, 0.0f);
    EXPECT_EQ(rig.animator->GetAngularVelocity().y, 0.0f);
    EXPECT_EQ(rig.root->GetPosition().z, 0.0f);
    // A frame without time does not use up the first evaluation. The next frame with a real delta
    // does.
    EXPECT_TRUE(rig.animator->GetAvatarBindings().memory->m_FirstEval);
    Frame(0.1f);
    EXPECT_FALSE(rig.animator->GetAvatarBindings().memory->m_FirstEval);
}

TEST_F(AnimatorFrameTest, ABehaviourCannotDestroyItsAnimatorInOnStateEnterAndTheStepGoesOn)
{
    AnimationClip& clip = MakeClip();
    // Made before the other rig, so that a step cut short by the refused destruction would show up
    // as a missing entry from the second.
    Rig doomed = MakeRig(MakeController(clip, FrameScriptClasses().destroyer));
    Rig other = MakeRig(MakeController(clip, FrameScriptClasses().listener));
    AnimatorToDestroy() = doomed.animator;
    // Kept separately, because the pointer could not be examined if the destruction had gone
    // through. Looking up the ID answers that without touching the object.
    const int id = doomed.animator->GetInstanceID();
    {
        // Captures the log for this one frame. The expected message is the refusal, and the scope
        // ends the capture before the later checks.
        LogCapture log;
        Frame(0.25f);
        EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted"));
    }
    EXPECT_EQ(Object::IDToPointer(id), doomed.animator) << "refused";
    // The ban covers the step in which behaviours run. Left on, it would also refuse the
    // destructions done in TearDown.
    EXPECT_FALSE(IsDestroyImmediateForbidden()) << "restored after the step";
    // One entry from the destroyer, which logs before it tries, and one from the listener on the
    // other rig.
    EXPECT_EQ(Count(Heard(), "OnStateEnter"), 2) << "the next Animator's behaviour still heard";
    EXPECT_NEAR(doomed.child->GetLocalPosition().x, 0.25f, 1e-4f);
    EXPECT_NEAR(other.child->GetLocalPosition().x, 0.25f, 1e-4f);
    AnimatorToDestroy() = nullptr;
}

TEST_F(AnimatorFrameTest, ManyAnimatorsOnTwoWorkersPoseAsOnOneThread)
{
    // If a job queue exists already, it is left alone and both runs use it. Otherwise each run
    // creates one with its own number of workers and takes it down again.
    const bool ownJobSystem = GetJobQueue() == nullptr;
    AnimationClip& clip = MakeClip(true);
    AnimatorController& controller = MakeController(clip);
    const float deltas[] = {0.1f, 0.033f, 0.25f, 0.07f};
    auto run = [&](int workers) {
        if (ownJobSystem)
            CreateJobSystem(workers);
        std::vector<Rig> rigs;
        // Every second rig has root motion, so both ways of writing the root are mixed in one
        // batch. The x offset of i sets the rigs apart.
        for (int i = 0; i < 300; ++i)
        {
            rigs.push_back(MakeRig(controller, kCullingAnimate, i % 2 == 0));
            rigs.back().root->SetPosition(Vector3f(float(i), 0, 0));
        }
        std::vector<Vector3f> poses;
        for (float delta : deltas)
        {
            Frame(delta);
            for (const Rig& rig : rigs)
            {
                poses.push_back(rig.root->GetPosition());
                poses.push_back(rig.child->GetLocalPosition());
            }
        }
        // The rigs and their pending removals are cleared before the job system goes and before
        // the next run, which must start with its own 300 Animators.
        for (const Rig& rig : rigs)
            DestroyObjectImmediate(&rig.root->GetGameObject());
        GetDirectorManager().ProcessPendingRemovals();
        if (ownJobSystem)
            DestroyJobSystem();
        return poses;
    };
    const std::vector<Vector3f> alone = run(0);
    const std::vector<Vector3f> shared = run(2);
    ASSERT_EQ(alone.size(), shared.size());
    // Compared for exact equality: the number of threads may change who does the work but not the
    // arithmetic, so no tolerance is given.
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(alone[i], shared[i]) << "value " << i;
    // The first value is the root of rig 0 after the first frame. It has root motion, so z is 0.1
    // * 10 = 1. This keeps two equally motionless runs from passing.
    EXPECT_NEAR(alone[0].z, 1.0f, 1e-4f) << "the first rig moved by root motion";
}

namespace animator_frame_tests
{
/// "Rig" with its hips "Child" at the height given.
Avatar& BuildHipsAvatar(Avatar& avatar, float height)
{
    // Node 0 is the parent. The height of the hips is what sets the figure's human scale in the
    // tests below.
    animatorbuilder::AvatarNodeDesc child{"Child", 0};
    child.local.t = {0, height, 0, 0};
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(animatorbuilder::BuildHumanoidAvatar({{"Rig", -1}, child}, {{kinevo::kHips, "Child"}}, avatar));
    return avatar;
}
} // namespace animator_frame_tests

TEST_F(AnimatorFrameTest, HumanoidAnimatorsHearOnAnimatorIKForTheLayersWithTheirPass)
{
    animatorbuilder::ControllerDesc desc = OneClipController();
    desc.layers.push_back(desc.layers[0]);
    desc.layers[1].name = "Upper";
    // Switched off after the copy was made, so the second layer keeps its IK pass and the first
    // loses it. Doing it before the copy would clear both.
    desc.layers[0].ikPass = false;
    AnimatorController& controller = MakeController(MakeClip(), nullptr, desc);
    Avatar& humanoid = BuildHipsAvatar(Make<Avatar>(), 1);
    ASSERT_TRUE(humanoid.IsHuman());
    Rig human = MakeRig(controller, kCullingAnimate, false, FrameScriptClasses().ik, nullptr, &humanoid);
    // Same controller and script without a humanoid avatar. It must stay silent although its
    // second layer has the pass.
    Rig generic = MakeRig(controller, kCullingAnimate, false, FrameScriptClasses().ik);
    Frame(0.25f);
    // Compares the whole log, which also rules out a call for layer 0 and one from the generic
    // rig.
    EXPECT_EQ(Heard(), std::vector<std::string>{"OnAnimatorIK 1"}) << "the humanoid's second layer only";
    EXPECT_TRUE(human.animator->IsHuman());
    EXPECT_FALSE(generic.animator->IsHuman());
    Frame(0.25f);
    EXPECT_EQ(Count(Heard(), "OnAnimatorIK 1"), 2);
}

TEST_F(AnimatorFrameTest, AHumanoidClipsBodyMotionMovesTheRootByTheHumanScale)
{
    // The body walks one unit along z per second, looping.
    AnimationClip& clip = Make<AnimationClip>();
    FloatCurve walk;
    walk.attribute = "RootT.z";
    walk.classID = ClassID(Animator);
    for (float t : {0.0f, 1.0f})
    {
        // Time and value are equal and both slopes are 1, so the curve is a straight line and z
        // can be read as the time in seconds.
        Keyframe key(t, t);
        key.inSlope = key.outSlope = 1;
        walk.curve.AddKey(key);
    }
    clip.m_FloatCurves.push_back(walk);
    animatorbuilder::BuildMuscleClip(clip, true);
    AnimatorController& controller = MakeController(clip);
    // The same clip on a figure of full and of half height. At 0.5 the steps shrink by half: z is
    // 0.125 after 0.25 s and 0.375 after 0.75 s.
    for (const float height : {1.0f, 0.5f})
    {
        Avatar& humanoid = BuildHipsAvatar(Make<Avatar>(), height);
        Rig rig = MakeRig(controller, kCullingAnimate, true, nullptr, nullptr, &humanoid);
        Frame(0.25f);
        EXPECT_NEAR(rig.root->GetPosition().z, 0.25f * height, 1e-4f) << height;
        Frame(0.5f);
        EXPECT_NEAR(rig.root->GetPosition().z, 0.75f * height, 1e-4f) << height;
        // The body the frame started from, in the figure's units.
        const kinevo::MotionOutput& motion = *rig.animator->GetAvatarBindings().workspace->m_RootMotion;
        // The second frame began at 0.25 s, so the previous body position is 0.25 scaled by the
        // height, not the 0.75 the frame ended at.
        EXPECT_NEAR(motion.m_PrevBodyX.t.z, 0.25f * height, 1e-5f) << height;
        EXPECT_TRUE(std::isfinite(rig.child->GetLocalPosition().y)) << "hips without limbs still stand somewhere";
        // Each height gets a scene of its own, so the next pass does not also advance this rig.
        DestroyObjectImmediate(&rig.root->GetGameObject());
    }
}

namespace animator_frame_tests
{
/// "Rig" with its hips "Child" at the height given and the four limbs that span the body.
Avatar& BuildLimbedAvatar(Avatar& avatar, float height, const std::vector<std::pair<const char*, Vector3f>>& limbs)
{
    std::vector<animatorbuilder::AvatarNodeDesc> nodes = {{"Rig", -1}, {"Child", 0}};
    nodes[1].local.t = {0, height, 0, 0};
    std::map<int32_t, std::string> bones = {{kinevo::kHips, "Child"}};
    // Matched to limbs by position: left leg, right leg, left arm, right arm. The list passed in
    // must keep this order and hold no more than these four.
    const int32_t kinds[] = {kinevo::kLeftUpperLeg, kinevo::kRightUpperLeg, kinevo::kLeftUpperArm, kinevo::kRightUpperArm};
    for (size_t i = 0; i < limbs.size(); ++i)
    {
        // Parent 1 is Child, the hips, just as MakeRig hangs the limb objects under Child.
        animatorbuilder::AvatarNodeDesc limb{limbs[i].first, 1};
        limb.local.t = {limbs[i].second.x, limbs[i].second.y, limbs[i].second.z, 0};
        nodes.push_back(limb);
        bones[kinds[i]] = limbs[i].first;
    }
    EXPECT_TRUE(animatorbuilder::BuildHumanoidAvatar(nodes, bones, avatar));
    return avatar;
}
} // namespace animator_frame_tests

TEST_F(AnimatorFrameTest, AnOptimizedHumanoidPosesItsBonesAsOneWithItsHierarchy)
{
    // The one list feeds both MakeRig and BuildLimbedAvatar, so the objects in the scene and the
    // avatar's nodes agree in name and place.
    m_Limbs = {{"LeftLeg", Vector3f(-0.1f, -0.05f, 0)}, {"RightLeg", Vector3f(0.1f, -0.05f, 0)},
               {"LeftArm", Vector3f(-0.2f, 0.4f, 0)}, {"RightArm", Vector3f(0.2f, 0.4f, 0)}};
    // The body standing at the hips' height and walking along z.
    AnimationClip& clip = Make<AnimationClip>();
    // RootT.y is held at 1 by two equal keys, while RootT.z goes from 0 to 1 over the second.
    for (const auto& [attribute, from, to] : {std::tuple{"RootT.y", 1.0f, 1.0f}, std::tuple{"RootT.z", 0.0f, 1.0f}})
    {
        FloatCurve curve;
        curve.attribute = attribute;
        curve.classID = ClassID(Animator);
        curve.curve.AddKey(Keyframe(0.0f, from));
        curve.curve.AddKey(Keyframe(1.0f, to));
        clip.m_FloatCurves.push_back(curve);
    }
    animatorbuilder::BuildMuscleClip(clip, true);
    AnimatorController& controller = MakeController(clip);
    Avatar& avatar = BuildLimbedAvatar(Make<Avatar>(), 0.8f, m_Limbs);
    // Made while m_Limbs is still filled. This rig has the full set of bones and supplies the pose
    // that the optimized one is measured against.
    Rig hierarchy = MakeRig(controller, kCullingAnimate, false, nullptr, nullptr, &avatar);
    // Optimized, the bones are gone but for the exposed hips.
    m_Limbs.clear();
    Rig optimized = MakeRig(controller, kCullingAnimate, false, nullptr, &avatar);
    // Checked before running frames, because the last check reads this pose through a pointer.
    ASSERT_FALSE(optimized.animator->GetAvatarBindings().workspace->m_AvatarMatrixPose.IsNull());
    ASSERT_EQ(optimized.animator->GetAvatarBindings().skeleton->rendererCount, 1u) << "Child stands for its node";
    // Both roots stand at the same place, so the local positions of the hips can be compared
    // directly.
    for (Rig* rig : {&hierarchy, &optimized})
        rig->root->SetPosition(Vector3f(2, 0, 0));
    optimized.child->SetLocalPosition(Vector3f(9, 9, 9)); // the write must replace it
    Frame(0.25f);
    const Vector3f expected = hierarchy.child->GetLocalPosition();
    // Guards the comparison: without it, two hips left at the origin would agree and pass.
    EXPECT_GT(expected.y, 0.4f) << "the hips stand up, not at the root";
    const Vector3f local = optimized.child->GetLocalPosition();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(local[c], expected[c], 1e-4f) << c;
    const Quaternionf q = hierarchy.child->GetLocalRotation(), r = optimized.child->GetLocalRotation();
    // The absolute dot product of two unit quaternions is 1 when they describe the same rotation,
    // whichever sign each one has.
    EXPECT_NEAR(std::fabs(q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w), 1.0f, 1e-5f);
    const kinevo::MatrixPose& pose = *optimized.animator->GetAvatarBindings().workspace->m_AvatarMatrixPose;
    EXPECT_NEAR(pose.m_X[0].m_Col[3].x, 2.0f, 1e-5f) << "node 0 is the Animator's world frame";
}
