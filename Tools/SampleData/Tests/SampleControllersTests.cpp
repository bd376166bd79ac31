/*
 * Checks that controller lines give the same controller as the animator builder does from its own
 * description, byte for byte, and that bad lines are refused with line and reason. The fixture
 * makes a controller plus clips and scripts, and enters the latter in a name table through which
 * &name references are resolved. Constants are compared by writing both to a flat stream. Where a
 * sample bundle is configured, the mover controller stored in it is read back through two readers
 * and compared in the same way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/SampleData/SampleControllers.h"

using namespace animatorbuilder;

namespace
{
// Maps the names used after & to instance IDs. It lives outside the fixture because the resolver
// is a plain function and Build passes it no user data; SetUp fills it and TearDown empties it, so
// no ID outlives its object.
std::map<std::string, int> g_SampleObjects;

// An unknown name gives 0 rather than an error.
int ResolveSampleObject(const std::string& name, void*)
{
    auto found = g_SampleObjects.find(name);
    return found == g_SampleObjects.end() ? 0 : found->second;
}

class SampleControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!Object::GetClassRTTI(ClassID(AnimatorController)))
        {
            // Clips and script components are registered along with the controller, since SetUp
            // produces all three kinds.
            RegisterClass_AnimatorController();
            RegisterClass_AnimationClip();
            RegisterClass_MonoBehaviour();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        // Made first, so that the reverse walk in TearDown destroys it last.
        m_Controller = Make<AnimatorController>();
        g_SampleObjects["idle"] = Make<AnimationClip>()->GetInstanceID();
        g_SampleObjects["move"] = Make<AnimationClip>()->GetInstanceID();
        g_SampleObjects["script"] = Make<MonoBehaviour>()->GetInstanceID();
        g_SampleObjects["other"] = Make<MonoBehaviour>()->GetInstanceID();
    }
    void TearDown() override
    {
        // Objects go in the reverse order of their making: the clips and scripts first, then the
        // controller.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyObjectImmediate(*it);
        g_SampleObjects.clear();
    }
    // Objects in these tests are made through here, so that TearDown finds each one in m_Made. T
    // has to offer kClassIDStatic, and the cast relies on that ID producing a T.
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }
    bool Build(const std::vector<std::pair<std::string, std::string>>& lines, std::string& error)
    {
        std::vector<SampleFieldLine> fields;
        int n = 1;
        for (const auto& l : lines)
            fields.push_back({l.first, l.second, n++});
        return BuildSampleController(*m_Controller, fields, &ResolveSampleObject, nullptr, error);
    }
    AnimatorController* m_Controller = nullptr;
    std::vector<Object*> m_Made;
};

// Flattens a controller into bytes, so that two of them can be compared whole instead of by
// following their pointers. The scratch allocator lasts for this call only; the result is an array
// of its own.
dynamic_array<uint8_t> Stream(kinevo::ControllerConstant* controller)
{
    kinevo::memory::ChainedAllocator scratch;
    return WriteControllerStream(controller, 0, scratch);
}
} // namespace

TEST_F(SampleControllerTest, LinesBuildTheBuildersControllerWithItsNamesClipsAndBehaviours)
{
    std::string error;
    // Upper is synced to the base layer, so its state line does not add a state but gives Move
    // another clip there, and its behaviour lines attach to the base layer's states as seen from
    // layer 1.
    ASSERT_TRUE(Build({{"parameter", "Moving bool false"},
                       {"parameter", "Speed float 0.5"},
                       {"layer", "\"Base Layer\""},
                       {"state", "Idle clip &idle tag Calm"},
                       {"state", "Move clip &move speed 2 loop nowritedefaults"},
                       {"transition", "Idle -> Move duration 0 if Moving greater Speed 0.25"},
                       {"transition", "Move -> Idle exit 0.75 duration 0.1 fixed offset 0.2 ifnot Moving"},
                       {"transition", "anystate -> Idle less Speed -1"},
                       {"behaviour", "Move &script"},
                       {"layer", "Upper weight 0.5 additive synced \"Base Layer\""},
                       {"state", "Move clip &idle"},
                       {"behaviour", "Idle &other"},
                       {"behaviour", "Idle &script"},
                       {"behaviour", "Move &other"}},
                      error))
        << error;

    // The same controller through the builder's own description.
    ControllerDesc d;
    d.parameters = {{"Moving", ParameterKind::kBool, 0}, {"Speed", ParameterKind::kFloat, 0.5f}};
    LayerDesc base;
    base.name = "Base Layer";
    StateDesc idle, move;
    idle.name = "Idle";
    // Motions name clips by index in order of first use: &idle comes first and is 0, &move is 1.
    idle.motion.clip = 0;
    idle.tag = "Calm";
    move.name = "Move";
    move.motion.clip = 1;
    move.speed = 2;
    // The bare words loop and nowritedefaults of the state line become these two flags.
    move.loop = true;
    move.writeDefaults = false;
    TransitionDesc toMove;
    toMove.destination = "Move";
    toMove.duration = 0;
    // The second value is the condition's mode: if is 1 and greater is 3 here, while ifnot is 2
    // and less is 4 in the transitions below. Conditions on a bool carry a threshold of 0.
    toMove.conditions = {{"Moving", 1, 0}, {"Speed", 3, 0.25f}};
    idle.transitions = {toMove};
    TransitionDesc toIdle;
    toIdle.destination = "Idle";
    // The word exit sets both this flag and the time, and fixed sets hasFixedDuration without a
    // number of its own.
    toIdle.hasExitTime = true;
    toIdle.exitTime = 0.75f;
    toIdle.duration = 0.1f;
    toIdle.hasFixedDuration = true;
    toIdle.offset = 0.2f;
    toIdle.conditions = {{"Moving", 2, 0}};
    move.transitions = {toIdle};
    // The anystate line gives neither exit nor duration, so those stay at the description's
    // defaults. The streams match only if the line parser starts from the same defaults.
    TransitionDesc fromAny;
    fromAny.destination = "Idle";
    fromAny.conditions = {{"Speed", 4, -1}};
    base.anyStateTransitions = {fromAny};
    base.states = {idle, move};
    LayerDesc upper;
    upper.name = "Upper";
    upper.weight = 0.5f;
    // 1 is the mode that the word additive selects.
    upper.blendingMode = 1;
    // The synced layer is named by its index in d.layers, where the base layer is 0.
    upper.syncedLayer = 0;
    // One motion for each state of the base layer, in its state order. Idle has no line in Upper
    // and keeps its own clip, index 0; Move is given &idle, which is index 0 too.
    upper.syncedMotions = {idle.motion, idle.motion};
    d.layers = {base, upper};
    kinevo::memory::ChainedAllocator allocator;
    const BuiltController expected = BuildControllerConstant(d, allocator);

    const dynamic_array<uint8_t> got = Stream(m_Controller->GetControllerConstant());
    const dynamic_array<uint8_t> want = Stream(expected.constant);
    // The sizes have to agree before memcmp, which reads got.size() bytes from both arrays.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0);
    EXPECT_EQ(m_Controller->GetControllerSize(), ComputeControllerSize(*expected.constant, allocator));
    // The constant holds hashes of names, so the controller also has to turn each hash back into
    // its text.
    for (const char* name : {"Base Layer", "Upper", "Idle", "Move", "Moving", "Speed", "Calm"})
        EXPECT_EQ(m_Controller->StringFromID(StringToHash(name)), name);

    const auto& clips = m_Controller->GetAnimationClips();
    ASSERT_EQ(clips.size(), 2u) << "each clip once, in order of first use";
    EXPECT_EQ(clips[0].GetInstanceID(), g_SampleObjects["idle"]);
    const auto& behaviours = m_Controller->GetStateMachineBehaviours();
    ASSERT_EQ(behaviours.size(), 2u);
    // Scripts are listed by first use as well: script comes from Move in the base layer, other
    // from Idle in Upper. Later lines reuse the indices 0 and 1.
    EXPECT_EQ(behaviours[0].GetInstanceID(), g_SampleObjects["script"]);
    EXPECT_EQ(behaviours[1].GetInstanceID(), g_SampleObjects["other"]);

    // Ranges in key order (state ID unsigned, then layer), each state's indices in line order.
    const StateMachineBehaviourVectorDescription& description =
        m_Controller->GetStateMachineBehaviourVectorDescription();
    const auto& ranges = description.m_StateMachineBehaviourRanges;
    ASSERT_EQ(ranges.size(), 3u);
    // A strict comparison proves both the order and that no key appears twice.
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_TRUE(ranges[i - 1].first < ranges[i].first);
    // Both layers use the path under the base layer, as Upper has no states of its own; the layer
    // number in the key tells them apart.
    const uint32_t idleID = StringToHash("Base Layer.Idle"), moveID = StringToHash("Base Layer.Move");
    std::map<StateKey, std::vector<uint32_t>> indices;
    // Each range is a start and a count into one shared index array, unpacked here by state and
    // layer.
    for (const auto& range : ranges)
        for (uint32_t k = 0; k < range.second.m_Count; ++k)
            indices[range.first].push_back(description.m_StateMachineBehaviourIndices[range.second.m_StartIndex + k]);
    EXPECT_EQ(indices[(StateKey{moveID, 0})], (std::vector<uint32_t>{0}));
    // In Upper, Idle names other before script, hence 1 before 0: the order of the lines and not
    // of the script list.
    EXPECT_EQ(indices[(StateKey{idleID, 1})], (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(indices[(StateKey{moveID, 1})], (std::vector<uint32_t>{1}));
}

TEST_F(SampleControllerTest, BadLinesAreRefusedWithTheirLine)
{
    const std::pair<std::string, std::string> head[] = {
        {"parameter", "Moving bool false"}, {"layer", "\"Base Layer\""}, {"state", "Idle clip &idle"}};
    const struct
    {
        const char* path;
        const char* value;
        const char* reason;
    } bad[] = {
        {"transition", "Idle -> Jump", "no state 'Jump'"},
        {"transition", "Fall -> Idle", "no state 'Fall'"},
        {"transition", "Idle -> Idle if Running", "no parameter 'Running'"},
        {"transition", "Idle -> Idle greater Moving", "needs NAME V"},
        {"transition", "Idle Idle", "FROM -> TO"},
        {"behaviour", "Jump &script", "no state 'Jump'"},
        {"behaviour", "&script", "STATE &MONOBEHAVIOUR"},
        {"behaviour", "Idle &idle", "no script component"},
        {"state", "Idle clip &idle", "a second state"},
        {"state", "Run clip &script", "no animation clip"},
        {"state", "Run clip &move sideways", "cannot read 'sideways'"},
        {"parameter", "Speed double 0", "no parameter type"},
        {"parameter", "Moving int 1", "a second parameter"},
        {"layer", "Top synced Nowhere", "no earlier unsynced layer"},
        {"layer", "\"Top", "a quote is not closed"},
    };
    for (const auto& line : bad)
    {
        std::vector<std::pair<std::string, std::string>> lines(std::begin(head), std::end(head));
        lines.push_back({line.path, line.value});
        std::string error;
        EXPECT_FALSE(Build(lines, error)) << line.value;
        // The prefix stops at the class name because the field after it differs from case to case.
        EXPECT_EQ(error.rfind("line 4: AnimatorController", 0), 0u) << error;
        EXPECT_NE(error.find(line.reason), std::string::npos) << error;
    }
    std::string error;
    // Without the head lines there is no layer to take the state. The whole message is compared
    // here, not just a part.
    EXPECT_FALSE(Build({{"state", "Idle clip &idle"}}, error));
    EXPECT_EQ(error, "line 1: AnimatorController.state: a state before any layer");
}

#ifdef ORVEX_SAMPLE_BUNDLE_DIR
// The stored object is read twice: by the safe reader, guided by the type tree in the file, and by
// the streamed reader, which follows the order of SerializeWith alone. Both results have to equal
// the builder's own mover controller.
TEST_F(SampleControllerTest, TheBundlesMoverControllerReadsBackAsTheBuildersController)
{
    std::ifstream in(std::string(ORVEX_SAMPLE_BUNDLE_DIR) + "/Data/sharedassets0.assets", std::ios::binary);
    ASSERT_TRUE(in) << "the sample bundle is built before this test";
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SerializedFile* file = SerializedFile::Create();
    CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(bytes.data(), bytes.size());
    ASSERT_EQ(file->InitializeReadFromSource(source, "sharedassets0.assets", ResourceImageInfo(), 0),
              kSerializedFileOK);
    const SerializedFile::ObjectInfo* mover = nullptr;
    for (const SerializedFile::ObjectInfo& info : file->GetObjects())
        if (info.classID == ClassID(AnimatorController) && info.localID == 13502)
            mover = &info;
    ASSERT_NE(mover, nullptr);
    const auto type = file->GetTypes().find(mover->typeID);
    // The safe reader walks the stored type tree, so a file without one stops the test here.
    ASSERT_TRUE(type != file->GetTypes().end() && type->second.tree);
    // An object's byteStart is relative to the file's base position, while the readers take an
    // offset into the source.
    const size_t start = size_t(mover->byteStart) + file->GetBasePosition();

    AnimatorController* safe = Make<AnimatorController>();
    // Bytes are swapped for a big-endian file, which assumes a little-endian machine.
    SafeBinaryReader reader(file->IsBigEndian() ? uint32_t(kSwapEndianess) : 0u);
    reader.Begin(*type->second.tree, file->GetSource(), start, mover->byteSize);
    reader.BeginTransfer("Base", "AnimatorController", nullptr, false);
    safe->SerializeWith(reader);
    reader.EndTransfer();
    reader.End();
    ASSERT_FALSE(reader.GetCachedReader().HasFailed());
    AnimatorController* plain = Make<AnimatorController>();
    // No swapping is asked for here, so this read needs a file in the machine's own byte order.
    StreamedBinaryReader streamed(0);
    streamed.GetCachedReader().Attach(file->GetSource(), start, mover->byteSize);
    plain->SerializeWith(streamed);
    ASSERT_FALSE(streamed.GetCachedReader().HasFailed());
    streamed.GetCachedReader().Detach();
    // Both readers take their bytes from the file's source, so the file is released only after the
    // second one has detached.
    file->Release();

    kinevo::memory::ChainedAllocator allocator;
    const BuiltController expected = BuildControllerConstant(MoverController(), allocator);
    const dynamic_array<uint8_t> want = Stream(expected.constant);
    for (AnimatorController* read : {safe, plain})
    {
        EXPECT_STREQ(read->GetName(), "MoverController");
        const dynamic_array<uint8_t> got = Stream(read->GetControllerConstant());
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0);
        for (const char* name : {"Base Layer", "Idle", "Move", "Moving"})
            EXPECT_EQ(read->StringFromID(StringToHash(name)), name);
        EXPECT_EQ(read->GetAnimationClips().size(), 2u);
    }
}
#endif
