// Clips stored in older layouts, read through their stored trees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Animation/Tests/FormerClipLayouts.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
using namespace former_clip;

// Makes the big-endian twin of a fixture. The stored tree gives the width of each field, which a
// swap needs, and the tree itself is shared unchanged by both byte orders. The result has to be
// read with the swapping flag, as ReadClip does when bigEndian is set.
Fixture BigEndian(const Fixture& little)
{
    Fixture big;
    big.tree = little.tree;
    std::vector<uint8_t> bytes(little.bytes.begin(), little.bytes.end());
    EXPECT_TRUE(SwapObjectDataByTree(little.tree, bytes, true));
    big.bytes.assign(bytes.data(), bytes.data() + bytes.size());
    return big;
}

// Reads a fixture into a clip by way of its stored tree. The root node has to be opened before the
// clip transfers its fields and closed before End. The result tells only whether the cursor
// failed; fields that the tree lacks or that cannot be converted do not make it false.
bool ReadClip(AnimationClip& clip, const Fixture& fixture, bool bigEndian = false, uint32_t flags = 0)
{
    MemoryCacheReader source(fixture.bytes.data(), fixture.bytes.size());
    SafeBinaryReader reader((bigEndian ? uint32_t(kSwapEndianess) : 0u) | flags);
    reader.Begin(fixture.tree, &source, 0, fixture.bytes.size());
    reader.BeginTransfer("Base", "AnimationClip", nullptr, false);
    clip.Transfer(reader);
    reader.EndTransfer();
    reader.End();
    return !reader.GetCachedReader().HasFailed();
}

// One key, at time 0 with value 1. The default class, 95, is the Animator; tests pass another
// class when the curve must not be treated as one of its own.
FloatCurve AnimatorCurve(const char* attribute, int32_t classID = 95)
{
    FloatCurve curve;
    curve.attribute = attribute;
    curve.classID = classID;
    curve.curve.GetKeysForWriting().push_back(KeyframeTpl<float>(0.0f, 1.0f));
    return curve;
}

// Two keys with the same rotation, at 0 and 0.5 seconds. The quaternion is not normalised; the
// tests compare paths, counts or two reads of the same data, not the rotation against y.
QuaternionCurve Rotation(const char* path, float y)
{
    QuaternionCurve curve;
    curve.path = path;
    for (float t : {0.0f, 0.5f})
        curve.curve.GetKeysForWriting().push_back(KeyframeTpl<Quaternionf>(t, Quaternionf(0, y, 0, 1)));
    return curve;
}

// Returns the byte offset of the first place where the words follow each other, in the machine's
// own byte order and on 4-byte steps. The words should include a value that occurs nowhere earlier
// in such a sequence. A miss marks the test as failed but lets it run on with offset 0. Adding on
// the left of the comparison keeps the size from wrapping when the fixture is shorter than the
// pattern.
size_t FindWords(const dynamic_array<uint8_t>& bytes, std::initializer_list<uint32_t> words)
{
    const std::vector<uint32_t> w(words);
    for (size_t at = 0; at + 4 * w.size() <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, w.data(), 4 * w.size()) == 0)
            return at;
    ADD_FAILURE() << "pattern not in the fixture";
    return 0;
}

// Copies the bits instead of casting the pointer, which the aliasing rules forbid. For 0.125 the
// result is 0x3E000000.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class AnimationClipFormerLayoutTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Another suite in the same process may have registered the class already, so this is done
        // only when the type information is missing. The derivation table is rebuilt after the
        // registration so that it takes in the new class.
        if (!Object::GetClassRTTI(ClassID(AnimationClip)))
        {
            RegisterClass_AnimationClip();
            Object::BuildDerivationTable();
        }
        InitializeClass_AnimationClip();
        // The stored trees hold some fields in other primitive types, and the reader finds the
        // conversions among these registered functions.
        RegisterAllTypeConverters();
    }
    // Each clip is noted for TearDown, so a test may leave early through a failed ASSERT without
    // leaving its clips behind.
    AnimationClip* MakeClip()
    {
        AnimationClip* clip =
            static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(clip);
        return clip;
    }
    void TearDown() override
    {
        for (Object* o : m_Made)
            DestroyObjectImmediate(o);
    }
    std::vector<Object*> m_Made;
};
} // namespace

