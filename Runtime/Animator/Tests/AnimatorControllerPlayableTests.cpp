// The controller playable: parameter access and its codes, the tree it builds, triggers and
// layer weights after an update, state queries, refused constants, and its state-machine
// behaviours (shared or cloned, message delivery, scripts that throw or remove the
// controller) over real script components.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Tests/BehaviourMessageClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

using namespace animatorbuilder;

namespace
{
/// One call a test script heard: the method, the behaviour, the state's full path (or the
/// machine's path) and how many arguments came.
struct Heard
{
    // The message name the handler was instantiated with, or a literal in the hand-written
    // handlers, so it names the slot the message arrived through.
    std::string method;
    // The instance ID of the native object behind the wrapper, as IDOf finds it. Clones have IDs
    // of their own, so this tells a clone from its asset.
    int32_t behaviour;
    // A path hash. The script side passes it as a signed integer, so the handlers cast it to
    // uint32_t to make it comparable with StringToHash.
    uint32_t path;
    // A constant written by the handler, not counting self. Since each signature has its own
    // handler, the number shows which parameter list the class declared and was called with.
    int arguments;

    // All four members take part, so comparing two vectors of Heard checks the order and number of
    // calls as well as their contents.
    bool operator==(const Heard& other) const
    {
        return method == other.method && behaviour == other.behaviour && path == other.path &&
               arguments == other.arguments;
    }
};
// Lets gtest print readable calls when an expectation fails. The path appears as its hash, not as
// text.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << h.method << "(" << h.behaviour << ", " << h.path << ", " << h.arguments << ")";
}

std::vector<Heard>& HeardCalls()
{
    // One list for the whole process, because the handlers are plain functions with no fixture to
    // write to. SetUp clears it and TakeHeard drains it.
    static std::vector<Heard> s_Heard;
    return s_Heard;
}
/// What a Remover does after recording its OnStateExit.
std::function<void()>& ExitHook()
{
    // Empty unless a test sets it. Hooks may capture a test's locals by reference, so both SetUp
    // and TearDown reset it to keep one from outliving its test.
    static std::function<void()> s_Hook;
    return s_Hook;
}

int32_t IDOf(TestWrapper* self)
{
    // A wrapper with no native object behind it gives 0, so a call on such a wrapper is still
    // recorded instead of dereferencing null.
    return self->cachedPtr ? static_cast<Object*>(self->cachedPtr)->GetInstanceID() : 0;
}

// The name is a template argument so that each message gets its own function address to register,
// while the function still knows which message it stands for.
template <const char* Name>
void OnState(TestWrapper* self, QuarnObject*, OrvexEngine::AnimatorStateInfo info, int32_t)
{
    HeardCalls().push_back({Name, IDOf(self), uint32_t(info.m_FullPath), 3});
}
template <const char* Name>
void OnStateWithPlayable(TestWrapper* self, QuarnObject*, OrvexEngine::AnimatorStateInfo info, int32_t, QuarnObject*)
{
    // The fourth argument is the trailing playable, which is counted but not looked at.
    HeardCalls().push_back({Name, IDOf(self), uint32_t(info.m_FullPath), 4});
}
template <const char* Name>
void OnMachine(TestWrapper* self, QuarnObject*, int32_t path)
{
    // Two arguments: the animator and the machine's path. Machine messages carry no state info, so
    // the path arrives directly.
    HeardCalls().push_back({Name, IDOf(self), uint32_t(path), 2});
}
template <const char* Name>
void OnMachineWithPlayable(TestWrapper* self, QuarnObject*, int32_t path, QuarnObject*)
{
    HeardCalls().push_back({Name, IDOf(self), uint32_t(path), 3});
}
void Thrower_OnStateEnter(TestWrapper* self, QuarnObject* animator, OrvexEngine::AnimatorStateInfo info, int32_t layer)
{
    // Recorded before the raise, so a test can tell a script that was called and failed from one
    // that was never reached.
    HeardCalls().push_back({"OnStateEnter", IDOf(self), uint32_t(info.m_FullPath), 3});
    (void)animator, (void)layer;
    quarn_raise_exception(quarn_not_supported_exception("enter failed"));
}
void Remover_OnStateExit(TestWrapper* self, QuarnObject*, OrvexEngine::AnimatorStateInfo info, int32_t)
{
    // The record comes first because the hook may take the controller off the playable; the exit
    // that triggered it is then already in the list.
    HeardCalls().push_back({"OnStateExit", IDOf(self), uint32_t(info.m_FullPath), 3});
    // Calling an empty std::function throws, so a Remover without a hook must skip the call and
    // act as a plain recorder.
    if (ExitHook())
        ExitHook()();
}

// Named arrays are needed here: a string literal cannot be a template argument, while an array
// with static storage can.
constexpr char kEnter[] = "OnStateEnter";
constexpr char kExit[] = "OnStateExit";
constexpr char kUpdate[] = "OnStateUpdate";
constexpr char kMachineEnter[] = "OnStateMachineEnter";

struct ScriptClasses
{
    QuarnClass* listener;     ///< 3-parameter state methods, a 3-parameter machine method
    QuarnClass* shared;       ///< the listener's methods, shared between animators
    QuarnClass* playableTaker; ///< a 4-parameter OnStateEnter, a 2-parameter machine method
    QuarnClass* thrower;      ///< OnStateEnter records, then raises
    QuarnClass* remover;      ///< OnStateExit records, then runs ExitHook
};

