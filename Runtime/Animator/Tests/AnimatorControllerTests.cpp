// The controller assets: loading builds the clip links and the bindings once, the stored form
// in every transfer kind, the name table, clip messages forwarded to the users, and the order
// of destruction against users that still read the blob.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace kinevo;
using namespace animatorbuilder;

namespace
{
/// An Animator stand-in: it keeps a pointer into the controller's blob, as bindings do, and
/// reads through it when told that the controller changes.
class ControllerUser : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(ControllerUser, NamedObject, ClassIDType(316), false)
    ControllerUser(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}

    // Takes both links an Animator would hold: an entry in the controller's user list, through
    // which change messages arrive, and a raw pointer to the constant. Nothing here keeps the blob
    // alive, so the pointer may be read until the change message comes and no longer.
    void Use(AnimatorController& controller)
    {
        controller.GetUsers().AddUser(m_Users);
        m_Constant = controller.GetControllerConstant();
    }

    UserList m_Users;
    // Borrowed from the controller's blob and not owned. OnControllerChanged sets it back to null,
    // after which the user has no view of the blob.
    const ControllerConstant* m_Constant = nullptr;
    int m_Told = 0;
    // Stays 0 until a change message arrives while m_Constant is set, so a test can tell "told"
    // from "told and able to read the blob".
    uint32_t m_LayersSeen = 0;
};
} // namespace
ORVEX_IMPLEMENT_OBJECT_CLASS(ControllerUser, NamedObject)

namespace
{
// Handler for kDidModifyAnimatorController, registered in SetUpTestSuite. It counts each delivery,
// but reads the blob just for a user that still holds the pointer. A second message therefore
// raises m_Told again and leaves m_LayersSeen alone.
void OnControllerChanged(Object* receiver, int, MessageData&)
{
    ControllerUser& user = *static_cast<ControllerUser*>(receiver);
    ++user.m_Told;
    // Dropping the bindings walks what they point at.
    if (user.m_Constant)
        user.m_LayersSeen = user.m_Constant->m_LayerCount + user.m_Constant->m_LayerArray[0]->m_StateMachineIndex;
    // Dropped after the read above and not before it: with the pointer cleared first, m_LayersSeen
    // would stay 0 and the destruction test could not show that the blob was still readable.
    user.m_Constant = nullptr;
}

// Counts calls of CountingBindings over one test. TearDown sets it back to 0, because a static
// would otherwise carry its count into the next test.
int s_BindingsBuilt = 0;
size_t s_BindingsClipCount = 0;

// Replaces the default bindings factory while a test has it installed. The 16 bytes come from the
// allocator passed in, so they go when its blocks are freed. Their contents are not set up, which
// is why tests using this factory compare the returned pointer with null and look no further.
ClipSetBindings* CountingBindings(const ControllerConstant*, const AnimatorController::AnimationClipVector& clips,
                                  memory::Allocator& allocator)
{
    ++s_BindingsBuilt;
    s_BindingsClipCount = clips.size();
    return static_cast<ClipSetBindings*>(allocator.Allocate(16, 16));
}

// Records the references a remapper visits, in visiting order, with their meta flags. Returning
// the ID plus 1000 makes a written-back reference easy to tell from an untouched one: 77 becomes
// 1077.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t id, uint32_t metaFlags) override
    {
        visits.push_back({id, metaFlags});
        return id + 1000;
    }
    std::vector<std::pair<int32_t, uint32_t>> visits;
};

