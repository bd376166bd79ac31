// The director's internal calls through the engine API's members: managed playables with
// their native nodes, guarded calls, connections, weights, input and output lists, release
// and the director's reset; script playables played by a director player, whose frame hooks
// receive the frame's values.
#include "Managed/OrvexEngine/Experimental/Director/Playable.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Animator/Tests/DirectorTestPlayer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"

namespace D = OrvexEngine::Experimental::Director;

namespace
{
::Playable* Native(D::Playable* playable)
{
    // Null once the playable is released, because that zeroes m_Ptr. A test that needs the node
    // afterwards has to fetch it before.
    return static_cast<::Playable*>(playable->m_Ptr.value);
}

// Compares addresses and never reads through the argument, so it can be asked about a node that
// has already been deleted.
bool IsListed(::Playable* playable)
{
    for (::Playable* listed : GetDirectorManager().GetScriptPlayables())
        if (listed == playable)
            return true;
    return false;
}

// The capacity decides which path a list-filling call takes: 0 forces a new item array, while
// enough room lets the existing one stay.
QuarnList* NewPlayableList(int32_t capacity)
{
    return quarn_list_new(quarn_list_class(QuarnClassOf<D::Playable>), capacity);
}

// Script playables: one with no hook, one with only OnSetPlayState, one with both setters.
struct PlainPlayable : D::Playable
{
};
struct StateOnlyPlayable : D::Playable
{
};
struct TimedPlayable : D::Playable
{
};
// The log shared by all hooks. They are plain functions with no access to a fixture, so each test
// that reads the log clears it first.
std::vector<std::string> s_Hooks;

void StateOnly_OnSetPlayState(StateOnlyPlayable*, int32_t state)
{
    s_Hooks.push_back("state-only state " + std::to_string(state));
}
// std::to_string writes six decimals, so a time of 2.5 is logged as 2.500000. The ID tells apart
// two playables of the same class.
void Timed_OnSetTime(TimedPlayable* self, float time)
{
    s_Hooks.push_back("timed " + std::to_string(self->m_UniqueId) + " time " + std::to_string(time));
}
void Timed_OnSetPlayState(TimedPlayable* self, int32_t state)
{
    s_Hooks.push_back("timed " + std::to_string(self->m_UniqueId) + " state " + std::to_string(state));
}

// Frame hooks: both with the frame's values, one throwing, one with ProcessFrame alone.
struct FramedPlayable : D::Playable
{
};
struct ThrowingPlayable : D::Playable
{
};
struct ProcessOnlyPlayable : D::Playable
{
};
// Turns a frame into one comparable line, such as "prepare 7 #2 t0.750000 last0.250000 x0.500000"
// for playable 7. A suffix is added off the main thread, so an exact comparison with the plain
// line also checks the thread.
std::string Describe(const char* hook, D::Playable* self, const D::FrameData& frame)
{
    return std::string(hook) + " " + std::to_string(self->m_UniqueId) + " #" + std::to_string(frame.m_FrameID) +
           " t" + std::to_string(frame.m_Time) + " last" + std::to_string(frame.m_LastTime) + " x" +
           std::to_string(frame.m_TimeScale) + (CurrentThreadIsMainThread() ? "" : " off the main thread");
}
// The object a test hands to Play. Framed_ProcessFrame compares its argument with this one.
QuarnObject* s_UserObject = nullptr;
void Framed_PrepareFrame(FramedPlayable* self, D::FrameData frame)
{
    s_Hooks.push_back(Describe("prepare", self, frame));
}
void Framed_ProcessFrame(FramedPlayable* self, D::FrameData frame, QuarnObject* user)
{
    s_Hooks.push_back(Describe("process", self, frame) + (user == s_UserObject ? " user" : " other user"));
}
// Raises in the middle of the process walk and logs nothing to s_Hooks, so its traces are the
// error in the log and the hooks that run after it.
void Throwing_ProcessFrame(ThrowingPlayable*, D::FrameData, QuarnObject*)
{
    quarn_raise_exception(quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException",
                                                    "the playable broke"));
}
void ProcessOnly_ProcessFrame(ProcessOnlyPlayable* self, D::FrameData frame, QuarnObject*)
{
    s_Hooks.push_back(Describe("process-only", self, frame));
}