const ScriptClasses& Scripts()
{
    // The classes are declared once, on the first call, and every later test gets the same
    // handles. Declaring them from each SetUp would repeat the same names in the same image.
    static const ScriptClasses s_Classes = [] {
        const BehaviourTestClasses& c = GetBehaviourTestClasses();
        DeclareBehaviourMessageClasses();
        // All the classes share the instance size of TestWrapper, which is what lets every handler
        // take its self argument as a TestWrapper pointer.
        auto declare = [&](const char* name) {
            return QuarnDeclareClassRaw(c.scripts, "Tests", name, nullptr, kQuarnShapeReference, sizeof(TestWrapper))
                .Parent(c.stateMachineBehaviour);
        };
        ScriptClasses s;
        // The state methods leave out the playable and the machine method takes it, the reverse of
        // PlayableTaker. Together the two classes cover both signatures of both message kinds.
        s.listener = declare("Listener")
                         .Method("OnStateEnter", &OnState<kEnter>)
                         .Method("OnStateExit", &OnState<kExit>)
                         .Method("OnStateUpdate", &OnState<kUpdate>)
                         .Method("OnStateMachineEnter", &OnMachineWithPlayable<kMachineEnter>);
        // Only enter and exit are declared, so behaviours of this class hear neither updates nor
        // machine messages. The attribute is what sets it apart from the classes whose behaviours
        // get cloned.
        s.shared = declare("SharedListener")
                       .Attribute(c.sharedAttribute)
                       .Method("OnStateEnter", &OnState<kEnter>)
                       .Method("OnStateExit", &OnState<kExit>);
        s.playableTaker = declare("PlayableTaker")
                              .Method("OnStateEnter", &OnStateWithPlayable<kEnter>)
                              .Method("OnStateMachineEnter", &OnMachine<kMachineEnter>);
        s.thrower = declare("Thrower").Method("OnStateEnter", &Thrower_OnStateEnter);
        s.remover = declare("Remover").Method("OnStateExit", &Remover_OnStateExit);
        return s;
    }();
    return s_Classes;
}

/// Float Speed, bool Moving, triggers Jump and Unused, int Count; a base layer Idle → Move on
/// Jump (stored weight 0) and an additive second layer of weight 0.5.
ControllerDesc JumpController()
{
    ControllerDesc d;
    // The defaults of Speed (0.25) and Count (3) differ from zero, so a getter that reads the
    // default can be told from a failed one, which writes zero.
    d.parameters = {{"Speed", ParameterKind::kFloat, 0.25f},
                    {"Moving", ParameterKind::kBool, 0},
                    {"Jump", ParameterKind::kTrigger, 0},
                    {"Unused", ParameterKind::kTrigger, 0},
                    {"Count", ParameterKind::kInt, 3}};
    LayerDesc base;
    base.name = "Base Layer";
    // The update test relies on this 0: the base layer must still end up with an input weight of
    // 1, so the stored value is seen to be ignored.
    base.weight = 0;
    StateDesc idle, move;
    idle.name = "Idle";
    move.name = "Move";
    TransitionDesc jump;
    jump.destination = "Move";
    // The one condition in this controller. It names Jump and not Unused, which is why one trigger
    // is consumed by the transition and the other stays set.
    jump.conditions = {{"Jump", 1, 0}};
    // With no duration the transition starts and ends within one frame: after a single step Move
    // is already the current state and the layer is not in transition.
    jump.duration = 0;
    idle.transitions = {jump};
    base.states = {idle, move};
    LayerDesc upper;
    upper.name = "Upper";
    upper.weight = 0.5f;
    // 1 is the additive mode; the update test reads it back as m_Additive on layer 1 and finds it
    // false on layer 0.
    upper.blendingMode = 1;
    StateDesc wave;
    wave.name = "Wave";
    // An index into the controller's clip list. MakeController puts exactly one clip there, so 0
    // is the one valid value.
    wave.motion.clip = 0;
    upper.states = {wave};
    d.layers = {base, upper};
    return d;
}

class ControllerPlayableTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        Scripts();
        RegisterClass_AnimatorController();
        RegisterClass_AnimationClip();
        RegisterClass_MonoScript();
        // Built after the class registrations above, so that the derivation table takes in the
        // controller, clip and script classes.
        Object::BuildDerivationTable();
        // The controller's class set-up registers the behaviour message methods.
        InitializeClass_AnimatorController();
        GetMessageHandler().ResolveCallbacks();
        // Clones find their class through their script asset.
        m_SavedImages = GetScriptingAssemblyImages();
        // Works on a copy, leaving the saved list untouched for TearDown to put back.
        std::vector<ScriptingImagePtr> images = m_SavedImages;
        images.push_back(GetBehaviourTestClasses().scripts);
        SetScriptingAssemblyImages(images);
        // The record list outlives the fixture, so calls left by a previous test would otherwise
        // show up in this one's first comparison.
        HeardCalls().clear();
        ExitHook() = nullptr;
    }
    void TearDown() override
    {
        ExitHook() = nullptr;
        // The playables go before the objects: DestroyBehaviours has clones to destroy, and the
        // trees were built from controllers that the next loop deletes. The allocator is a member,
        // so it is still alive here.
        for (AnimatorControllerPlayable* playable : m_Playables)
        {
            playable->DestroyBehaviours();
            playable->DestroyTree(m_Allocator);
        }
        // Newest first, so a controller goes before objects made earlier. Going through IDs
        // instead of pointers means an object that has already been destroyed is found as null and
        // skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectImmediate(object);
        // Clears the seven message slots, starting at kStateMachineMessageFirstSlot, so that the
        // names registered during SetUp do not carry over into other fixtures.
        for (int slot = 0; slot < 7; ++slot)
            RegisterScriptMethodName(kStateMachineMessageFirstSlot + slot, nullptr, nullptr);
        SetScriptingAssemblyImages(m_SavedImages);
        BehaviourTest::TearDown();
    }

    template <class T>
    T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        // Recording the ID hands the object's lifetime to TearDown. Callers keep the reference for
        // the length of the test and never delete it.
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }
    AnimatorController& MakeController(const ControllerDesc& shape)
    {
        AnimatorController& controller = Make<AnimatorController>();
        // The list holds one clip with no curves, enough for a motion that refers to clip 0. A
        // test that needs curves must build its controller by hand.
        controller.GetAnimationClipsForWriting() = {PPtr<AnimationClip>(&Make<AnimationClip>())};
        // The constant is built in the controller's own blob allocator, and the size below is
        // computed with that same allocator. The controller is awakened only once clips and
        // constant are both in place.
        const BuiltController built = BuildControllerConstant(shape, controller.GetBlobAllocator());
        controller.SetControllerConstant(built.constant,
                                         ComputeControllerSize(*built.constant, controller.GetBlobAllocator()));
        controller.AwakeAfterLoad(0);
        return controller;
    }
    /// A behaviour asset of the class, as a controller stores them.
    MonoBehaviour& MakeBehaviour(QuarnClass* klass)
    {
        // The script asset is an object of its own and must stay alive as long as clones can be
        // made from the behaviour. Make keeps it until TearDown.
        MonoScript& script = Make<MonoScript>();
        script.InitFromClass(klass);
        script.AwakeAfterLoad(kDefaultAwakeFromLoad);
        MonoBehaviour& behaviour = Make<MonoBehaviour>();
        behaviour.SetScriptInstanceID(script.GetInstanceID());
        behaviour.SetScriptingClass(klass);
        behaviour.AwakeAfterLoad(kDefaultAwakeFromLoad);
        return behaviour;
    }
    /// The behaviours, in order, on the state of the layer.
    static void AttachBehaviours(AnimatorController& controller, const char* fullPath, int32_t layer,
                                 std::initializer_list<MonoBehaviour*> behaviours)
    {
        auto& list = controller.GetStateMachineBehavioursForWriting();
        auto& description = controller.GetStateMachineBehaviourVectorDescriptionForWriting();
        // New indices are appended, so the range starts at the current end. Attaching two
        // behaviours to Idle and then one to Move gives the ranges {0, 2} and {2, 1}.
        const uint32_t start = uint32_t(description.m_StateMachineBehaviourIndices.size());
        for (MonoBehaviour* behaviour : behaviours)
        {
            // The list size is read before the behaviour is appended, so it is the index that
            // behaviour is about to get. A null entry takes an index too.
            description.m_StateMachineBehaviourIndices.push_back(uint32_t(list.size()));
            list.push_back(PPtr<MonoBehaviour>(behaviour));
        }
        auto& ranges = description.m_StateMachineBehaviourRanges;
        ranges.push_back({StateKey{StringToHash(fullPath), layer}, StateRange{start, uint32_t(behaviours.size())}});
        // Ranges are kept in StateKey order whatever the order of the calls, since path hashes do
        // not follow the order in which a test attaches its states.
        std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    AnimatorControllerPlayable& MakePlayable(RuntimeAnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = NewAnimationPlayable<AnimatorControllerPlayable>(m_Allocator);
        // Stored before the controller is set, so TearDown also cleans up playables whose
        // controller is null or gets refused.
        m_Playables.push_back(playable);
        playable->SetController(controller);
        return *playable;
    }
    /// One frame of delta seconds as the animator runs it: prepare, the state messages, and
    /// the first evaluation marked done.
    void Step(AnimatorControllerPlayable& playable, float delta = 0.1f)
    {
        DirectorFrameInfo info;
        // The clock belongs to the fixture, so consecutive steps join up: each frame starts where
        // the last one ended. A delta of 0 makes both times equal.
        info.previousTime = m_Time;
        m_Time += delta;
        info.time = m_Time;
        playable.PrepareFrame(info);
        // Messages go out after the frame is prepared, because preparing is what moves the states
        // on. The mask leaves out IK, move and machine messages.
        playable.SendStateMessages(kOnStateEnter | kOnStateExit | kOnStateUpdate);
        // No evaluation runs here, so the step marks it done itself. Only 1 is moved on to 2: a
        // frame without time leaves 0, and a playable without a controller has no memory to mark.
        if (kinevo::ControllerMemory* memory = playable.GetControllerMemory(); memory && memory->m_FirstEval == 1)
            memory->m_FirstEval = 2;
    }
    static std::vector<Heard> TakeHeard()
    {
        std::vector<Heard> heard;
        // Swapping empties the shared list as it is read, so each comparison in a test covers just
        // the calls since the previous one.
        heard.swap(HeardCalls());
        return heard;
    }

    kinevo::memory::KinevoAllocator m_Allocator{kMemAnimation};
    // Raw pointers, kept so that TearDown can destroy their behaviours and trees; the tests
    // themselves only hold references.
    std::vector<AnimatorControllerPlayable*> m_Playables;
    std::vector<int> m_Objects;
    std::vector<ScriptingImagePtr> m_SavedImages;
    // Sum of the deltas stepped so far, shared by all playables of a test.
    double m_Time = 0;
};