// Reads four bytes in the machine's own byte order. memcpy lets the offset be unaligned. The
// offset is not checked, so the caller must know that at + 4 lies within the array.
uint32_t Word(const dynamic_array<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// Gives the object's stored form as plain bytes, which the tests then patch, cut, swap or read
// back. Finish comes before the return so that what the cached writer still holds reaches the
// array.
dynamic_array<uint8_t> WriteObject(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&memory);
    object.SerializeWith(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

// Reads the object through a reader that goes by position, in native or swapped byte order
// depending on the template argument. The size given bounds the stream, so passing a smaller one
// plays a truncated file. The result is false when the reader ran into a failure.
template <class Reader>
bool ReadObject(const uint8_t* data, size_t size, Object& object)
{
    MemoryCacheReader memory(data, size);
    Reader reader(0);
    reader.GetCachedReader().Attach(&memory, 0, size);
    object.SerializeWith(reader);
    // Asked while the source is still attached, since the answer concerns this stream and Detach
    // ends the reader's tie to it.
    const bool ok = !reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().Detach();
    return ok;
}

// Reads through the type tree, which describes how the stored data is laid out, instead of
// trusting the order of the fields in code. The tree must describe the same bytes. The root's type
// name is fixed here, so the helper fits controllers alone.
bool ReadObjectSafe(const TypeTree& tree, const uint8_t* data, size_t size, Object& object)
{
    MemoryCacheReader source(data, size);
    SafeBinaryReader reader(0);
    reader.Begin(tree, &source, 0, size);
    // The root node has to be entered before SerializeWith asks for its fields, and left again
    // before End.
    reader.BeginTransfer("Base", "AnimatorController", nullptr, false);
    object.SerializeWith(reader);
    reader.EndTransfer();
    reader.End();
    return !reader.GetCachedReader().HasFailed();
}

/// Equal constants write equal streams: the writer visits every record and field.
void ExpectSameConstant(ControllerConstant* a, ControllerConstant* b)
{
    // A fatal failure leaves this helper but not the test that called it. Code after the call that
    // reads the constants still needs its own check.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    memory::ChainedAllocator scratch;
    const dynamic_array<uint8_t> left = WriteControllerStream(a, 0, scratch);
    const dynamic_array<uint8_t> right = WriteControllerStream(b, 0, scratch);
    // Compared first and fatally: memcmp uses the left size for both sides and would run past a
    // shorter right one.
    ASSERT_EQ(left.size(), right.size());
    EXPECT_EQ(std::memcmp(left.data(), right.data(), left.size()), 0);
}

class AnimatorControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InitializeObjectStatics();
        // The class tables are process-wide. If the controller class is registered already, the
        // rest of the setup has been done and is not repeated.
        if (Object::GetClassRTTI(ClassID(AnimatorController)))
            return;
        RegisterClass_AnimatorController();
        RegisterClass_AnimationClip();
        RegisterClass_ControllerUser();
        // Built after the last registration, so that the table covers the three classes added
        // above.
        Object::BuildDerivationTable();
        if (!GetMessageHandlerPtr())
            MessageHandler::Initialize();
        InitializeClass_AnimatorController();
        RegisterMessageHandler(ControllerUser::kClassIDStatic, kDidModifyAnimatorController, &OnControllerChanged, 0);
        // Comes after both the controller's own setup and the test's handler. A handler registered
        // later would be missing from the resolved callbacks.
        GetMessageHandler().ResolveCallbacks();
    }
    void TearDown() override
    {
        // Goes backwards through the objects made, so users go before their controllers and
        // controllers before their clips. IDs are looked up twice instead of keeping pointers,
        // because some tests destroy an object themselves: its ID then gives null and is passed
        // over.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object::IDToPointer(*it))
                DestroyObjectImmediate(Object::IDToPointer(*it));
        // The factory is static and would otherwise stay installed for the next test. Null selects
        // the default bindings again.
        AnimatorController::SetCreateAnimationSetBindings(nullptr);
        s_BindingsBuilt = 0;
    }
    template <class T>
    T* Make()
    {
        // Produces the object without calling AwakeAfterLoad. Tests fill in the fields first and
        // then load it, or leave it unloaded on purpose.
        T* object = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    /// A builder's controller with its names, in the controller's own blob.
    AnimatorController* MakeBuilt(const ControllerDesc& shape = TwoStateController())
    {
        AnimatorController* controller = Make<AnimatorController>();
        // The constant is built in the controller's own allocator, so Clear or destruction frees
        // it together with the rest of the blob. One built elsewhere would need an owner of its
        // own.
        const BuiltController built = BuildControllerConstant(shape, controller->GetBlobAllocator());
        // The size is stored with the controller and written to the stream. On reading it decides
        // how much is reserved, which the round-trip test checks by counting blocks.
        controller->SetControllerConstant(built.constant, ComputeControllerSize(*built.constant, controller->GetBlobAllocator()));
        for (const auto& name : built.tos)
            controller->GetTOS()[name.first] = name.second.c_str();
        return controller;
    }
    /// Loaded with the clip, and used by two Animator stand-ins.
    void LoadWithTwoUsers(AnimatorController& controller, AnimationClip& clip, ControllerUser*& first,
                          ControllerUser*& second)
    {
        controller.GetAnimationClipsForWriting() = {PPtr<AnimationClip>(&clip)};
        // Must follow the assignment of the clip list: loading is what links the controller to its
        // clips, and without that link a clip's message would not get as far as the two users.
        controller.AwakeAfterLoad(0);
        first = Make<ControllerUser>();
        second = Make<ControllerUser>();
        first->Use(controller);
        second->Use(controller);
    }
    // Instance IDs in the order of creation, which TearDown reverses.
    std::vector<int> m_Made;
};
} // namespace

