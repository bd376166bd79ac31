/*
 * Checks how references to engine objects in script fields are resolved on reading and rewritten
 * on remapping. The fixture makes two script components of one class and an engine object of
 * another, so tests can tell a missing object from one of the wrong class. Reads use references
 * built by hand from instance IDs. Remaps go through Remap, which asks the fixture's TableFunctor
 * for each ID, and its record shows which questions were asked and with what flags.
 */
#include <gtest/gtest.h>

#include <utility>

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/TransferFlags.h"

using namespace sertest;

namespace
{
/// Answers from a table (unlisted IDs unchanged) and records what it was asked.
class TableFunctor : public GenerateIDFunctor
{
public:
    // Pairs of an ID and its replacement; the first match wins. The record in asked grows over all
    // remaps of a test, so its size is only meaningful if the earlier ones are counted in.
    std::vector<std::pair<int32_t, int32_t>> answers;
    std::vector<std::pair<int32_t, uint32_t>> asked;
    int32_t MapInstanceID(int32_t id, uint32_t flags) override
    {
        asked.push_back({id, flags});
        for (auto& a : answers)
            if (a.first == id)
                return a.second;
        return id;
    }
};

class ScriptFieldReferenceTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        // The base class sets up the object world, so it has to run before any object is made
        // here.
        BehaviourTest::SetUp();
        Calls().clear();
        GameObject& go = MakeGameObject("holder");
        first = AddScript(go, c.recorder).GetInstance();
        second = AddScript(go, c.recorder).GetInstance();
        // An engine object that is no MonoBehaviour, for Refs.target's class rule.
        Object* collider = Object::Produce(56, 0, kMemBaseObject, kCreateObjectDefault);
        m_Made.push_back(collider->GetInstanceID());
        other = GetOrCreateScriptingWrapper(collider);
    }
    void Remap(QuarnObject* obj, bool writeBack, uint32_t pushed = 0)
    {
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        // A pushed flag reaches the functor together with the field's own, which lets a test see
        // that outer flags are passed down.
        if (pushed)
            remapper.PushMetaFlag(pushed);
        TransferScriptingObject(remapper, obj, quarn_object_class(obj), nullptr);
    }
    static int32_t IDOf(QuarnObject* obj) { return static_cast<Wrapper*>(obj)->instanceID; }

    const Classes& s = GetClasses();
    QuarnObject* first = nullptr;
    QuarnObject* second = nullptr;
    QuarnObject* other = nullptr;
    TableFunctor functor;
};

TEST_F(ScriptFieldReferenceTest, StoredReferencesReadBackAsTheObjectsWrappers)
{
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    // The order is target, the count 4, then the four elements. The same object is used for target
    // and for the last element: the field's class refuses it, the array's accepts it.
    const std::vector<uint8_t> bytes =
        Bytes().Ref(IDOf(other)).I32(4).Ref(0).Ref(IDOf(second)).Ref(987654).Ref(IDOf(other)).b;
    auto* back = static_cast<Refs*>(New(s.refs));
    // A reference is there beforehand, so the null found later was put there by the read.
    back->target = static_cast<Wrapper*>(first);
    ASSERT_TRUE(Read(back, bytes));
    EXPECT_EQ(back->target, nullptr) << "an object not of the field's class is not stored";
    ASSERT_EQ(quarn_array_length(back->targets), 4);
    EXPECT_EQ(back->targets->Data<QuarnObject*>()[3], other);
    EXPECT_EQ(back->targets->Data<QuarnObject*>()[0], nullptr) << "an all-zero reference is null";
    EXPECT_EQ(back->targets->Data<QuarnObject*>()[1], second);
    EXPECT_EQ(back->targets->Data<QuarnObject*>()[2], nullptr) << "no object has the ID";

    // On the loading thread nothing is loaded: objects in memory still resolve.
    ASSERT_TRUE(Read(back, bytes, nullptr, kResolvePendingReferences));
    EXPECT_EQ(back->targets->Data<QuarnObject*>()[1], second);
    EXPECT_EQ(back->targets->Data<QuarnObject*>()[2], nullptr);
    // Resolved file references: a path ID of 0 is null whatever the file ID.
    ASSERT_TRUE(Read(back, bytes, nullptr, kReadWriteFromSerializedFile));
    EXPECT_EQ(back->targets->Data<QuarnObject*>()[1], nullptr);
}

TEST_F(ScriptFieldReferenceTest, RemappingRewritesReferencesOnlyWithWriteBack)
{
    auto* r = static_cast<Refs*>(New(s.refs));
    r->target = static_cast<Wrapper*>(other); // not of the field's class
    r->targets = ArrayOf<QuarnObject*>(s.engineObject, {nullptr, first});
    // The table would turn first into second, but the first remap runs without write-back and must
    // ignore that answer.
    functor.answers = {{IDOf(first), IDOf(second)}};

    Remap(r, false, 0x40);
    EXPECT_EQ(r->target, nullptr) << "stored again from its ID, under the class rule";
    EXPECT_EQ(r->targets->Data<QuarnObject*>()[1], first);
    ASSERT_EQ(functor.asked.size(), 3u) << "the field, then the array as one list";
    // 0x40 is the flag pushed by Remap and 0x800 is added during the transfer. The null element is
    // asked about too, as ID 0.
    EXPECT_EQ(functor.asked[0], std::make_pair(IDOf(other), 0x840u));
    EXPECT_EQ(functor.asked[1], std::make_pair(0, 0x840u));
    EXPECT_EQ(functor.asked[2], std::make_pair(IDOf(first), 0x840u));

    QuarnArray* array = r->targets;
    // ID 0 is not in the table and comes back as 0, so the null element stays null while first
    // becomes second.
    Remap(r, true);
    EXPECT_EQ(r->targets, array) << "the count is unchanged, so is the array";
    EXPECT_EQ(array->Data<QuarnObject*>()[0], nullptr);
    EXPECT_EQ(array->Data<QuarnObject*>()[1], second);

    // A null array stays null without write-back and becomes empty with it; a null element
    // answered with an ID receives that object.
    r->targets = nullptr;
    Remap(r, false);
    EXPECT_EQ(r->targets, nullptr);
    Remap(r, true);
    ASSERT_NE(r->targets, nullptr);
    EXPECT_EQ(quarn_array_length(r->targets), 0);
    r->targets = ArrayOf<QuarnObject*>(s.engineObject, {nullptr});
    functor.answers = {{0, IDOf(first)}};
    Remap(r, true);
    EXPECT_EQ(r->targets->Data<QuarnObject*>()[0], first);
}

TEST_F(ScriptFieldReferenceTest, RemappingRunsOnAfterDeserializeOnlyWhenWritingBack)
{
    auto* e = static_cast<Example*>(New(s.example));
    Calls().clear();
    Remap(e, false);
    // The callback logs a before adding 100 to it. The change stays on the object even without
    // write-back, so the second remap logs a=100.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Example.OnBeforeSerialize a=0"});
    Calls().clear();
    Remap(e, true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Example.OnBeforeSerialize a=100", "Example.OnAfterDeserialize"}));
    EXPECT_TRUE(functor.asked.empty()) << "no references, no questions";
    // Primitive-only nested classes have no remapper commands: the null field stays null.
    EXPECT_EQ(e->b, nullptr);
}
} // namespace