// Parameters are looked up by the hash of their name, so these must be spelled exactly as in
// JumpController.
const uint32_t kSpeed = StringToHash("Speed");
const uint32_t kMoving = StringToHash("Moving");
const uint32_t kJump = StringToHash("Jump");
const uint32_t kUnused = StringToHash("Unused");
const uint32_t kCount = StringToHash("Count");
} // namespace

TEST_F(ControllerPlayableTest, ParameterAccessAnswersItsCodesAndFailedGettersWriteZero)
{
    AnimatorControllerPlayable& playable = MakePlayable(&MakeController(JumpController()));
    ASSERT_TRUE(playable.IsValid());
    // The out values start away from zero and false, otherwise a getter that left them untouched
    // would look the same as one that wrote zero.
    float f = 9;
    int32_t i = 9;
    bool b = true;
    // Moving exists but is a bool, so the answer is a type mismatch, not a missing parameter. The
    // read that follows checks that the value was left alone.
    EXPECT_EQ(playable.SetFloat(kMoving, 2.0f), kParameterTypeMismatch);
    EXPECT_EQ(playable.GetBool(kMoving, &b), kParameterSucceeded);
    EXPECT_FALSE(b) << "a refused set changes nothing";
    EXPECT_EQ(playable.SetFloat(StringToHash("Nothing"), 1.0f), kParameterDoesNotExist);
    EXPECT_EQ(playable.GetFloat(StringToHash("Nothing"), &f), kParameterDoesNotExist);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(playable.GetInteger(kSpeed, &i), kParameterTypeMismatch);
    EXPECT_EQ(i, 0);
    // Set back to true because the earlier read left it false; without this the check after the
    // mismatch could not fail.
    b = true;
    EXPECT_EQ(playable.GetBool(kCount, &b), kParameterTypeMismatch);
    EXPECT_FALSE(b);

    EXPECT_EQ(playable.GetFloat(kSpeed, &f), kParameterSucceeded);
    EXPECT_EQ(f, 0.25f) << "the defaults";
    EXPECT_EQ(playable.GetInteger(kCount, &i), kParameterSucceeded);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(playable.SetFloat(kSpeed, 1.5f), kParameterSucceeded);
    EXPECT_EQ(playable.SetInteger(kCount, -2), kParameterSucceeded);
    EXPECT_EQ(playable.SetTrigger(kJump), kParameterSucceeded);
    playable.GetFloat(kSpeed, &f);
    playable.GetInteger(kCount, &i);
    // A trigger is read with the bool getter, which is how the test sees it set and then reset.
    playable.GetBool(kJump, &b);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(b);
    EXPECT_EQ(playable.ResetTrigger(kJump), kParameterSucceeded);
    playable.GetBool(kJump, &b);
    EXPECT_FALSE(b);

    // With no controller every access gives the same code, even for a name that other controllers
    // know, and the failed getter still writes zero.
    AnimatorControllerPlayable& empty = MakePlayable(nullptr);
    f = 4;
    EXPECT_EQ(empty.SetFloat(kSpeed, 1.0f), kParameterNoController);
    EXPECT_EQ(empty.GetFloat(kSpeed, &f), kParameterNoController);
    EXPECT_EQ(f, 0.0f);
}

TEST_F(ControllerPlayableTest, TheTreeHasOneStateMixerPerLayerWithTwoEmptyInputs)
{
    AnimatorControllerPlayable& playable = MakePlayable(&MakeController(JumpController()));
    AnimationLayerMixerPlayable* layers = playable.GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(playable.GetInputCount(), 1);
    ASSERT_EQ(layers->GetInputCount(), 2);
    for (uint32_t k = 0; k < 2; ++k)
    {
        AnimationMixerPlayable* mixer = playable.GetStateMixer(k, 0);
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(layers->GetInput(int32_t(k)), mixer) << "layer i is input i";
        ASSERT_EQ(mixer->GetInputCount(), 2);
        EXPECT_EQ(mixer->GetInput(0), nullptr);
        EXPECT_EQ(mixer->GetInputWeight(1), 1.0f);
    }
    EXPECT_FALSE(playable.HasInputsChanged()) << "the playable's own wiring";
    EXPECT_EQ(playable.GetLayerCount(), 2);
    EXPECT_EQ(playable.GetAsset(), playable.GetController());

    // Taking the controller away must leave a playable that can still be queried: the calls below
    // answer with null and 0.
    playable.SetController(nullptr);
    EXPECT_FALSE(playable.IsValid());
    EXPECT_EQ(playable.GetInput(0), nullptr) << "the tree is emptied";
    EXPECT_EQ(playable.GetLayerCount(), 0);
}