// Replaces the current job system with one of the given number of workers for the length of a
// scope. The earlier one is not brought back: when the scope ends, no job system exists.
struct ScopedJobSystemForTests
{
    explicit ScopedJobSystemForTests(int workers)
    {
        DestroyJobSystem();
        CreateJobSystem(workers);
    }
    ~ScopedJobSystemForTests() { DestroyJobSystem(); }
};

// Allocates an instance of a test class and runs the base constructor on it, since these classes
// declare none of their own. Passing true makes the native node. The class must have been declared
// to the runtime before this is called.
template <class T> T* New()
{
    auto* self = static_cast<T*>(quarn_object_new(QuarnClassOf<T>));
    D::Playable_Construct(self, true);
    return self;
}
} // namespace

// Registers the script classes the tests instantiate, and has to run before New is used on any of
// them. Each class declares just the hooks it is meant to have; the names and signatures matter,
// because the director finds a hook through the class's methods. It stands outside the unnamed
// namespaces and so has external linkage.
void DeclareDirectorTestClasses(QuarnImage* image)
{
    QuarnDeclareClass<PlainPlayable>(image, "Tests", "PlainPlayable").Parent(QuarnClassOf<D::Playable>);
    QuarnDeclareClass<StateOnlyPlayable>(image, "Tests", "StateOnlyPlayable")
        .Parent(QuarnClassOf<D::Playable>)
        .Method("OnSetPlayState", &StateOnly_OnSetPlayState);
    QuarnDeclareClass<TimedPlayable>(image, "Tests", "TimedPlayable")
        .Parent(QuarnClassOf<D::Playable>)
        .Method("OnSetTime", &Timed_OnSetTime)
        .Method("OnSetPlayState", &Timed_OnSetPlayState);
    QuarnDeclareClass<FramedPlayable>(image, "Tests", "FramedPlayable")
        .Parent(QuarnClassOf<D::Playable>)
        .Method("PrepareFrame", &Framed_PrepareFrame)
        .Method("ProcessFrame", &Framed_ProcessFrame);
    QuarnDeclareClass<ThrowingPlayable>(image, "Tests", "ThrowingPlayable")
        .Parent(QuarnClassOf<D::Playable>)
        .Method("ProcessFrame", &Throwing_ProcessFrame);
    QuarnDeclareClass<ProcessOnlyPlayable>(image, "Tests", "ProcessOnlyPlayable")
        .Parent(QuarnClassOf<D::Playable>)
        .Method("ProcessFrame", &ProcessOnly_ProcessFrame);
}

// Owns the director players a test makes and empties the shared director manager afterwards, so
// that nodes do not leak from one test into the next.
class DirectorCallsTest : public InternalCallTest
{
protected:
    void TearDown() override
    {
        // Players are deleted first, then pending removals are processed and the manager is reset,
        // all before the base class takes down the scripting world that the playables' managed
        // objects belong to.
        for (TestDirectorPlayer* player : m_Players)
            DeleteObject(player);
        GetDirectorManager().ProcessPendingRemovals();
        GetDirectorManager().Reset();
        InternalCallTest::TearDown();
    }

    // Makes a player and keeps it for TearDown, so tests must not delete it themselves.
    TestDirectorPlayer& Player()
    {
        m_Players.push_back(NewTestDirectorPlayer());
        return *m_Players.back();
    }

    std::vector<TestDirectorPlayer*> m_Players;
};

TEST_F(DirectorCallsTest, ConstructorMakesTheNodeAndReleaseDefersItsDeletion)
{
    D::Playable* p = D::Playable_ctor();
    ::Playable* node = Native(p);
    ASSERT_NE(node, nullptr);
    EXPECT_GT(p->m_UniqueId, 0);
    // IDs are handed out one after the other; nothing else creates a playable between these two.
    EXPECT_EQ(D::Playable_ctor()->m_UniqueId, p->m_UniqueId + 1);
    EXPECT_EQ(node->GetManagedObject(), p);
    EXPECT_NE(node->GetGCHandle(), 0u);
    // The internal ID is the node's address, unlike m_UniqueId, which is a counter.
    EXPECT_EQ(D::Playable_GetUniqueIDInternal(p), reinterpret_cast<intptr_t>(node));
    EXPECT_EQ(D::Playable_get_outputCount(p), 1);
    EXPECT_EQ(D::Playable_get_state(p), 1);

    EXPECT_FALSE(IsListed(node)) << "listed at the next phase";
    // Running a phase moves new nodes into the manager's list; the phase's own number does not
    // matter here, as the later call with 5 shows for removal.
    DirectorUpdatePhase(2);
    EXPECT_TRUE(IsListed(node));

    D::Playable_Release(p);
    EXPECT_EQ(p->m_Ptr.value, nullptr) << "the pointer is zero at once";
    EXPECT_TRUE(IsListed(node)) << "the node lives until the next phase";
    DirectorUpdatePhase(5);
    // The node is gone by now, and its address is merely compared.
    EXPECT_FALSE(IsListed(node));
    D::Playable_Release(p); // a second release step finds nothing

    // With false the constructor makes no native node, leaving a managed object that behaves like
    // a released one.
    D::Playable* bare = D::Playable_ctor(false);
    EXPECT_EQ(bare->m_Ptr.value, nullptr);
    // A playable without inputs gives an array, not null.
    EXPECT_EQ(D::Playable_GetInputs(D::Playable_ctor()) != nullptr, true);
}