// Takes one controller through load, repeated load, Clear, read and load again. The factory's call
// count shows when bindings are built, and the user lists show whether links pile up.
TEST_F(AnimatorControllerTest, LoadingLinksTheClipsAndBuildsTheBindingsOnceAndAgainAfterClearAndARead)
{
    AnimatorController::SetCreateAnimationSetBindings(&CountingBindings);
    AnimatorController* empty = Make<AnimatorController>();
    empty->AwakeAfterLoad(0);
    EXPECT_EQ(s_BindingsBuilt, 0) << "no blob, no bindings";

    AnimationClip* walk = Make<AnimationClip>();
    AnimationClip* run = Make<AnimationClip>();
    AnimatorController* controller = MakeBuilt();
    // A null and an unloadable reference among them are skipped by the links.
    controller->GetAnimationClipsForWriting() = {PPtr<AnimationClip>(walk), PPtr<AnimationClip>(),
                                                 PPtr<AnimationClip>::FromInstanceID(987654), PPtr<AnimationClip>(run)};
    controller->AwakeAfterLoad(0);
    // The second load finds the bindings in place and keeps them, so the count below is 1 and not
    // 2. The clip links are not doubled either.
    controller->AwakeAfterLoad(0);
    EXPECT_EQ(s_BindingsBuilt, 1);
    EXPECT_EQ(s_BindingsClipCount, 4u) << "the bindings see every reference";
    EXPECT_NE(controller->GetAnimationSetBindings(), nullptr);
    // Of the four references just walk and run lead to a clip, so two links exist while the
    // bindings were given four entries.
    EXPECT_EQ(controller->GetClipUsers().size(), 2u);
    EXPECT_EQ(walk->GetUsers().size(), 1u);

    // Bytes and size are taken before Clear, because Clear empties the constant, the clip list and
    // the name table that the stream is made from.
    const dynamic_array<uint8_t> bytes = WriteObject(*controller);
    const uint32_t size = controller->GetControllerSize();
    controller->Clear();
    EXPECT_EQ(controller->GetBlobAllocator().GetHead(), nullptr) << "every block freed";
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    EXPECT_TRUE(controller->GetTOS().empty());
    EXPECT_EQ(controller->GetControllerSize(), size) << "the stored size stays";

    ASSERT_TRUE(ReadObject<StreamedBinaryReader>(bytes.data(), bytes.size(), *controller));
    ASSERT_NE(controller->GetBlobAllocator().GetHead(), nullptr) << "the emptied allocator takes the new blob";
    // Clear has freed the constant that was written, so the comparison needs a second controller
    // built from the same description.
    AnimatorController* reference = MakeBuilt();
    ExpectSameConstant(reference->GetControllerConstant(), controller->GetControllerConstant());
    controller->AwakeAfterLoad(0);
    // Clear dropped the bindings and reading does not make new ones. The load after it does, which
    // brings the count to 2.
    EXPECT_EQ(s_BindingsBuilt, 2);
    EXPECT_EQ(walk->GetUsers().size(), 1u) << "relinking leaves each clip linked once";
    EXPECT_EQ(controller->GetClipUsers().size(), 2u);

    // The player's own bindings: the clip set of the controller's clips, in its allocator.
    AnimatorController::SetCreateAnimationSetBindings(nullptr);
    AnimatorController* plain = MakeBuilt();
    plain->GetAnimationClipsForWriting() = {PPtr<AnimationClip>(run)};
    plain->AwakeAfterLoad(0);
    ASSERT_NE(plain->GetAnimationSetBindings(), nullptr);
    // Fatal, because the next line reads entry 0.
    ASSERT_EQ(plain->GetAnimationSetBindings()->clipSet->m_ClipCount, 1u);
    EXPECT_EQ(plain->GetAnimationSetBindings()->clipSet->m_Entries[0].m_Clip, run);
    EXPECT_EQ(plain->GetAnimationSetBindings()->clipSet->m_ValueMaskCount,
              plain->GetControllerConstant()->m_LayerCount);
    // run is referenced by two loaded controllers now: controller, which was read back with it,
    // and plain.
    EXPECT_EQ(run->GetUsers().size(), 2u);
}