TEST_F(ControllerPlayableTest, AnUpdateConsumesUsedTriggersAndWeightsTheLayers)
{
    AnimatorControllerPlayable& playable = MakePlayable(&MakeController(JumpController()));
    // Time does not move in this step, so the first evaluation stays unstarted. The next step,
    // with the default delta, brings it through 1 to 2.
    Step(playable, 0);
    EXPECT_EQ(playable.GetControllerMemory()->m_FirstEval, 0u) << "a frame without time does not start it";
    playable.SetTrigger(kJump);
    // Set together with Jump to show that an update clears just the triggers a taken transition
    // used.
    playable.SetTrigger(kUnused);
    Step(playable);

    bool jump = true, unused = false;
    playable.GetBool(kJump, &jump);
    playable.GetBool(kUnused, &unused);
    EXPECT_FALSE(jump) << "the transition used it";
    EXPECT_TRUE(unused) << "no transition tests it";
    EXPECT_EQ(playable.GetControllerMemory()->m_FirstEval, 2u);

    AnimationLayerMixerPlayable* layers = playable.GetLayerMixer();
    EXPECT_EQ(layers->GetInputWeight(0), 1.0f) << "the base layer's stored weight is 0";
    EXPECT_FLOAT_EQ(layers->GetInputWeight(1), 0.5f);
    EXPECT_FALSE(layers->GetLayer(0).m_Additive);
    EXPECT_TRUE(layers->GetLayer(1).m_Additive);

    ControllerStateInfo info;
    // The second argument picks the state: 0 is the current one, 1 the next, and 2, after this
    // transition, the one that was left. The test expects 3 to be refused.
    ASSERT_TRUE(playable.GetStateInfo(0, 0, info));
    EXPECT_EQ(info.m_FullPathID, StringToHash("Base Layer.Move"));
    EXPECT_EQ(info.m_NameID, StringToHash("Move"));
    EXPECT_FALSE(playable.IsInTransition(0));
    EXPECT_FALSE(playable.GetStateInfo(0, 1, info)) << "no next state outside a transition";
    ASSERT_TRUE(playable.GetStateInfo(0, 2, info));
    EXPECT_EQ(info.m_FullPathID, StringToHash("Base Layer.Idle"));
    EXPECT_EQ(info.m_Time, 1.0f);
    EXPECT_FALSE(playable.GetStateInfo(0, 3, info));
}

TEST_F(ControllerPlayableTest, AnInvalidLayerIsAWarningAgainstTheController)
{
    AnimatorControllerPlayable& playable = MakePlayable(&MakeController(JumpController()));
    LogCapture log;
    ControllerStateInfo info;
    EXPECT_FALSE(playable.ValidateLayerIndex(5));
    EXPECT_FALSE(playable.GetStateInfo(-1, 0, info));
    // Layers 0 and 1 exist, so 2 is the first index out of range. This query answers false without
    // a message, which is why the count below is two and not three.
    EXPECT_FALSE(playable.IsInTransition(2)) << "quietly";
    EXPECT_TRUE(playable.ValidateLayerIndex(1));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Get()[0], "Invalid Layer Index '5'");
    EXPECT_EQ(log.Get()[1], "Invalid Layer Index '-1'");

    AnimatorControllerPlayable& empty = MakePlayable(nullptr);
    EXPECT_FALSE(empty.ValidateLayerIndex(5));
    EXPECT_EQ(log.Count(), 2u) << "no message without a controller memory";
}

TEST_F(ControllerPlayableTest, WithoutAPlayableConstantNothingIsBuiltOrRun)
{
    AnimatorController& bare = Make<AnimatorController>();
    AnimatorControllerPlayable& playable = MakePlayable(&bare);
    EXPECT_FALSE(playable.IsValid());
    EXPECT_EQ(playable.GetInputCount(), 0);
    Step(playable);
    EXPECT_EQ(playable.SetBool(kMoving, true), kParameterNoController);

    // More motion sets than layers, and a layer naming a machine that does not exist.
    for (int damage = 0; damage < 2; ++damage)
    {
        AnimatorController& controller = MakeController(JumpController());
        // The constant is damaged after the controller has awakened but before a playable gets it,
        // so the refusal happens while the playable binds to it.
        kinevo::ControllerConstant& constant = *controller.GetControllerConstant();
        if (damage == 0)
            constant.m_StateMachineArray[1]->m_MotionSetCount = 3;
        else
            constant.m_LayerArray[1]->m_StateMachineIndex = 7;
        // Created inside the loop, before the playable, so each round counts from zero and sees
        // the one message that setting the controller produces.
        LogCapture log;
        AnimatorControllerPlayable& refused = MakePlayable(&controller);
        EXPECT_FALSE(refused.IsValid()) << damage;
        EXPECT_EQ(refused.GetInputCount(), 0);
        EXPECT_EQ(log.Count(), 1u);
        Step(refused);
        refused.CheckController();
        EXPECT_EQ(log.Count(), 1u) << "a refused constant is not retried every frame";
    }
}