TEST_F(DirectorCallsTest, GuardedCallsRaiseGetRefWithoutANode)
{
    D::Playable* gone = D::Playable_ctor();
    // The managed object outlives its node, which is the state every call below is tried in.
    D::Playable_Release(gone);
    const std::string getRef = "NullReferenceException: GetRef";
    EXPECT_EQ(RaisedBy([&] { D::Playable_get_time(gone); }), getRef);
    EXPECT_EQ(RaisedBy([&] { D::Playable_set_state(gone, 0); }), getRef);
    EXPECT_EQ(RaisedBy([&] { D::Playable_get_inputCount(gone); }), getRef);
    EXPECT_EQ(RaisedBy([&] { D::Playable_GetUniqueIDInternal(gone); }), getRef);
    EXPECT_EQ(RaisedBy([&] { D::Playable_SetInputWeightInternal(gone, 0, 1); }), getRef);
    // The list is valid here, so the missing node is what raises.
    EXPECT_EQ(RaisedBy([&] { D::Playable_GetInputsInternal(gone, NewPlayableList(0)); }), getRef);
    // The list is checked first.
    EXPECT_EQ(RaisedBy([&] { D::Playable_GetOutputsInternal(gone, nullptr); }),
              "ArgumentException: The results list cannot be null");
    // The unguarded calls take a missing node as no playable.
    EXPECT_FALSE(D::Playable_ConnectInternal(gone, D::Playable_ctor(), 0, 3));
    // Neither a released nor a null playable is reported. A bad index on a live node is logged
    // instead, as the three-node test shows.
    D::Playable_DisconnectInternal(gone, 0);
    D::Playable_DisconnectInternal(nullptr, 0);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(DirectorCallsTest, ThreeNodeGraphThroughTheWrappers)
{
    D::Playable* mixer = D::Playable_ctor();
    D::Playable* a = D::Playable_ctor();
    D::Playable* b = D::Playable_ctor();
    // Port -1 takes the next input, so a lands on input 0 and b on input 1 of the mixer.
    EXPECT_TRUE(D::Playable_ConnectInternal(a, mixer, 0, -1));
    EXPECT_TRUE(D::Playable_ConnectInternal(b, mixer, -1, -1));
    EXPECT_EQ(D::Playable_get_inputCount(mixer), 2);
    EXPECT_EQ(D::Playable_GetInput(mixer, 1), b);
    // An index equal to the count gives null and does not raise.
    EXPECT_EQ(D::Playable_GetInput(mixer, 2), nullptr);
    EXPECT_EQ(D::Playable_GetOutput(a, 0), mixer);

    EXPECT_TRUE(D::Playable_SetInputWeightInternal(mixer, 0, 0.25f));
    // The result does not tell whether the weight was accepted. The negative value is dropped and
    // 0.25 stays, as the next line reads back.
    EXPECT_TRUE(D::Playable_SetInputWeightInternal(mixer, 0, -0.5f)) << "refused, still true";
    EXPECT_EQ(D::Playable_GetInputWeightInternal(mixer, 0), 0.25f);
    EXPECT_EQ(D::Playable_GetInputWeightInternal(mixer, 1), 1.0f);
    // Out of range gives -1, a value that no accepted weight can have, since negative ones are
    // refused.
    EXPECT_EQ(D::Playable_GetInputWeightInternal(mixer, 2), -1.0f) << "index = count";

    // Time and play state reach the inputs; the base node keeps no time.
    D::Playable_set_state(mixer, 0);
    // The input started in state 1, so the 0 can have come from the mixer alone.
    EXPECT_EQ(D::Playable_get_state(a), 0);
    D::Playable_set_time(mixer, 2.5);
    EXPECT_EQ(D::Playable_get_time(mixer), 0.0);

    QuarnArray* inputs = D::Playable_GetInputs(mixer);
    ASSERT_EQ(GetScriptingArrayLength(inputs), 2);
    EXPECT_EQ(GetScriptingArrayObjectElement(inputs, 0), a);
    // The array has to be typed as an array of playables, not of plain objects.
    EXPECT_EQ(GetScriptingObjectClass(inputs), GetScriptingArrayClass(GetCommonScriptingClasses().playable, 1));
    EXPECT_EQ(GetScriptingArrayLength(D::Playable_GetOutputs(b)), 1);

    // A long item array is kept: size = count, the rest left, version + 1.
    QuarnList* list = NewPlayableList(5);
    QuarnArray* items = list->items;
    // A marker at index 3, past the two inputs, to show whether the call clears the tail.
    SetScriptingArrayElement(items, 3, b);
    const int32_t version = list->version;
    D::Playable_GetInputsInternal(mixer, list);
    EXPECT_EQ(list->items, items);
    EXPECT_EQ(list->size, 2);
    EXPECT_EQ(list->version, version + 1);
    EXPECT_EQ(GetScriptingArrayObjectElement(items, 1), b);
    EXPECT_EQ(GetScriptingArrayObjectElement(items, 3), b) << "elements past the count stay";
    // A short one is replaced by one of exactly the count.
    QuarnList* shortList = NewPlayableList(0);
    // a has one output and the list has no room, so the new item array has length 1.
    D::Playable_GetOutputsInternal(a, shortList);
    EXPECT_EQ(GetScriptingArrayLength(shortList->items), 1);
    EXPECT_EQ(GetScriptingArrayObjectElement(shortList->items, 0), mixer);

    // The mixer has two inputs; 5 is logged and leaves both connected.
    D::Playable_DisconnectInternal(mixer, 5);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0], "Attempt to disconnect invalid input (5)");
    D::Playable_ClearInputs(mixer);
    EXPECT_EQ(D::Playable_get_inputCount(mixer), 0);
    // Clearing the inputs also cuts the link on the other side, so a no longer names the mixer as
    // its output.
    EXPECT_EQ(D::Playable_GetOutput(a, 0), nullptr);
}