TEST_F(AnimatorControllerTest, TheNameTableKeepsTheFirstOfARepeatedIDAndUnknownIDsAreEmpty)
{
    AnimatorController* controller = Make<AnimatorController>();
    EXPECT_EQ(controller->StringFromID(0), "");

    // The stored form of an empty controller whose table holds (5, "A") and (5, "B").
    controller->GetTOS()[5] = "A";
    // The in-memory table cannot hold key 5 twice, so the second entry is written under 6 and its
    // key is changed in the bytes further down.
    controller->GetTOS()[6] = "B";
    dynamic_array<uint8_t> bytes = WriteObject(*controller);
    // Name, size, the empty blob's nine counts, then the table's count and first key.
    const size_t table = 4 + 4 + 9 * 4;
    // table is 4 + 4 + 36 = 44. The count is at 44 and the first key at 48. The string "A" takes
    // its length at 52 and one padded word at 56, which puts the second key at 60, that is table +
    // 16. These checks stop the patch if the layout moves.
    ASSERT_EQ(Word(bytes, table), 2u);
    ASSERT_EQ(Word(bytes, table + 4), 5u);
    ASSERT_EQ(Word(bytes, table + 16), 6u);
    // Changes the lowest byte of the key, turning 6 into 5 in a little-endian stream. The other
    // three bytes are already zero.
    bytes[table + 16] = 5;

    TypeTree tree;
    BuildTypeTreeOfObject(*controller, tree, 0);
    AnimatorController* plain = Make<AnimatorController>();
    // An entry from before the read. Key 9 must be gone afterwards, which shows that reading
    // replaces the table and does not add to it.
    plain->GetTOS()[9] = "gone";
    ASSERT_TRUE(ReadObject<StreamedBinaryReader>(bytes.data(), bytes.size(), *plain));
    AnimatorController* safe = Make<AnimatorController>();
    ASSERT_TRUE(ReadObjectSafe(tree, bytes.data(), bytes.size(), *safe));
    for (AnimatorController* read : {plain, safe})
    {
        ASSERT_EQ(read->GetTOS().size(), 1u);
        EXPECT_EQ(read->StringFromID(5), "A");
        EXPECT_EQ(read->StringFromID(9), "");
    }
}

TEST_F(AnimatorControllerTest, AClipChangeReachesEachUserOnce)
{
    AnimationClip* clip = Make<AnimationClip>();
    AnimatorController* controller = MakeBuilt();
    ControllerUser *first, *second;
    LoadWithTwoUsers(*controller, *clip, first, second);

    for (const MessageIdentifier* message : {&kDidDeleteMotion, &kDidModifyMotion})
    {
        SCOPED_TRACE(message->messageName);
        // Both counters start from 0 for each message, so a count of 1 belongs to the message
        // under test and not to the one before.
        first->m_Told = second->m_Told = 0;
        // The clip knows the controller and not its users. The message takes two steps, clip to
        // controller and controller to users, and a count of 1 shows that the second step happens
        // once per user.
        clip->NotifyUsers(*message);
        EXPECT_EQ(first->m_Told, 1);
        EXPECT_EQ(second->m_Told, 1);
    }
}

TEST_F(AnimatorControllerTest, DestroyingAControllerTellsItsUsersOnceBeforeTheBlobGoes)
{
    AnimationClip* clip = Make<AnimationClip>();
    AnimatorController* controller = MakeBuilt();
    ControllerUser *first, *second;
    LoadWithTwoUsers(*controller, *clip, first, second);

    // The users outlive the controller here, the reverse of TearDown's order. They must be told
    // while the constant can still be read and be unlinked from the controller.
    DestroyObjectImmediate(controller);
    for (ControllerUser* user : {first, second})
    {
        EXPECT_EQ(user->m_Told, 1);
        // One layer plus state machine index 0 gives 1. A user told after its pointer was cleared
        // would still show 0.
        EXPECT_EQ(user->m_LayersSeen, 1u) << "read from the blob while it still lived";
        EXPECT_EQ(user->m_Users.size(), 0u);
    }
    // The link on the clip's side has to go too, or a later clip message would be sent to a
    // destroyed controller.
    EXPECT_EQ(clip->GetUsers().size(), 0u);
}