TEST_F(ControllerPlayableTest, SharedBehavioursAreUsedByEveryAnimatorAndClonesAreEach)
{
    AnimatorController& controller = MakeController(JumpController());
    MonoBehaviour& shared = MakeBehaviour(Scripts().shared);
    MonoBehaviour& own = MakeBehaviour(Scripts().listener);
    AttachBehaviours(controller, "Base Layer.Idle", 0, {&shared, &own});
    GameObject& first = MakeGameObject("First");
    GameObject& second = MakeGameObject("Second");
    AnimatorControllerPlayable& a = MakePlayable(&controller);
    AnimatorControllerPlayable& b = MakePlayable(&controller);
    a.CreateBehaviours(&first);
    b.CreateBehaviours(&second);

    ASSERT_EQ(a.GetBehaviours().size(), 2u);
    ASSERT_EQ(b.GetBehaviours().size(), 2u);
    EXPECT_EQ(a.GetBehaviours()[0], shared.GetInstanceID());
    EXPECT_EQ(b.GetBehaviours()[0], shared.GetInstanceID());
    // Index 1 is the listener, which lacks the shared attribute. Both playables come from the same
    // asset, yet each must hold a clone of its own.
    const int32_t cloneA = a.GetBehaviours()[1], cloneB = b.GetBehaviours()[1];
    EXPECT_NE(cloneA, own.GetInstanceID());
    EXPECT_NE(cloneA, cloneB);
    ASSERT_NE(Object::IDToPointer(cloneA), nullptr);
    EXPECT_EQ(Object::IDToPointer(cloneA)->GetHideFlags(), 61);
    EXPECT_EQ(a.GetBehaviourContext().m_Animator, &first);
    // A second call with another object must not clone again; a repeat would lose track of the
    // first clone, which DestroyBehaviours has to find.
    a.CreateBehaviours(&second);
    EXPECT_EQ(a.GetBehaviours()[1], cloneA) << "made once";

    a.DestroyBehaviours();
    EXPECT_FALSE(a.HasBehaviours());
    EXPECT_EQ(Object::IDToPointer(cloneA), nullptr);
    EXPECT_NE(Object::IDToPointer(shared.GetInstanceID()), nullptr) << "shared ones stay";
    EXPECT_NE(Object::IDToPointer(cloneB), nullptr);
    EXPECT_NE(Object::IDToPointer(own.GetInstanceID()), nullptr) << "the asset itself is never destroyed";
}

TEST_F(ControllerPlayableTest, MessagesReachEachBehaviourOnceWithTheArgumentsItsMethodTakes)
{
    AnimatorController& controller = MakeController(JumpController());
    MonoBehaviour& thrower = MakeBehaviour(Scripts().thrower);
    MonoBehaviour& listener = MakeBehaviour(Scripts().listener);
    MonoBehaviour& taker = MakeBehaviour(Scripts().playableTaker);
    MonoBehaviour& disabled = MakeBehaviour(Scripts().listener);
    disabled.SetEnabled(false);
    AttachBehaviours(controller, "Base Layer.Idle", 0, {nullptr, &thrower, &listener, &taker, &disabled});
    GameObject& animator = MakeGameObject("Animator");
    AnimatorControllerPlayable& playable = MakePlayable(&controller);
    playable.CreateBehaviours(&animator);
    ASSERT_EQ(playable.GetBehaviours().size(), 5u);
    EXPECT_EQ(playable.GetBehaviours()[0], 0) << "a missing behaviour keeps its place in the list";
    const int32_t throwerClone = playable.GetBehaviours()[1];
    const int32_t listenerClone = playable.GetBehaviours()[2];
    const int32_t takerClone = playable.GetBehaviours()[3];
    // The flag is set on the clone as well as on the asset, so the test does not depend on whether
    // cloning copies it.
    static_cast<MonoBehaviour*>(Object::IDToPointer(playable.GetBehaviours()[4]))->SetEnabled(false);
    const uint32_t idle = StringToHash("Base Layer.Idle");

    ControllerStateInfo info;
    // Filling in the full path is enough: with the layer argument it forms the key under which
    // AttachBehaviours stored the range.
    info.m_FullPathID = idle;
    LogCapture log;
    EXPECT_TRUE(playable.SendStateMessage(info, 0, kOnStateEnter));
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{"OnStateEnter", throwerClone, idle, 3},
                                               {"OnStateEnter", listenerClone, idle, 3},
                                               {"OnStateEnter", takerClone, idle, 4}}))
        << "a 3-parameter state method without the playable, a 4-parameter one with it";
    EXPECT_TRUE(log.Contains("enter failed")) << "the exception is logged and the loop goes on";

    EXPECT_TRUE(playable.SendStateMachineMessage(idle, 0, kOnStateMachineEnter));
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{"OnStateMachineEnter", listenerClone, idle, 3},
                                               {"OnStateMachineEnter", takerClone, idle, 2}}))
        << "a 3-parameter machine method gets the playable, a 2-parameter one does not";

    const size_t before = log.Count();
    EXPECT_FALSE(playable.SendStateMessage(info, 0, 3));
    EXPECT_TRUE(TakeHeard().empty());
    // Five entries, but the missing and the disabled one are passed over, which leaves the
    // thrower, the listener and the taker with one message each.
    ASSERT_EQ(log.Count(), before + 3) << "once per behaviour tried";
    EXPECT_EQ(log.Get().back(), "Unknow Message ID: 3");

    // The path matches, but the range was stored for layer 0, so the same state hash on layer 1
    // finds nothing.
    EXPECT_FALSE(playable.SendStateMessage(info, 1, kOnStateEnter)) << "no range for the other layer";
    EXPECT_FALSE(playable.SendStateMessage(info, 0, kOnStateIK)) << "nobody has the method";
    EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(ControllerPlayableTest, SteppingSendsEnterUpdateThenExitAndEnterOnATransition)
{
    AnimatorController& controller = MakeController(MoverController());
    MonoBehaviour& onIdle = MakeBehaviour(Scripts().listener);
    MonoBehaviour& onMove = MakeBehaviour(Scripts().listener);
    AttachBehaviours(controller, "Base Layer.Idle", 0, {&onIdle});
    AttachBehaviours(controller, "Base Layer.Move", 0, {&onMove});
    GameObject& animator = MakeGameObject("Animator");
    AnimatorControllerPlayable& playable = MakePlayable(&controller);
    playable.CreateBehaviours(&animator);
    // Indices follow the order of the AttachBehaviours calls, Idle first, and not the sorted order
    // of the ranges.
    const int32_t idleID = playable.GetBehaviours()[0], moveID = playable.GetBehaviours()[1];
    const uint32_t idle = StringToHash("Base Layer.Idle"), move = StringToHash("Base Layer.Move");

    // The first frame sends an enter and no update; updates begin with the second frame.
    Step(playable);
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{"OnStateEnter", idleID, idle, 3}}));
    Step(playable);
    Step(playable);
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{"OnStateUpdate", idleID, idle, 3}, {"OnStateUpdate", idleID, idle, 3}}));
    playable.SetBool(StringToHash("Moving"), true);
    // In the frame of the switch the old state gets its exit before the new one gets its enter,
    // and neither gets an update. Move's first update comes one frame later.
    Step(playable);
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{"OnStateExit", idleID, idle, 3}, {"OnStateEnter", moveID, move, 3}}));
    Step(playable);
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{"OnStateUpdate", moveID, move, 3}}));
    ControllerStateInfo info;
    ASSERT_TRUE(playable.GetStateInfo(0, 0, info));
    EXPECT_EQ(info.m_FullPathID, move);
}