// The data holds two plain curves and one packed curve, and the clip starts with a curve of its
// own. The paths left after the read therefore name the source that won: Stale for the plain
// curves, Hips for the packed one, Held for neither.
TEST_F(AnimationClipFormerLayoutTest, RotationCurvesFollowTheCompressionFlagTheClipEndsWith)
{
    // A compressed clip whose data still holds plain curves.
    FormerClip former;
    former.compressed = true;
    former.rotations.push_back(Rotation("Stale", 0.0f));
    former.rotations.push_back(Rotation("Stale2", 0.0f));
    former.compressedRotations.resize(1);
    former.compressedRotations[0].FromQuaternionCurve(Rotation("Hips", 0.5f));

    struct Case
    {
        const char* what;
        const char* compressedName;
        // The flag the clip has before the read. It counts only when the data stores none: in the
        // first two rows it is off, and the stored flag still leads to the packed curves.
        bool heldCompressed;
        uint32_t flags;
        std::vector<const char*> paths;
    };
    // In the last row the data says compressed but the transfer flag skips the packed curves. The
    // plain ones are not taken in their place, so the clip keeps Held.
    const Case cases[] = {
        {"compressed: the decompressed curves only", "m_Compressed", false, 0, {"Hips"}},
        {"a former name sets the flag", "m_UseCompression", false, 0, {"Hips"}},
        {"no flag stored: the held flag decides (off)", nullptr, false, 0, {"Stale", "Stale2"}},
        {"no flag stored: the held flag decides (on)", nullptr, true, 0, {"Hips"}},
        {"packed curves omitted: the held curves stay", "m_Compressed", false, kTransferFlagOmitCompressedCurves,
         {"Held"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only the name of the stored flag differs between rows, with null for no flag at all, so
        // the fixture is built again on each pass from the same clip.
        former.compressedName = c.compressedName;
        const Fixture fixture = MakeFixture(former);
        AnimationClip* clip = MakeClip();
        clip->m_Compressed = c.heldCompressed;
        clip->m_RotationCurves.push_back(Rotation("Held", 1.0f));
        ASSERT_TRUE(ReadClip(*clip, fixture, false, c.flags));
        // Stops here on a wrong count, since the loop below indexes the clip's curves by the
        // expected number.
        ASSERT_EQ(clip->m_RotationCurves.size(), c.paths.size());
        for (size_t i = 0; i < c.paths.size(); ++i)
            EXPECT_STREQ(clip->m_RotationCurves[i].path.c_str(), c.paths[i]);
    }

    // Compressed, without the packed field: the clip keeps what it held (none when fresh).
    former.compressedName = "m_Compressed";
    former.writeCompressedRotations = false;
    const Fixture withoutPacked = MakeFixture(former);
    AnimationClip* fresh = MakeClip();
    ASSERT_TRUE(ReadClip(*fresh, withoutPacked));
    EXPECT_TRUE(fresh->m_Compressed);
    // The plain curves are still in this data, so an empty list shows that they do not step in for
    // missing packed ones.
    EXPECT_TRUE(fresh->m_RotationCurves.empty());
}

// Up to version 4, a root motion curve of the Animator in a clip that is not humanoid comes back
// under the Root name: MotionT.y turns into RootT.y. Version 5 and later, humanoid clips and
// curves of other classes keep the stored name. The second half checks how the legacy flag is
// derived from the version and the stored animation type.
TEST_F(AnimationClipFormerLayoutTest, RootMotionNamesAndTheAnimationTypeFollowTheStoredVersion)
{
    struct Case
    {
        int version;
        int32_t classID;
        bool humanoid;
        const char* expected;
    };
    const Case cases[] = {
        {4, 95, false, "RootT.y"}, {3, 95, false, "RootT.y"}, {5, 95, false, "MotionT.y"},
        {6, 95, false, "MotionT.y"}, {4, 95, true, "MotionT.y"}, {4, 108, false, "MotionT.y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " class " << c.classID << " humanoid " << c.humanoid);
        FormerClip former;
        former.version = c.version;
        former.floats.push_back(AnimatorCurve("MotionT.y", c.classID));
        // Present in every row, also in those where the first curve is renamed, so the class is
        // seen to be checked per curve and not once for the clip.
        former.floats.push_back(AnimatorCurve("MotionQ.w", 108));
        // A muscle curve is what makes the clip humanoid. It comes after the curve in question, so
        // the reader has to look through all curves before it renames the first.
        if (c.humanoid)
            former.floats.push_back(AnimatorCurve("Spine Front-Back"));
        const Fixture fixture = MakeFixture(former);
        AnimationClip* clip = MakeClip();
        ASSERT_TRUE(ReadClip(*clip, fixture));
        EXPECT_STREQ(clip->m_FloatCurves[0].attribute.c_str(), c.expected);
        EXPECT_STREQ(clip->m_FloatCurves[1].attribute.c_str(), "MotionQ.w"); // not an Animator curve
        // Changing the attribute must leave the curve's one key in place.
        EXPECT_EQ(clip->m_FloatCurves[0].curve.GetKeyCount(), 1);
    }

    struct TypeCase
    {
        int version;
        bool writeType;
        int32_t type;
        bool storedLegacy;
        bool expectedLegacy;
    };
    // In version 5 the animation type decides and the stored flag is overruled: type 2 gives false
    // although true is stored, type 1 gives true, and a missing type gives true as well. In
    // version 6 the stored flag stands and the type has no say.
    const TypeCase types[] = {
        {5, true, 2, true, false}, {5, true, 1, false, true}, {5, false, 0, false, true},
        {6, true, 2, true, true},  {6, true, 1, false, false},
    };
    for (const TypeCase& c : types)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " type " << c.type);
        FormerClip former;
        former.version = c.version;
        former.legacy = c.storedLegacy;
        former.writeAnimationType = c.writeType;
        former.animationType = c.type;
        const Fixture fixture = MakeFixture(former);
        AnimationClip* clip = MakeClip();
        ASSERT_TRUE(ReadClip(*clip, fixture));
        EXPECT_EQ(clip->m_Legacy, c.expectedLegacy);
    }
}

TEST_F(AnimationClipFormerLayoutTest, PrimitivesConvertThroughTheRegisteredConvertersInBothByteOrders)
{
    struct Case
    {
        Stored as;
        float expected;
    };
    // Float, int and double all arrive as 24, a whole number that each of them holds exactly. A
    // string has no conversion to a float here and behaves like a missing field: the clip keeps
    // its 7.
    const Case cases[] = {{Stored::kFloat, 24.0f}, {Stored::kInt, 24.0f}, {Stored::kDouble, 24.0f},
                          {Stored::kString, 7.0f}, {Stored::kAbsent, 7.0f}};
    for (const Case& c : cases)
        for (bool big : {false, true})
        {
            SCOPED_TRACE(testing::Message() << int(c.as) << (big ? " big" : " little"));
            FormerClip former;
            former.sampleRateAs = c.as;
            former.sampleRate = 24.0f;
            former.floats.push_back(AnimatorCurve("m_Speed", 114));
            const Fixture little = MakeFixture(former);
            AnimationClip* clip = MakeClip();
            // Set to something other than the stored 24, so that a field left alone can be told
            // from one that was read.
            clip->m_SampleRate = 7.0f;
            // The swapped bytes and the swapping flag have to go together; either one alone would
            // read the numbers reversed.
            ASSERT_TRUE(ReadClip(*clip, big ? BigEndian(little) : little, big));
            EXPECT_EQ(clip->m_SampleRate, c.expected);
            // The name and the curve show that the other fields still land in their places when
            // the sample rate takes eight bytes, is a string or is not there.
            EXPECT_STREQ(clip->GetName(), "Old");
            ASSERT_EQ(clip->m_FloatCurves.size(), 1u);
            EXPECT_EQ(clip->m_FloatCurves[0].classID, 114);
        }
}

TEST_F(AnimationClipFormerLayoutTest, OlderMuscleConstantsKeepTheirSlotsAndTakeTheLoopFlagFromTheBlend)
{
    struct Case
    {
        int version;
        size_t dofCount;
        bool loopTime, loopBlend;
        bool expectedLoopTime;
        size_t expectedFilled;
    };
    // Version 1 takes the loop flag from the blend: time false with blend true gives true, and the
    // reverse gives false. Version 2 uses its own loop time. The stored finger arrays are longer
    // than, shorter than or empty against the 20 slots of the constant.
    const Case cases[] = {
        {1, 25, false, true, true, 20}, {1, 3, true, false, false, 3}, {2, 3, false, true, false, 3},
        {2, 0, true, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " dof " << c.dofCount);
        FormerMuscle muscle;
        muscle.version = c.version;
        muscle.loopTime = c.loopTime;
        muscle.loopBlend = c.loopBlend;
        // Stores 1, 2, 3 and so on, so each slot shows which stored element reached it.
        for (size_t i = 0; i < c.dofCount; ++i)
            muscle.pose.leftHand.dof.push_back(float(i + 1));
        FormerClip former;
        former.formerMuscle = &muscle;
        const Fixture fixture = MakeFixture(former, nullptr, {"m_DoFArray"});
        // The clip already holds a constant: the slots the stored array does not reach keep
        // their values.
        AnimationClip* clip = MakeClip();
        clip->m_MuscleClip = kinevo::CreateDefaultClipMuscleConstant(clip->GetBlobAllocator());
        for (float& slot : clip->m_MuscleClip->m_DeltaPose.m_LeftHandPose.m_DoFArray)
            slot = 9.0f;
        ASSERT_TRUE(ReadClip(*clip, fixture));
        // Taken from the clip after the read, not kept from before it, so the check looks at the
        // constant the clip ends up with.
        const float* dof = clip->m_MuscleClip->m_DeltaPose.m_LeftHandPose.m_DoFArray;
        // With 25 stored values the slots get 1 to 20 and the last five are dropped, not written
        // past the array. With three stored, slots 0 to 2 get 1 to 3 and slot 3 onwards stays 9.
        for (size_t i = 0; i < 20; ++i)
            EXPECT_EQ(dof[i], i < c.expectedFilled ? float(i + 1) : 9.0f) << i;
        EXPECT_EQ(clip->m_MuscleClip->m_LoopTime, c.expectedLoopTime);
        // Fields the stored constant lacks keep the defaults.
        EXPECT_EQ(clip->m_MuscleClip->m_StopTime, 1.0f);
        EXPECT_EQ(clip->m_MuscleClip->m_IndexArray[0], -1);
    }
}

TEST_F(AnimationClipFormerLayoutTest, DataWithoutAMuscleClipStillYieldsTheDefaultConstant)
{
    // The stored size is a number apart from the muscle clip itself. With 3000 the data announces
    // a constant that it does not contain.
    for (uint32_t size : {0u, 3000u})
    {
        SCOPED_TRACE(size);
        FormerClip former;
        former.muscleSize = size;
        const Fixture fixture = MakeFixture(former);
        AnimationClip* clip = MakeClip();
        ASSERT_TRUE(ReadClip(*clip, fixture));
        // The clip has a constant after every read, so code that uses it need not handle a null
        // for such data. The values below are the ones a default constant starts with.
        ASSERT_NE(clip->m_MuscleClip, nullptr);
        EXPECT_EQ(clip->m_MuscleClip->m_StopTime, 1.0f);
        EXPECT_TRUE(clip->m_MuscleClip->m_KeepOriginalPositionY);
        const kinevo::memory::ChainedAllocator::Block* head = clip->GetBlobAllocator().GetHead();
        ASSERT_NE(head, nullptr);
        if (size == 0)
        {
            // Nothing reserved first: the constant went into one default block.
            EXPECT_EQ(head->capacity, 4096u);
            EXPECT_EQ(head->next, nullptr);
        }
        else // the reservation is cut to the object's bytes
            EXPECT_LE(head->capacity, std::max<uint64_t>(fixture.bytes.size(), 4096u));
    }
}

// Layouts without bindings are repaired from the value array of the muscle clip. Runs of position,
// rotation and scale entries become one transform binding each, of class 4 with attribute 1, 2 or
// 3, and any other entry becomes an Animator binding of class 95 with path 0.
TEST_F(AnimationClipFormerLayoutTest, BindingsAreRebuiltFromTheValueArrayOnceHoweverOftenTheClipIsRead)
{
    const uint32_t px = BuiltinHash("PositionX"), py = BuiltinHash("PositionY"), pz = BuiltinHash("PositionZ");
    const uint32_t qx = BuiltinHash("QuaternionX"), qy = BuiltinHash("QuaternionY"), qz = BuiltinHash("QuaternionZ"),
                   qw = BuiltinHash("QuaternionW");
    const uint32_t sx = BuiltinHash("ScaleX"), sy = BuiltinHash("ScaleY"), sz = BuiltinHash("ScaleZ");
    // Owns the muscle constants of all rows, so it has to outlive the loop that writes them into
    // fixtures.
    kinevo::memory::ChainedAllocator blobs;
    struct Expected
    {
        uint32_t path, attribute;
        uint16_t classID;
    };
    struct Case
    {
        const char* what;
        ClipMuscleConstant* muscle;
        bool writeBindings;
        std::vector<Expected> expected;
    };
    GenericBinding storedBinding;
    storedBinding.path = 7;
    storedBinding.attribute = 9;
    storedBinding.classID = 23;
    // Entry i carries the ID 100 + i in these arrays, and a group takes the ID of its first entry.
    // In the first row the walk goes from 0 over the position to 3, over the four rotation entries
    // to 7 and over the scale to 10, then takes entries 10 and 11 one by one. In the second row a
    // position begins at the last entry; it still gives a binding, and the step of three ends the
    // walk.
    const Case cases[] = {
        {"twelve entries: three transform bindings and two of the Animator",
         MuscleWithValueTypes(blobs, {px, py, pz, qx, qy, qz, qw, sx, sy, sz, 0x1234, 0x5678}), false,
         {{100, 1, 4}, {103, 2, 4}, {107, 3, 4}, {0, 110, 95}, {0, 111, 95}}},
        {"a last position entry ends the walk", MuscleWithValueTypes(blobs, {0x1234, px}), false,
         {{0, 100, 95}, {101, 1, 4}}},
        {"appended after the stored bindings", MuscleWithValueTypes(blobs, {qx, qy, qz, qw}), true,
         {{7, 9, 23}, {100, 2, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FormerClip former;
        former.muscle = c.muscle;
        former.writeBindings = c.writeBindings;
        // Added for every row but written only where writeBindings is set, which is why path 7 is
        // expected in the third row alone.
        former.bindings.genericBindings.push_back(storedBinding);
        const Fixture fixture = MakeFixture(former, &blobs);
        AnimationClip* clip = MakeClip();
        // The second read goes into the same clip. If the rebuilt bindings were appended to those
        // of the first read, the first row would end with ten instead of five.
        for (int read = 0; read < 2; ++read)
        {
            SCOPED_TRACE(read);
            ASSERT_TRUE(ReadClip(*clip, fixture));
            const dynamic_array<GenericBinding>& bindings = clip->m_ClipBindingConstant.genericBindings;
            ASSERT_EQ(bindings.size(), c.expected.size());
            for (size_t i = 0; i < c.expected.size(); ++i)
            {
                EXPECT_EQ(bindings[i].path, c.expected[i].path) << i;
                EXPECT_EQ(bindings[i].attribute, c.expected[i].attribute) << i;
                EXPECT_EQ(bindings[i].classID, c.expected[i].classID) << i;
                EXPECT_EQ(bindings[i].customType, 0);
                EXPECT_EQ(bindings[i].isPPtrCurve, 0);
            }
        }
    }
}

// A baked clip's value array, stored in a layout without bindings, rebuilds the bindings of
// its positions, scales and Animator curves; the curves the layout cannot name (Euler
// components, another class's property) come back one value each, so those after them keep
// their curves.
TEST_F(AnimationClipFormerLayoutTest, ABakedClipsValueArrayRebuildsItsBindingsInAnOlderLayout)
{
    // The same CRC-32 that the baked data uses for its paths and attributes, so the expected
    // numbers can be computed from the names.
    const auto crc = [](const char* text) { return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text))); };
    // Generic so that it serves vector and float curves alike. It adds keys at 0 and 1 second; a
    // curve counts as varying only if the two values differ.
    const auto varying = [](auto& curve, auto first, auto last) {
        curve.AddKey(KeyframeTpl<decltype(first)>(0.0f, first));
        curve.AddKey(KeyframeTpl<decltype(first)>(1.0f, last));
    };
    AnimationClip* baked = MakeClip();
    baked->m_PositionCurves.resize(1);
    baked->m_PositionCurves[0].path = "Arm";
    varying(baked->m_PositionCurves[0].curve, Vector3f(0, 1, 2), Vector3f(1, 1, 3));
    baked->m_EulerCurves.resize(1);
    baked->m_EulerCurves[0].path = "Arm";
    varying(baked->m_EulerCurves[0].curve, Vector3f(0, 0, 0), Vector3f(0, 90, 0));
    baked->m_ScaleCurves.resize(1);
    baked->m_ScaleCurves[0].path = "Arm";
    // Both keys are equal, so the scale is held constant. The baker places held curves after the
    // varying ones, which puts the scale at the end of the value array although it is set up
    // before the floats.
    varying(baked->m_ScaleCurves[0].curve, Vector3f(1, 2, 1), Vector3f(1, 2, 1));
    baked->m_FloatCurves.resize(2);
    baked->m_FloatCurves[0].attribute = "Speed";
    baked->m_FloatCurves[0].classID = 95;
    varying(baked->m_FloatCurves[0].curve, 0.0f, 2.0f);
    baked->m_FloatCurves[1].attribute = "m_Intensity";
    baked->m_FloatCurves[1].classID = 108;
    varying(baked->m_FloatCurves[1].curve, 1.0f, 3.0f);
    animatorbuilder::BuildMuscleClip(*baked, true);

    FormerClip former;
    // Points into memory of the baked clip's allocator, so that clip has to stay alive until the
    // last fixture is built.
    former.muscle = baked->GetMuscleClipConstant();
    former.writeBindings = false;
    const Fixture fixture = MakeFixture(former, &baked->GetBlobAllocator());
    AnimationClip* clip = MakeClip();
    ASSERT_TRUE(ReadClip(*clip, fixture));
    const uint32_t arm = crc("Arm");
    // Eleven stored values give seven bindings: the three of the position make one, the three
    // Euler components stay three, the two floats stay two, and the three of the scale make one.
    // The Euler values carry the path's hash as their ID, which therefore shows up as the
    // attribute.
    const struct
    {
        uint32_t path, attribute;
        uint16_t classID;
    } expected[] = {
        {arm, 1, 4},                                      // the position's three values
        {0, arm, 95}, {0, arm, 95}, {0, arm, 95},         // one per Euler component
        {0, crc("Speed"), 95}, {0, crc("m_Intensity"), 95}, // the varying floats
        {arm, 3, 4},                                      // the held scale, after the varying curves
    };
    const dynamic_array<GenericBinding>& rebuilt = clip->m_ClipBindingConstant.genericBindings;
    ASSERT_EQ(rebuilt.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(rebuilt[i].path, expected[i].path) << i;
        EXPECT_EQ(rebuilt[i].attribute, expected[i].attribute) << i;
        EXPECT_EQ(rebuilt[i].classID, expected[i].classID) << i;
    }
    // The kinds the layout names come back as the baker bound them.
    const dynamic_array<GenericBinding>& bound = baked->m_ClipBindingConstant.genericBindings;
    // The baker made five: position, Euler, Speed, m_Intensity and scale.
    ASSERT_EQ(bound.size(), 5u);
    // Pairs a baked binding with its rebuilt one: position 0 with 0, Speed 2 with 4, scale 4 with
    // 6. Left out are 1, the Euler curve, and 3, m_Intensity, which come back as Animator
    // bindings.
    for (const auto& [b, r] : {std::pair<size_t, size_t>{0, 0}, {2, 4}, {4, 6}})
    {
        EXPECT_EQ(bound[b].path, rebuilt[r].path) << b;
        EXPECT_EQ(bound[b].attribute, rebuilt[r].attribute) << b;
        EXPECT_EQ(bound[b].classID, rebuilt[r].classID) << b;
    }
    // Stored beside its bindings, as the baker writes it, the value array adds nothing.
    former.writeBindings = true;
    // The same value array as before now sits next to five stored bindings. The clip has to end
    // with those five, not with the seven rebuilt ones added to them.
    former.bindings = baked->m_ClipBindingConstant;
    AnimationClip* withBindings = MakeClip();
    ASSERT_TRUE(ReadClip(*withBindings, MakeFixture(former, &baked->GetBlobAllocator())));
    ASSERT_EQ(withBindings->m_ClipBindingConstant.genericBindings.size(), bound.size());
    for (size_t i = 0; i < bound.size(); ++i)
        EXPECT_EQ(withBindings->m_ClipBindingConstant.genericBindings[i].attribute, bound[i].attribute) << i;
    // One value per curve, each numbered within its kind.
    const kinevo::ValueArrayConstant& values = *baked->GetMuscleClipConstant()->m_Clip.Get()->m_Binding.Get();
    ASSERT_EQ(values.m_ValueArrayCount, 11u);
    // Entry 2 is the z of the position, the third value of its kind, hence index 2.
    EXPECT_EQ(values.m_ValueArray[2].m_Type, 6u);
    EXPECT_EQ(values.m_ValueArray[2].m_Index, 2u);
    // The numbering starts again for the floats: entries 3 to 5 are the Euler components with 0 to
    // 2, entry 6 is Speed with 3, and entry 7 is m_Intensity with 4.
    EXPECT_EQ(values.m_ValueArray[7].m_Index, 4u) << "the fifth float value";
    EXPECT_EQ(values.m_ValueArray[10].m_TypeID, BuiltinHash("ScaleZ"));
}

// Overwrites one stored count at a time with 0x7FFFFFFF and reads the clip. The read has to report
// failure, yet leave a clip whose counts do not exceed what was really stored.
TEST_F(AnimationClipFormerLayoutTest, HugeStoredCountsReadWithoutALargeAllocationOrAReadPastTheObject)
{
    kinevo::memory::ChainedAllocator blobs;
    ClipMuscleConstant* muscle = MuscleWithValueTypes(blobs, {});
    // The values 1234.5, 0x7777 and, below, 0.125 are markers: they make the place of each count
    // findable in the written bytes.
    kinevo::ResizeOffsetPtrArray(muscle->m_ValueArrayReferencePose, muscle->m_ValueArrayReferencePoseCount, 2, blobs);
    muscle->m_ValueArrayReferencePose.Get()[0] = 1234.5f;
    muscle->m_IndexArray[0] = 0x7777;
    FormerClip former;
    former.muscle = muscle;
    former.floats.push_back(AnimatorCurve("m_Speed", 114));
    former.floats[0].curve.GetKeysForWriting()[0].time = 0.125f;
    const Fixture fixture = MakeFixture(former, &blobs);
    // An object this small cannot hold 2147483647 elements of any size, so every damaged count is
    // sure to exceed the data.
    ASSERT_LE(fixture.bytes.size(), 4096u);

    // Each pattern begins with the count to be damaged, so the offset found is that of the count
    // itself. In the first, one curve is followed by one key and the key's time; in the second, a
    // count of two by the first element.
    const size_t at[] = {
        FindWords(fixture.bytes, {1, 1, FloatBits(0.125f)}),         // m_FloatCurves
        FindWords(fixture.bytes, {2, FloatBits(1234.5f)}),          // a blob array
        FindWords(fixture.bytes, {ClipMuscleConstant::kIndexCount, 0x7777}), // m_IndexArray
    };
    for (size_t position : at)
    {
        SCOPED_TRACE(position);
        // Starts from the intact bytes each time, so a failure can be put down to the one count
        // changed in this pass.
        Fixture hostile = fixture;
        // The largest positive 32-bit value, so a check for negative counts alone would let it
        // through.
        const uint32_t count = 0x7FFFFFFF;
        std::memcpy(hostile.bytes.data() + position, &count, 4);
        AnimationClip* clip = MakeClip();
        EXPECT_FALSE(ReadClip(*clip, hostile)); // the cursor reports the damage
        EXPECT_LE(clip->m_FloatCurves.size(), 1u);
        ASSERT_NE(clip->m_MuscleClip, nullptr);
        // The count has to stay within the two elements there were; a larger one left in the
        // constant would lead later users past its array.
        EXPECT_LE(clip->m_MuscleClip->m_ValueArrayReferencePoseCount, 2u);
    }
}

// Reads the same bytes by two routes, once matched field by field against the stored tree and once
// straight through in stream order, and demands equal clips. A field that only one of the routes
// handles shows up as a difference.
TEST_F(AnimationClipFormerLayoutTest, AClipReadThroughItsStoredTreeEqualsTheStreamedReadInBothByteOrders)
{
    AnimationClip* clip = MakeClip();
    clip->SetName("Walk");
    clip->m_WrapMode = 2;
    clip->m_Compressed = true;
    clip->m_RotationCurves.push_back(Rotation("Hips", 0.25f));
    clip->m_PositionCurves.resize(1);
    clip->m_PositionCurves[0].path = "Hips";
    clip->m_PositionCurves[0].curve.GetKeysForWriting().push_back(KeyframeTpl<Vector3f>(0.5f, Vector3f(1, 2, 3)));
    clip->m_FloatCurves.push_back(AnimatorCurve("m_Speed", 114));
    clip->m_PPtrCurves.resize(1);
    clip->m_PPtrCurves[0].attribute = "m_Sprite";
    clip->m_PPtrCurves[0].curve.push_back(PPtrKeyframe{0.75f, {}});
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    clip->m_Events.push_back(event);
    // Everything the muscle constant points to comes from the clip's own allocator, so it lives as
    // long as the clip does.
    kinevo::memory::ChainedAllocator& blobs = clip->GetBlobAllocator();
    ClipMuscleConstant* muscle = kinevo::CreateDefaultClipMuscleConstant(blobs);
    kinevo::Clip* blob = kinevo::NewBlobRecord<kinevo::Clip>(blobs);
    muscle->m_Clip.Set(blob);
    kinevo::ResizeOffsetPtrArray(blob->m_StreamedClip.data, blob->m_StreamedClip.dataCount, 5, blobs);
    kinevo::ResizeOffsetPtrArray(blob->m_DenseClip.m_SampleArray, blob->m_DenseClip.m_SampleArrayCount, 3, blobs);
    // The markers go into last elements: sample 2 of 3, delta 1 of 2, finger slot 19 of 20 and
    // binding 1 of 2. A route that loses the end of an array is then noticed.
    blob->m_DenseClip.m_SampleArray.Get()[2] = 0.5f;
    kinevo::ResizeOffsetPtrArray(muscle->m_ValueArrayDelta, muscle->m_ValueArrayDeltaCount, 2, blobs);
    muscle->m_ValueArrayDelta.Get()[1].m_Stop = 3.0f;
    muscle->m_DeltaPose.m_LeftHandPose.m_DoFArray[19] = 0.25f;
    muscle->m_LoopTime = true;
    clip->m_MuscleClip = muscle;
    clip->m_MuscleClipSize = 4096;
    clip->m_ClipBindingConstant.genericBindings.resize_initialized(2);
    clip->m_ClipBindingConstant.genericBindings[1].classID = 95;
    clip->m_ClipBindingConstant.genericBindings[1].attribute = 0xABCD;

    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big" : "little");
        SerializedFileWriterOptions options;
        options.bigEndian = big;
        SerializedFileWriter writer(options);
        writer.AddObject(*clip, 1);
        std::vector<uint8_t> file = writer.Build();
        SerializedFile* stored = SerializedFile::Create();
        // Works on the memory of the vector, which therefore stays in scope until the end of the
        // pass. The test does not delete the reader; it hands it to the file and releases only
        // that.
        CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(file.data(), file.size());
        ASSERT_EQ(stored->InitializeReadFromSource(source, "former", ResourceImageInfo(), 0), kSerializedFileOK);
        // One object was added to the writer, so the first entry is the clip.
        const SerializedFile::ObjectInfo& info = *stored->GetObjects().begin();
        // The stored start is relative to the file's base position, while both readers below need
        // an offset into the source.
        const size_t start = size_t(info.byteStart) + stored->GetBasePosition();
        const TypeTree& tree = *stored->GetTypes().find(info.typeID)->second.tree;

        AnimationClip* safe = MakeClip();
        SafeBinaryReader reader(big ? uint32_t(kSwapEndianess) : 0u);
        reader.Begin(tree, stored->GetSource(), start, info.byteSize);
        reader.BeginTransfer("Base", "AnimationClip", nullptr, false);
        safe->Transfer(reader);
        reader.EndTransfer();
        reader.End();
        EXPECT_FALSE(reader.GetCachedReader().HasFailed());

        AnimationClip* streamed = MakeClip();
        // Generic because the two streamed readers are different types. The reader is attached to
        // just the bytes of this object and detached again before it goes out of scope.
        auto readStreamed = [&](auto& streamReader) {
            streamReader.GetCachedReader().Attach(stored->GetSource(), start, info.byteSize);
            streamed->Transfer(streamReader);
            streamReader.GetCachedReader().Detach();
        };
        // A streamed read has its byte order built into the reader's type, where the reader above
        // takes it as a flag.
        if (big)
        {
            SwappingStreamedBinaryReader swapped(kReadWriteFromSerializedFile);
            readStreamed(swapped);
        }
        else
        {
            StreamedBinaryReader plain(kReadWriteFromSerializedFile);
            readStreamed(plain);
        }
        // The clip's own stream of each: every field, the muscle constant's bytes included.
        auto image = [](AnimationClip& c) {
            return WriteStreamed([&](StreamedBinaryWriter& w) { c.Transfer(w); });
        };
        const dynamic_array<uint8_t> a = image(*safe), b = image(*streamed);
        // Has to hold before the comparison, which takes the first image's length for both.
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
        // Equal images would also come from two routes that drop the same data, so a few known
        // values are checked against what was set at the start.
        EXPECT_EQ(safe->m_RotationCurves.size(), 1u);
        EXPECT_EQ(safe->m_ClipBindingConstant.genericBindings[1].attribute, 0xABCDu);
        EXPECT_EQ(safe->m_MuscleClip->m_DeltaPose.m_LeftHandPose.m_DoFArray[19], 0.25f);
        stored->Release();
    }
}