TEST_F(AnimatorControllerTest, AProducedControllerWritesTheEmptyBlobAndThenHoldsIt)
{
    AnimatorController* controller = Make<AnimatorController>();
    const dynamic_array<uint8_t> bytes = WriteObject(*controller);
    // Name, size; layers, machines, parameters, six value counts; table, clips, ranges,
    // indices, behaviours.
    ASSERT_EQ(bytes.size(), 4u + 4u + 3u * 4u + 6u * 4u + 5u * 4u);
    // The fields add up to 8 + 12 + 24 + 20 = 64 bytes, so sixteen words are compared and the
    // output names the offset of one that is not zero.
    for (size_t at = 0; at < bytes.size(); at += 4)
        EXPECT_EQ(Word(bytes, at), 0u) << at;
    // No constant was set by the test, and writing leaves the controller with one. Its
    // m_DefaultValues must be present even with no layers.
    ASSERT_NE(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(controller->GetControllerConstant()->m_LayerCount, 0u);
    EXPECT_FALSE(controller->GetControllerConstant()->m_DefaultValues.IsNull());
}

TEST_F(AnimatorControllerTest, BuiltControllersRoundTripInEveryKind)
{
    AnimationClip* walk = Make<AnimationClip>();
    AnimationClip* run = Make<AnimationClip>();
    // Declared outside the loop because the remapper check at the end works on the controller of
    // the last shape.
    AnimatorController* source = nullptr;
    for (const ControllerDesc& shape : {BlendTreeController(), TwoLayerSyncedController(), TwoStateController()})
    {
        source = MakeBuilt(shape);
        source->SetName("Mover");
        source->GetAnimationClipsForWriting() = {PPtr<AnimationClip>(walk), PPtr<AnimationClip>(run)};
        // The ID is stored without loading anything. The test compares the number and does not
        // need a behaviour behind it.
        source->GetStateMachineBehavioursForWriting() = {PPtr<MonoBehaviour>::FromInstanceID(77)};
        StateMachineBehaviourVectorDescription& description =
            source->GetStateMachineBehaviourVectorDescriptionForWriting();
        // Key order: state ID unsigned, then layer signed.
        description.m_StateMachineBehaviourRanges.push_back({{7, -1}, {0, 1}});
        // Same state as the entry before, so the layer decides: -1 comes before 2 when compared
        // signed, and would come after it unsigned.
        description.m_StateMachineBehaviourRanges.push_back({{7, 2}, {1, 1}});
        // The top bit is set, so this ID sorts after 7 as an unsigned value and would sort before
        // it as a signed one. Its range {2, 0} is empty and starts at the end of the indices.
        description.m_StateMachineBehaviourRanges.push_back({{0x80000000u, 0}, {2, 0}});
        description.m_StateMachineBehaviourIndices = {0, 0};
        const dynamic_array<uint8_t> bytes = WriteObject(*source);

        // 12 bytes a reference: the instance ID, then a zero path ID outside files.
        AnimatorController* bare = MakeBuilt(shape);
        bare->SetName("Mover");
        bare->GetStateMachineBehaviourVectorDescriptionForWriting() = description;
        // bare differs from source by two clips and one behaviour, three references in all, so the
        // streams differ by 36 bytes.
        EXPECT_EQ(bytes.size(), WriteObject(*bare).size() + 3 * 12);

        TypeTree tree;
        BuildTypeTreeOfObject(*source, tree, 0);
        EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
        EXPECT_STREQ(FindChildByPath(tree.Root(), "m_TOS").TypeName(), "map");
        const TypeTreeIterator ranges =
            FindChildByPath(tree.Root(), "m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges");
        EXPECT_STREQ(ranges.TypeName(), "map");
        EXPECT_STREQ(FindChildByPath(ranges, "Array.data.first").TypeName(), "StateKey");
        EXPECT_STREQ(FindChildByPath(ranges, "Array.data.second").TypeName(), "StateRange");
        EXPECT_STREQ(FindChildByPath(tree.Root(), "m_AnimationClips.Array.data").TypeName(), "PPtr<AnimationClip>");
        EXPECT_STREQ(FindChildByPath(tree.Root(), "m_StateMachineBehaviours.Array.data").TypeName(),
                     "PPtr<MonoBehaviour>");

        // Swapping works in place, so it gets a copy. The native bytes are still needed for the
        // other readers and for the cuts.
        std::vector<uint8_t> swapped(bytes.begin(), bytes.end());
        ASSERT_TRUE(SwapObjectDataByTree(tree, swapped, true)) << "the stream follows the tree";

        // One set of checks for the three readers. The assertions that guard an index are fatal,
        // but they leave just this lambda, and the test goes on to the next reader.
        auto check = [&](AnimatorController& read) {
            EXPECT_STREQ(read.GetName(), "Mover");
            EXPECT_EQ(read.GetControllerSize(), source->GetControllerSize());
            ExpectSameConstant(source->GetControllerConstant(), read.GetControllerConstant());
            EXPECT_EQ(read.GetTOS(), source->GetTOS());
                ASSERT_EQ(read.GetAnimationClips().size(), 2u);
            // The second clip is looked at, which would catch a list that was read in the wrong
            // order.
            EXPECT_EQ(read.GetAnimationClips()[1].GetInstanceID(), run->GetInstanceID());
            ASSERT_EQ(read.GetStateMachineBehaviours().size(), 1u);
            EXPECT_EQ(read.GetStateMachineBehaviours()[0].GetInstanceID(), 77);
            const StateMachineBehaviourVectorDescription& got = read.GetStateMachineBehaviourVectorDescription();
            ASSERT_EQ(got.m_StateMachineBehaviourRanges.size(), 3u);
            for (size_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(got.m_StateMachineBehaviourRanges[i].first,
                          description.m_StateMachineBehaviourRanges[i].first);
                EXPECT_EQ(got.m_StateMachineBehaviourRanges[i].second,
                          description.m_StateMachineBehaviourRanges[i].second);
            }
            EXPECT_EQ(got.m_StateMachineBehaviourIndices.size(), 2u);
        };
        AnimatorController* plain = Make<AnimatorController>();
        ASSERT_TRUE(ReadObject<StreamedBinaryReader>(bytes.data(), bytes.size(), *plain));
        check(*plain);
        EXPECT_EQ(plain->GetBlobAllocator().GetHead()->next, nullptr) << "the stored size reserves one block";
        AnimatorController* swappedRead = Make<AnimatorController>();
        ASSERT_TRUE(ReadObject<SwappingStreamedBinaryReader>(swapped.data(), swapped.size(), *swappedRead));
        check(*swappedRead);
        AnimatorController* safe = Make<AnimatorController>();
        ASSERT_TRUE(ReadObjectSafe(tree, bytes.data(), bytes.size(), *safe));
        check(*safe);

        // Every cut of the stream reads without a fault, and fails.
        ConsoleCapture console;
        // Steps of three bytes make the cuts fall inside words as well as between them: 0, 3, 6,
        // 9, 12. The full length is excluded, since that read has to succeed.
        for (size_t cut = 0; cut < bytes.size(); cut += 3)
        {
            AnimatorController* cutRead = Make<AnimatorController>();
            EXPECT_FALSE(ReadObject<StreamedBinaryReader>(bytes.data(), cut, *cutRead)) << cut;
            // Destroyed at once, so that the many partly read controllers do not gather until
            // TearDown. Their IDs stay listed there and give null.
            DestroyObjectImmediate(cutRead);
        }
        EXPECT_TRUE(console.Contains("is corrupted!"));
    }

    // The remapper sees the clips, then the behaviours, with no meta flags, and writes back.
    RecordingFunctor functor;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&functor);
    source->SerializeWith(remapper);
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {walk->GetInstanceID(), 0u}, {run->GetInstanceID(), 0u}, {77, 0u}};
    EXPECT_EQ(functor.visits, expected);
    // Shows that the functor's result was stored in the reference: 77 + 1000.
    EXPECT_EQ(source->GetStateMachineBehaviours()[0].GetInstanceID(), 1077);
}