TEST_F(ControllerPlayableTest, ABehaviourThatRemovesTheControllerStopsTheMessagesAndTheNextFrameHasNone)
{
    AnimatorController& controller = MakeController(MoverController());
    MonoBehaviour& remover = MakeBehaviour(Scripts().remover);
    MonoBehaviour& listener = MakeBehaviour(Scripts().listener);
    AttachBehaviours(controller, "Base Layer.Idle", 0, {&remover, &listener});
    MonoBehaviour& onMove = MakeBehaviour(Scripts().listener);
    AttachBehaviours(controller, "Base Layer.Move", 0, {&onMove});
    GameObject& animator = MakeGameObject("Animator");
    AnimatorControllerPlayable& playable = MakePlayable(&controller);
    playable.CreateBehaviours(&animator);
    const int32_t removerID = playable.GetBehaviours()[0];
    // The controller is removed from inside a message, while the playable is still walking its
    // behaviours. The walk has to notice this and stop.
    ExitHook() = [&] { playable.SetController(nullptr); };

    Step(playable);
    // Throws away the listener's enter from the first step, so the next comparison starts with the
    // exit.
    TakeHeard();
    playable.SetBool(StringToHash("Moving"), true);
    Step(playable);
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{"OnStateExit", removerID, StringToHash("Base Layer.Idle"), 3}}))
        << "neither the next behaviour's exit nor the destination's enter";
    EXPECT_FALSE(playable.IsValid());
    // Accepts both outcomes, a tree with no inputs left or one whose first input is null, and
    // avoids asking for a port that does not exist.
    EXPECT_EQ(playable.GetInputCount() > 0 ? playable.GetInput(0) : nullptr, nullptr);

    Step(playable);
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_EQ(playable.GetLayerCount(), 0);
}

namespace
{
void AllocateTreeMemory(AnimationPlayable& playable, const AnimationEvalConstant& constant)
{
    // Inputs get their memory before the node that reads them. Empty ports, such as those of the
    // state mixers, come back null and end the walk there.
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
        if (AnimationPlayable* input = playable.GetAnimationInput(port))
            AllocateTreeMemory(*input, constant);
    playable.AllocateMemory(constant);
}
} // namespace