TEST_F(DirectorCallsTest, ResetOnThePreviousLevelsUnloadDestroysEveryScriptPlayable)
{
    D::Playable* listed = D::Playable_ctor();
    DirectorUpdatePhase(2);
    // Made after the phase ran, so it waits to be listed. With the released one below, the reset
    // meets all three states: listed, waiting and pending removal.
    D::Playable* waiting = D::Playable_ctor();
    // Released but not yet destroyed: the reset must not destroy it a second time.
    D::Playable_Release(D::Playable_ctor());
    // Of the three playables, the first alone has been through a phase.
    ASSERT_EQ(GetDirectorManager().GetScriptPlayables().size(), 1u);

    // Fires the hook that runs when a level is unloaded, so this also checks that the director is
    // subscribed to it.
    GetRuntimeHooks().previousLevelUnloaded.Invoke();
    EXPECT_TRUE(GetDirectorManager().GetScriptPlayables().empty());
    // The managed objects survive the reset, so their pointers must be zeroed or they would refer
    // to deleted nodes.
    EXPECT_EQ(listed->m_Ptr.value, nullptr);
    EXPECT_EQ(waiting->m_Ptr.value, nullptr) << "a playable not yet listed goes too";
}

TEST_F(DirectorCallsTest, DirectorPlayerIsAbstractAndStopNeedsAPlayer)
{
    EXPECT_EQ(Object::Produce(320, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    // A managed object that was never given a native player.
    auto* unbound = static_cast<D::DirectorPlayer*>(quarn_object_new(QuarnClassOf<D::DirectorPlayer>));
    EXPECT_EQ(RaisedBy([&] { D::DirectorPlayer_Stop(unbound); }), "NullReferenceException: ");
}

TEST_F(DirectorCallsTest, ScriptHooksOfThePlayablesClass)
{
    s_Hooks.clear();
    PlainPlayable* plain = New<PlainPlayable>();
    EXPECT_EQ(Native(plain)->GetCallbackSetIndex(), -1) << "no hook: no set";
    EXPECT_EQ(Native(D::Playable_ctor())->GetCallbackSetIndex(), -1) << "the base class defines none";
    StateOnlyPlayable* stateOnly = New<StateOnlyPlayable>();
    TimedPlayable* root = New<TimedPlayable>();
    TimedPlayable* input = New<TimedPlayable>();
    // Classes with at least one hook get an index of 1 or more, those without get -1.
    EXPECT_GE(Native(stateOnly)->GetCallbackSetIndex(), 1);
    // Its hooks are managed code, so the node must not be prepared on a worker thread.
    EXPECT_FALSE(Native(root)->IsParallelSafe());
    EXPECT_EQ(Native(input)->GetCallbackSetIndex(), Native(root)->GetCallbackSetIndex()) << "one set per class";

    ASSERT_TRUE(D::Playable_ConnectInternal(input, root, -1, -1));
    D::Playable_set_time(root, 2.5);
    D::Playable_set_state(root, 0);
    const std::string r = std::to_string(root->m_UniqueId), i = std::to_string(input->m_UniqueId);
    // A setter calls the playable's own hook first and then goes to its inputs, finishing the time
    // before the state is set.
    EXPECT_EQ(s_Hooks, (std::vector<std::string>{"timed " + r + " time 2.500000", "timed " + i + " time 2.500000",
                                                 "timed " + r + " state 0", "timed " + i + " state 0"}));

    // Without OnSetTime the time stops at the playable; the play state goes on.
    s_Hooks.clear();
    ASSERT_TRUE(D::Playable_ConnectInternal(plain, stateOnly, -1, -1));
    // A playable has one output, so input is taken off root before it is connected to the next
    // target.
    D::Playable_DisconnectInternal(root, 0);
    ASSERT_TRUE(D::Playable_ConnectInternal(input, stateOnly, -1, -1));
    D::Playable_set_time(stateOnly, 1.0);
    // input does have OnSetTime, so an empty log shows that the value never reached it.
    EXPECT_TRUE(s_Hooks.empty());
    D::Playable_set_state(stateOnly, 1);
    // plain is an input too but has no hook, so it leaves no line.
    EXPECT_EQ(s_Hooks, (std::vector<std::string>{"state-only state 1", "timed " + i + " state 1"}));
    EXPECT_EQ(D::Playable_get_state(plain), 1);
}

namespace
{
// Prefix test: rfind from position 0 can match nowhere but at the start.
bool Starts(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}
} // namespace

TEST_F(DirectorCallsTest, ADisposedPlayableEqualsNullAndAnotherDisposedOneAndIsFalse)
{
    D::Playable* a = D::Playable_ctor();
    D::Playable* b = D::Playable_ctor();
    EXPECT_TRUE(D::Playable_op_Implicit(a));
    EXPECT_TRUE(D::Playable_op_Equality(a, a));
    EXPECT_FALSE(D::Playable_op_Equality(a, b));
    EXPECT_TRUE(D::Playable_op_Inequality(a, nullptr));
    // a is alive and the string counts as null, so the two differ. After Dispose the same
    // comparison with null would be true.
    EXPECT_FALSE(D::Playable_Equals(a, quarn_string_new("a"))) << "a non-playable argument counts as null";
    EXPECT_EQ(D::Playable_GetHashCode(a), a->m_UniqueId);

    D::Playable_Dispose(a);
    D::Playable_Dispose(b);
    EXPECT_EQ(a->m_Ptr.value, nullptr);
    EXPECT_TRUE(D::Playable_op_Equality(a, nullptr));
    // Two different objects are equal here because both count as null once their nodes are gone.
    EXPECT_TRUE(D::Playable_op_Equality(a, b));
    EXPECT_TRUE(D::Playable_Equals(a, b));
    EXPECT_FALSE(D::Playable_op_Implicit(a));
    EXPECT_FALSE(D::Playable_op_Implicit(nullptr));
    EXPECT_FALSE(D::Playable_op_Implicit(D::Playable_ctor(false))) << "never had a node";
    EXPECT_EQ(D::Playable_GetHashCode(a), a->m_UniqueId) << "the ID outlives the node";
    // Unlike the conversion to bool, this call reads the object without a null check and raises.
    EXPECT_TRUE(Starts(RaisedBy([] { D::Playable_HasNativePlayable(nullptr); }), "NullReferenceException: "));
}

TEST_F(DirectorCallsTest, ConnectAndDisconnectCheckTheirArgumentsBeforeTheGraph)
{
    D::Playable* a = D::Playable_ctor();
    D::Playable* b = D::Playable_ctor();
    EXPECT_TRUE(D::Playable_Connect(a, b)) << "ports -1 pass whatever the counts";
    EXPECT_EQ(D::Playable_get_inputCount(b), 1);

    D::Playable* gone = D::Playable_ctor();
    D::Playable_Dispose(gone);
    // When these run, b has one input and a has none. Target port 1 is therefore the first one out
    // of range, and source port 0 already is, because the source port is compared with the
    // source's inputs and not its outputs.
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* raised; ///< the start of "Class: message"
    } cases[] = {
        {"disposed source", [&] { D::Playable_Connect(gone, b); }, "NullReferenceException: The Playable passed as source"},
        {"null source", [&] { D::Playable_Connect(nullptr, b); }, "NullReferenceException: The Playable passed as source"},
        {"null target", [&] { D::Playable_Connect(a, nullptr); }, "NullReferenceException"},
        {"source port against the source's own inputs", [&] { D::Playable_Connect(a, b, 0, -1); },
         "IndexOutOfRangeException: Input index 0 is out of range: the playable has 0 inputs"},
        {"target port", [&] { D::Playable_Connect(a, b, -1, 1); },
         "IndexOutOfRangeException: Input index 1 is out of range: the playable has 1 inputs"},
        {"negative port", [&] { D::Playable_Connect(a, b, -2, -1); }, "IndexOutOfRangeException: A playable input"},
        {"null target of a disconnect", [&] { D::Playable_Disconnect(nullptr, 0); },
         "NullReferenceException: The Playable passed as target"},
        {"any port of a disconnect", [&] { D::Playable_Disconnect(b, -1); }, "IndexOutOfRangeException"},
    };
    // The call is repeated in the message just when the check fails, to show what was raised.
    for (const auto& c : cases)
        EXPECT_TRUE(Starts(RaisedBy(c.call), c.raised)) << c.what << ": " << RaisedBy(c.call);
    EXPECT_EQ(D::Playable_get_inputCount(b), 1) << "no failed call touched the graph";
    EXPECT_EQ(D::Playable_get_inputCount(a), 0);

    D::Playable_Disconnect(b, 0);
    EXPECT_EQ(D::Playable_GetInput(b, 0), nullptr);
}

TEST_F(DirectorCallsTest, WeightsAndListsGoThroughTheIndexCheck)
{
    D::Playable* mixer = D::Playable_ctor();
    D::Playable* a = D::Playable_ctor();
    ASSERT_TRUE(D::Playable_Connect(a, mixer));
    ASSERT_TRUE(D::Playable_Connect(D::Playable_ctor(), mixer));
    // The public calls check the index before they reach the internal ones, which themselves raise
    // nothing for a bad index.
    EXPECT_TRUE(D::Playable_SetInputWeight(mixer, 1, 0.75f));
    EXPECT_EQ(D::Playable_GetInputWeight(mixer, 1), 0.75f);
    EXPECT_TRUE(D::Playable_CheckInputIndex(mixer, 1));
    // The last argument permits -1; without it the same index raises, as the final check of this
    // group shows.
    EXPECT_TRUE(D::Playable_CheckInputIndex(mixer, -1, true));
    // Index 2 equals the count. The internal getter answers -1 for that, the checked one raises.
    EXPECT_EQ(RaisedBy([&] { D::Playable_GetInputWeight(mixer, 2); }),
              "IndexOutOfRangeException: Input index 2 is out of range: the playable has 2 inputs");
    EXPECT_TRUE(Starts(RaisedBy([&] { D::Playable_SetInputWeight(mixer, -1, 1); }), "IndexOutOfRangeException"));

    QuarnList* list = NewPlayableList(4);
    // Three entries are put in first: appending the two inputs would give 5, and emptying the list
    // gives 2.
    QuarnListAdd(list, mixer);
    QuarnListAdd(list, mixer);
    QuarnListAdd(list, mixer);
    D::Playable_GetInputs(mixer, list);
    ASSERT_EQ(list->size, 2) << "emptied first";
    EXPECT_EQ(GetScriptingArrayObjectElement(list->items, 0), a);
    // The same list is used again, so the two inputs from the call before have to disappear as
    // well.
    D::Playable_GetOutputs(a, list);
    ASSERT_EQ(list->size, 1);
    EXPECT_EQ(GetScriptingArrayObjectElement(list->items, 0), mixer);
}

TEST_F(DirectorCallsTest, FrameHooksReceiveTheFramesValuesAndTheUserObject)
{
    s_Hooks.clear();
    FramedPlayable* root = New<FramedPlayable>();
    ThrowingPlayable* thrower = New<ThrowingPlayable>();
    ProcessOnlyPlayable* last = New<ProcessOnlyPlayable>();
    // thrower becomes input 0 and last input 1, so the process walk meets the throwing playable
    // before the one whose hook must still run.
    ASSERT_TRUE(D::Playable_ConnectInternal(thrower, root, -1, -1));
    ASSERT_TRUE(D::Playable_ConnectInternal(last, root, -1, -1));
    const std::string r = std::to_string(root->m_UniqueId), l = std::to_string(last->m_UniqueId);

    // A class with ProcessFrame alone has a set whose other three entries are null.
    const int16_t index = Native(last)->GetCallbackSetIndex();
    // Asserted, because the index is used for the lookup on the next line and -1 would not name a
    // set.
    ASSERT_GE(index, 1);
    const PlayableCallbackSet& set = GetDirectorManager().GetCallbackSet(index);
    EXPECT_TRUE(set.hooks[PlayableCallbackSet::kPrepareFrame].method.IsNull());
    EXPECT_FALSE(set.hooks[PlayableCallbackSet::kProcessFrame].method.IsNull());
    EXPECT_TRUE(set.hooks[PlayableCallbackSet::kOnSetTime].method.IsNull());
    EXPECT_TRUE(set.hooks[PlayableCallbackSet::kOnSetPlayState].method.IsNull());

    // Any managed object would do; the hook compares its identity and nothing else.
    s_UserObject = D::Playable_ctor();
    TestDirectorPlayer& player = Player();
    // Play prepares the graph once at frame 0, before any phase runs, and does not process it.
    // That gives the single line checked below.
    player.Play(Native(root), s_UserObject);
    DirectorGraph* graph = player.GetGraph();
    EXPECT_EQ(graph->frameInfo.parallelSafe, 0) << "script playables are prepared on the main thread";
    EXPECT_EQ(GetDirectorManager().GetMainThreadBindings(kDirectorPhaseUpdate).size(), 1u);
    EXPECT_EQ(s_Hooks, (std::vector<std::string>{"prepare " + r + " #0 t0.000000 last0.000000 x1.000000"}));

    s_Hooks.clear();
    // Two steps before the next phase: the time goes 0, 0.25, 0.75, the last time becomes 0.25 and
    // the frame number 2. The second argument is the time scale, 0.5.
    graph->AdvanceTime(0.25f, 0.5f);
    graph->AdvanceTime(0.5f, 0.5f);
    {
        // The process walk goes on past the playable that threw.
        ScopedJobSystemForTests jobs(2);
        // One phase prepares the graph and then processes it. last has no PrepareFrame, so root
        // alone logs a prepare line.
        DirectorUpdatePhase(kDirectorPhaseUpdate);
    }
    const std::string frame = " #2 t0.750000 last0.250000 x0.500000";
    EXPECT_EQ(s_Hooks, (std::vector<std::string>{"prepare " + r + frame, "process " + r + frame + " user",
                                                 "process-only " + l + frame}));
    // The exception ends up as one log entry; it neither leaves the phase nor stops the walk.
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find("the playable broke"), std::string::npos) << Logged()[0];

    // Without a user object the hook receives null.
    s_Hooks.clear();
    // Playing again starts from frame 0 and time 0. s_UserObject still holds the old object, so a
    // null argument is logged as "other user".
    player.Play(Native(root), nullptr);
    DirectorUpdatePhase(kDirectorPhaseUpdate);
    // Four lines: the prepare from Play, then prepare, process and process-only from the phase.
    // Index 2 is therefore root's process line.
    ASSERT_EQ(s_Hooks.size(), 4u);
    EXPECT_EQ(s_Hooks[2], "process " + r + " #0 t0.000000 last0.000000 x1.000000 other user");
    s_UserObject = nullptr;
}