TEST_F(ControllerPlayableTest, AnAnimatorCurveNamedLikeAFloatParameterDrivesIt)
{
    // Needed before the clip and the controller are built, as their bindings go through the
    // registry. It is destroyed at the end of the test body.
    AnimationBindingRegistry::Create();
    AnimationClip& clip = Make<AnimationClip>();
    clip.m_FloatCurves.resize(1);
    clip.m_FloatCurves[0].attribute = "Speed";
    clip.m_FloatCurves[0].classID = 95;
    // Both keys hold 0.75, so the curve is flat and the expected value does not depend on the time
    // at which the clip is sampled.
    clip.m_FloatCurves[0].curve.AddKey(KeyframeTpl<float>(0.0f, 0.75f));
    clip.m_FloatCurves[0].curve.AddKey(KeyframeTpl<float>(1.0f, 0.75f));
    animatorbuilder::BuildMuscleClip(clip, true);

    ControllerDesc shape;
    // Other has no curve of its name. It is the control case: setting it must work, and the value
    // must survive the evaluation.
    shape.parameters = {{"Speed", ParameterKind::kFloat, 0.25f}, {"Other", ParameterKind::kFloat, 0}};
    LayerDesc layer;
    layer.name = "Base Layer";
    StateDesc run;
    run.name = "Run";
    run.motion.clip = 0;
    layer.states = {run};
    shape.layers = {layer};
    // Built by hand instead of with MakeController, which would supply its own clip without
    // curves.
    AnimatorController& controller = Make<AnimatorController>();
    controller.GetAnimationClipsForWriting() = {PPtr<AnimationClip>(&clip)};
    const BuiltController built = BuildControllerConstant(shape, controller.GetBlobAllocator());
    controller.SetControllerConstant(built.constant, ComputeControllerSize(*built.constant, controller.GetBlobAllocator()));
    controller.AwakeAfterLoad(0);
    ASSERT_NE(controller.GetAnimationSetBindings(), nullptr);

    AnimatorControllerPlayable& playable = MakePlayable(&controller);
    // Refused before any frame has run, so the curve's claim on the parameter is known from the
    // bindings, not from an evaluation.
    EXPECT_EQ(playable.SetFloat(kSpeed, 2.0f), kParameterIsControlledByCurve);
    EXPECT_EQ(playable.SetFloat(StringToHash("Other"), 2.0f), kParameterSucceeded);
    Step(playable);

    const ClipSetBindings& bindings = *controller.GetAnimationSetBindings();
    const kinevo::ValueArrayConstant& values = *GetClipSetValueConstant(bindings);
    // Of what the evaluation constant points to, only this array is allocated here. The value
    // constant and the clip entries belong to the controller's bindings and must outlive the
    // evaluation.
    kinevo::ValueArray* defaults = kinevo::CreateValueArray(values, m_Allocator);
    AnimationEvalConstant constant;
    constant.m_ValueConstant = &values;
    constant.m_DefaultValues = defaults;
    constant.m_ClipBindings = bindings.clipSet->m_Entries;
    constant.m_ClipBindingCount = bindings.clipSet->m_ClipCount;
    // The whole tree needs its memory sized for these values before Evaluate runs.
    AllocateTreeMemory(playable, constant);
    kinevo::PlayableEvaluationOutput* output = kinevo::NewPlayableEvaluationOutput(values, false, false, false, m_Allocator);
    AnimationEvalInput input;
    playable.Evaluate(constant, input, &output);

    float speed = 0, other = 0;
    EXPECT_EQ(playable.GetFloat(kSpeed, &speed), kParameterSucceeded);
    // 0.75 is neither the default of 0.25 nor the refused 2.0, so it can only have come from the
    // curve.
    EXPECT_FLOAT_EQ(speed, 0.75f) << "taken from the evaluated curve";
    playable.GetFloat(StringToHash("Other"), &other);
    EXPECT_EQ(other, 2.0f) << "no curve drives it";

    kinevo::FreePlayableEvaluationOutput(output, m_Allocator);
    kinevo::DestroyValueArray(defaults, m_Allocator);
    AnimationBindingRegistry::Destroy();
}

TEST_F(ControllerPlayableTest, TreeWalksAChangedConstantAndTheRelease)
{
    AnimatorController& controller = MakeController(JumpController());
    AnimatorControllerPlayable& playable = MakePlayable(&controller);
    dynamic_array<AnimationPlayable*> controllers(kMemTempAlloc);
    playable.CollectControllerPlayables(controllers);
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0], &playable);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    playable.CollectClips(clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], static_cast<AnimationClip*>(controller.GetAnimationClips()[0]));

    // Each layer's body mask reaches its layer record.
    kinevo::ControllerConstant& constant = *controller.GetControllerConstant();
    // Called with an empty constant and no output: passing on the masks needs neither. The check
    // compares addresses, so the layer record points into the controller's constant and holds no
    // copy.
    playable.PrepareLayerOutputs(AnimationEvalConstant(), nullptr);
    EXPECT_EQ(playable.GetLayerMixer()->GetLayer(1).m_HumanMask, &constant.m_LayerArray[1]->m_BodyMask);

    // An edited asset with another constant: the next frame rebinds to it.
    const BuiltController one = BuildControllerConstant(MoverController(), controller.GetBlobAllocator());
    // Swapped on the asset alone, with no call to SetController. The playable has to notice the
    // different constant by itself when the frame is prepared.
    controller.SetControllerConstant(one.constant, 0);
    Step(playable);
    EXPECT_EQ(playable.GetMemory().m_Constant, one.constant);
    // MoverController has one layer where JumpController had two, so the counts show that the tree
    // was rebuilt along with the memory.
    EXPECT_EQ(playable.GetLayerCount(), 1);
    EXPECT_EQ(playable.GetLayerMixer()->GetInputCount(), 1);

    // Released once memory was bound: the controller goes, with the tree.
    playable.AllocateMemory(AnimationEvalConstant());
    playable.ReleaseScriptObject();
    EXPECT_EQ(playable.GetController(), nullptr);
    EXPECT_FALSE(playable.IsValid());
    EXPECT_EQ(playable.GetInput(0), nullptr);
}
