/*
 * Pins down the binary layout of a serialized AnimationClip, down to single bytes and offsets. The
 * fixture makes clips, Write turns one into a byte array, and Read feeds such an array to another
 * clip through a reader type the test picks. Bytes builds an expected stream by hand, so a mistake
 * shared by writer and reader still shows up. The last two tests drive the same Transfer method
 * with a type tree generator and a reference remapper. Offsets are sums of field sizes, so a field
 * added to or moved in Transfer means new sums here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
/// Little- or big-endian stream bytes built by hand.
class Bytes
{
public:
    // Big means that each word is stored in the reverse of the host's order, so the names hold on
    // a little-endian host.
    explicit Bytes(bool big) : m_Big(big) {}
    // Reverses the four bytes for a big-endian stream: 1 becomes 00 00 00 01 instead of 01 00 00
    // 00. It returns the object, as the other writers do, so a stream reads as one chain of calls.
    Bytes& U32(uint32_t v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        if (m_Big)
            std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        m_Data.insert(m_Data.end(), b, b + 4);
        return *this;
    }
    // Copies the bit pattern instead of converting the number, so the float gets the same byte
    // swap as an integer word.
    Bytes& F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    Bytes& U8(uint8_t v)
    {
        m_Data.push_back(v);
        return *this;
    }
    // Pads with zeros to the next multiple of four, counted from the start of the stream. Nothing
    // is added when the size already fits.
    Bytes& Align()
    {
        while (m_Data.size() % 4)
            m_Data.push_back(0);
        return *this;
    }
    // The length prefix counts the characters without the terminator or the padding: "Bob" takes 4
    // + 3 + 1 = 8 bytes.
    Bytes& Str(const char* s)
    {
        U32(uint32_t(std::strlen(s)));
        m_Data.insert(m_Data.end(), s, s + std::strlen(s));
        return Align();
    }
    // A null reference takes twelve zero bytes, which look the same in both byte orders.
    Bytes& PPtrNull() { return U32(0).U32(0).U32(0); }
    /// The default muscle constant with empty blob arrays: 4-byte words, then ten flags.
    Bytes& DefaultMuscle(const dynamic_array<uint8_t>& nativeDefault)
    {
        // Stops twelve bytes before the end, so those are not swapped. With 20 bytes the loop
        // writes the words at 0 and 4, and the tail starts at 8. The input must be in host order,
        // a multiple of four long and at least twelve bytes.
        for (size_t i = 0; i + 12 < nativeDefault.size(); i += 4)
        {
            uint32_t u;
            std::memcpy(&u, nativeDefault.data() + i, 4);
            U32(u);
        }
        // The flags are single bytes with no byte order. Ten of them and two pad bytes make up the
        // twelve.
        m_Data.insert(m_Data.end(), nativeDefault.end() - 12, nativeDefault.end());
        return *this;
    }
    dynamic_array<uint8_t> Get() const
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.resize_uninitialized(m_Data.size());
        // An empty vector may return a null data pointer, which must not go to memcpy.
        if (!m_Data.empty())
            std::memcpy(out.data(), m_Data.data(), m_Data.size());
        return out;
    }

private:
    bool m_Big;
    std::vector<uint8_t> m_Data;
};

// Serializes a fresh default constant in host byte order. The constant lives in the local
// allocator and goes away with it, while the returned bytes stand on their own.
dynamic_array<uint8_t> DefaultMuscleBytes()
{
    kinevo::memory::ChainedAllocator allocator;
    kinevo::ClipMuscleConstant* constant = kinevo::CreateDefaultClipMuscleConstant(allocator);
    return WriteStreamed([&](StreamedBinaryWriter& w) {
        w.SetBlobAllocator(&allocator);
        constant->Transfer(w);
    });
}

// Reads a word in host order, through memcpy because the offset need not suit a uint32_t pointer.
// The caller must keep at + 4 within the array, as nothing checks it here.
uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t at)
{
    uint32_t u;
    std::memcpy(&u, bytes.data() + at, 4);
    return u;
}

class AnimationClipLayoutTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Class registration outlasts the suite, so it is skipped if the class is already known.
        // The derivation table is built after the class has been added.
        if (!Object::GetClassRTTI(ClassID(AnimationClip)))
        {
            RegisterClass_AnimationClip();
            Object::BuildDerivationTable();
        }
    }
    // The fixture owns the clip and destroys it in TearDown, so a test must not destroy it itself.
    AnimationClip* MakeClip(const char* name = "A")
    {
        AnimationClip* clip =
            static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        m_Made.push_back(clip);
        return clip;
    }
    void TearDown() override
    {
        for (Object* o : m_Made)
            DestroyObjectImmediate(o);
    }
    // The clip is not const because writing can change it: a clip without a muscle constant holds
    // one afterwards.
    static dynamic_array<uint8_t> Write(AnimationClip& clip, uint32_t flags = 0)
    {
        return WriteStreamed([&](StreamedBinaryWriter& w) { clip.Transfer(w); }, flags);
    }
    // The reader type decides the byte order: the default takes host order, and
    // SwappingStreamedBinaryReader takes the big-endian bytes.
    template <class Reader = StreamedBinaryReader>
    static bool Read(AnimationClip& clip, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        return ReadStreamed<Reader>(bytes, [&](Reader& r) { clip.Transfer(r); }, flags);
    }
    std::vector<Object*> m_Made;
};

// Makes identity keys whose in- and out-slopes differ on purpose. After packing, the out-slopes
// should equal the in-slopes, which could not be seen if they started out equal.
QuaternionCurve RotationCurve(std::initializer_list<float> times)
{
    QuaternionCurve curve;
    curve.path = "Hips";
    for (float t : times)
    {
        KeyframeTpl<Quaternionf> key(t, Quaternionf(0, 0, 0, 1));
        key.inSlope = Quaternionf(0.5f, 0, 0, 0);
        key.outSlope = Quaternionf(-0.5f, 0.25f, 0, 0);
        curve.curve.GetKeysForWriting().push_back(key);
    }
    return curve;
}

// Stream positions in a clip named "A": name 8 bytes, the three flags and a pad byte.
constexpr size_t kFlagsAt = 8;
// The name takes 4 + 1 + 3 = 8 bytes and the flags with their pad byte 4 more, so the count of
// plain rotation curves starts at 12. A longer clip name would move both offsets.
constexpr size_t kRotationCountAt = 12;
} // namespace

TEST_F(AnimationClipLayoutTest, FlagsTakeThreeBytesAndAPadAndAnUncompressedClipWritesNoPackedCurves)
{
    AnimationClip* clip = MakeClip();
    clip->m_Legacy = true;
    clip->m_RotationCurves.push_back(RotationCurve({0.0f}));
    const dynamic_array<uint8_t> bytes = Write(*clip);
    EXPECT_EQ(bytes[kFlagsAt], 1);
    EXPECT_EQ(bytes[kFlagsAt + 1], 0);
    // The third flag is m_UseHighQualityCurve, which is on in a new clip without the test setting
    // it.
    EXPECT_EQ(bytes[kFlagsAt + 2], 1);
    EXPECT_EQ(bytes[kFlagsAt + 3], 0);
    EXPECT_EQ(WordAt(bytes, kRotationCountAt), 1u);
    // curve: key count, one 52-byte key, three ints; path "Hips"
    const size_t compressedAt = kRotationCountAt + 4 + 4 + 52 + 12 + 8;
    EXPECT_EQ(WordAt(bytes, compressedAt), 0u);
    EXPECT_EQ(WordAt(bytes, compressedAt + 4), 0u); // the Euler curves follow at once
}

TEST_F(AnimationClipLayoutTest, CompressedClipRoundTripsRoundedAndStoresNoPlainRotations)
{
    AnimationClip* clip = MakeClip();
    clip->m_Compressed = true;
    clip->m_RotationCurves.push_back(RotationCurve({0.0f, 0.513f, 1.237f}));
    clip->m_RotationCurves.push_back(RotationCurve({0.25f}));
    const dynamic_array<uint8_t> bytes = Write(*clip);
    // The plain array is written with a count of zero, so the packed count follows in the very
    // next word.
    EXPECT_EQ(WordAt(bytes, kRotationCountAt), 0u);
    EXPECT_EQ(WordAt(bytes, kRotationCountAt + 4), 2u);
    EXPECT_EQ(clip->m_RotationCurves.size(), 2u); // the clip keeps its plain curves

    AnimationClip* read = MakeClip("B");
    EXPECT_TRUE(Read(*read, bytes));
    ASSERT_EQ(read->m_RotationCurves.size(), 2u);
    const auto& keys = read->m_RotationCurves[0].curve.GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    // Packed times are kept in hundredths: 0.513 comes back as 0.51 and 1.237 as 1.24.
    EXPECT_NEAR(keys[1].time, 0.51f, 1e-5f);
    EXPECT_NEAR(keys[2].time, 1.24f, 1e-5f);
    EXPECT_STREQ(read->m_RotationCurves[1].path.c_str(), "Hips");
    // Finite in-slopes: the out-slopes come back equal to them.
    for (const auto& key : keys)
    {
        EXPECT_NEAR(key.outSlope.x, key.inSlope.x, 1e-6f);
        EXPECT_NEAR(key.outSlope.y, key.inSlope.y, 1e-6f);
        // Packing the slopes loses some precision too, hence the much wider tolerance against the
        // original 0.5.
        EXPECT_NEAR(key.inSlope.x, 0.5f, 0.02f);
    }

    // Omitting the packed curves drops the field from the stream altogether.
    const dynamic_array<uint8_t> omitted = Write(*clip, kTransferFlagOmitCompressedCurves);
    EXPECT_LT(omitted.size(), bytes.size());
    // The same offset held the packed count of 2 in the full stream. A zero here shows that the
    // whole field is gone, not merely written as an empty array.
    EXPECT_EQ(WordAt(omitted, kRotationCountAt + 4), 0u); // the Euler count
}

TEST_F(AnimationClipLayoutTest, BindingsTakeTwentyFourBytesAndRereadingKeepsTheStoredCounts)
{
    AnimationClip* clip = MakeClip();
    // The size of a clip without bindings or curves is the base, so the sum below covers just what
    // the test adds.
    const size_t plain = Write(*clip).size();
    clip->m_ClipBindingConstant.genericBindings.resize_initialized(2);
    clip->m_ClipBindingConstant.genericBindings[1].attribute = 0xDEADBEEF;
    clip->m_ClipBindingConstant.genericBindings[1].classID = 95;
    clip->m_ClipBindingConstant.genericBindings[1].isPPtrCurve = 1;
    clip->m_FloatCurves.resize(3);
    clip->m_FloatCurves[2].attribute = "m_Intensity";
    const dynamic_array<uint8_t> bytes = Write(*clip);
    // three empty float curves: curve 16, two empty strings 8, classID 4, script 12
    EXPECT_EQ(bytes.size(), plain + 2 * 24 + 3 * 40 + std::strlen("m_Intensity") + 1);

    AnimationClip* read = MakeClip("B");
    // The target starts with more elements than the stream holds and is read twice. Each array
    // must end at its stored count: appending would leave more than 3 float curves, and skipping
    // empty arrays would leave the 2 events.
    read->m_FloatCurves.resize(5);
    read->m_Events.resize(2);
    ASSERT_TRUE(Read(*read, bytes));
    ASSERT_TRUE(Read(*read, bytes));
    EXPECT_EQ(read->m_FloatCurves.size(), 3u);
    EXPECT_EQ(read->m_Events.size(), 0u);
    ASSERT_EQ(read->m_ClipBindingConstant.genericBindings.size(), 2u);
    EXPECT_EQ(read->m_ClipBindingConstant.genericBindings[1].attribute, 0xDEADBEEFu);
    EXPECT_EQ(read->m_ClipBindingConstant.genericBindings[1].classID, 95);
    EXPECT_EQ(read->m_ClipBindingConstant.genericBindings[1].isPPtrCurve, 1);
    EXPECT_STREQ(read->m_FloatCurves[2].attribute.c_str(), "m_Intensity");
}

TEST_F(AnimationClipLayoutTest, ARunTimeClipWritesTheDefaultConstantAndAHugeStoredSizeReservesOnlyWhatIsLeft)
{
    AnimationClip* clip = MakeClip();
    const dynamic_array<uint8_t> bytes = Write(*clip);
    // The write has given the clip a constant, but the stored size stays 0, and the getter reports
    // no constant while it does.
    ASSERT_NE(clip->m_MuscleClip, nullptr);
    EXPECT_EQ(clip->m_MuscleClipSize, 0u);
    EXPECT_EQ(clip->GetMuscleClipConstant(), nullptr);

    AnimationClip* read = MakeClip("B");
    ASSERT_TRUE(Read(*read, bytes));
    ASSERT_NE(read->m_MuscleClip, nullptr);
    EXPECT_EQ(read->m_MuscleClip->m_StopTime, 1.0f);
    for (int32_t index : read->m_MuscleClip->m_IndexArray)
        EXPECT_EQ(index, -1);
    EXPECT_TRUE(read->m_MuscleClip->m_KeepOriginalPositionY);
    // "m_MuscleClipSize" 0: nothing reserved, the constant went into one default block.
    EXPECT_EQ(read->GetBlobAllocator().GetHead()->capacity, 4096u);
    EXPECT_EQ(read->GetBlobAllocator().GetHead()->next, nullptr);

    // The stored size sits right before the constant; claim almost 4 GiB in a 2 KB object.
    const size_t sizeAt = bytes.size() - 4 - 4 - 4 - DefaultMuscleBytes().size() - 4;
    // Confirms that the offset hits a zero word before it is overwritten.
    ASSERT_EQ(WordAt(bytes, sizeAt), 0u);
    dynamic_array<uint8_t> huge(bytes);
    const uint32_t claimed = 0xFFFFFFF0u;
    std::memcpy(huge.data() + sizeAt, &claimed, 4);
    // The reservation is capped by the bytes left in the object, so a stream under 2048 bytes
    // makes the limit checked below meaningful.
    ASSERT_LT(huge.size(), 2048u);
    AnimationClip* hostile = MakeClip("C");
    EXPECT_TRUE(Read(*hostile, huge));
    // The claimed size is kept as read; only the reservation is limited.
    EXPECT_EQ(hostile->m_MuscleClipSize, claimed);
    EXPECT_LE(hostile->GetBlobAllocator().GetHead()->capacity, 2048u);
}

TEST_F(AnimationClipLayoutTest, AFixtureClipMatchesItsHandMadeBytesInBothByteOrders)
{
    // The values differ from field to field where possible, so two swapped fields would change the
    // bytes.
    AnimationClip* clip = MakeClip("Bob");
    clip->m_Legacy = true;
    clip->m_WrapMode = 2;
    clip->m_SampleRate = 30.0f;
    clip->m_FloatCurves.resize(1);
    FloatCurve& curve = clip->m_FloatCurves[0];
    curve.path = "Body";
    curve.attribute = "m_Intensity";
    curve.classID = 108;
    KeyframeTpl<float> key(0.5f, 2.0f);
    key.inSlope = 1.0f;
    key.outSlope = -1.0f;
    curve.curve.GetKeysForWriting().push_back(key);
    AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "Step";
    event.data = "left";
    event.floatParameter = 1.5f;
    event.intParameter = 7;
    clip->m_Events.push_back(event);
    clip->m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));

    const dynamic_array<uint8_t> muscle = DefaultMuscleBytes();
    // Builds the same clip in either byte order, with the fields in the order Transfer visits
    // them.
    auto table = [&](bool big) {
        Bytes b(big);
        b.Str("Bob").U8(1).U8(0).U8(1).Align();
        b.U32(0).U32(0).U32(0).U32(0).U32(0); // rotation, compressed, Euler, position, scale
        // One curve with one key: time, value, in-slope and out-slope, then the curve's three
        // integers.
        b.U32(1).U32(1).F32(0.5f).F32(2.0f).F32(1.0f).F32(-1.0f).U32(2).U32(2).U32(4);
        // The attribute comes before the path, although the test sets them the other way round.
        b.Str("m_Intensity").Str("Body").U32(108).PPtrNull();
        b.U32(0); // object-reference curves
        // The bounds are stored as centre, then extent, so the last float is the extent's z, 6.
        b.F32(30.0f).U32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
        b.U32(0).DefaultMuscle(muscle);
        b.U32(0).U32(0); // bindings, reference mapping
        b.U32(1).F32(0.25f).Str("Step").Str("left").PPtrNull().F32(1.5f).U32(7).U32(0);
        return b.Get();
    };
    const dynamic_array<uint8_t> little = table(false);
    const dynamic_array<uint8_t> written = Write(*clip);
    // The sizes must match first, since memcmp reads little.size() bytes from both arrays.
    ASSERT_EQ(written.size(), little.size());
    EXPECT_EQ(std::memcmp(written.data(), little.data(), little.size()), 0);

    AnimationClip* read = MakeClip("X");
    // The big-endian table is read by the swapping reader into a clip with another name, so each
    // value checked below must have come from the stream.
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(*read, table(true)));
    EXPECT_STREQ(read->GetName(), "Bob");
    EXPECT_TRUE(read->m_Legacy);
    EXPECT_EQ(read->m_WrapMode, 2);
    EXPECT_EQ(read->m_SampleRate, 30.0f);
    ASSERT_EQ(read->m_FloatCurves.size(), 1u);
    EXPECT_EQ(read->m_FloatCurves[0].classID, 108);
    ASSERT_EQ(read->m_FloatCurves[0].curve.GetKeyCount(), 1);
    EXPECT_EQ(read->m_FloatCurves[0].curve.GetKey(0).outSlope, -1.0f);
    ASSERT_EQ(read->m_Events.size(), 1u);
    EXPECT_STREQ(read->m_Events[0].data.c_str(), "left");
    EXPECT_EQ(read->m_Events[0].intParameter, 7);
    EXPECT_EQ(read->m_Bounds.GetExtent().z, 6.0f);
    EXPECT_EQ(read->m_MuscleClip->m_StopTime, 1.0f);
    EXPECT_EQ(Write(*read).size(), little.size());
}

TEST_F(AnimationClipLayoutTest, TypeTreeDeclaresVersionSixAndTheFieldsInOrder)
{
    AnimationClip* clip = MakeClip();
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    // Begin and End open and close the root node, so the fields that Transfer declares become its
    // children.
    generator.BeginTransfer("Base", "AnimationClip", clip, 0);
    clip->Transfer(generator);
    generator.EndTransfer();
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 6);
    const char* const fields[] = {"m_Name", "m_Legacy", "m_Compressed", "m_UseHighQualityCurve", "m_RotationCurves",
                                  "m_CompressedRotationCurves", "m_EulerCurves", "m_PositionCurves", "m_ScaleCurves",
                                  "m_FloatCurves", "m_PPtrCurves", "m_SampleRate", "m_WrapMode", "m_Bounds",
                                  "m_MuscleClipSize", "m_MuscleClip", "m_ClipBindingConstant", "m_Events"};
    TypeTreeIterator it = root.FirstChild();
    for (const char* field : fields)
    {
        // Stops at a missing field, before the null iterator is asked for its name.
        ASSERT_FALSE(it.IsNull()) << field;
        EXPECT_STREQ(it.Name(), field);
        it = it.NextSibling();
    }
    // A node left over here would be a field that the list does not name.
    EXPECT_TRUE(it.IsNull());
    EXPECT_EQ(FindChildByPath(root, "m_Compressed").GetNode().m_MetaFlag & 0x10u, 0x10u);
    // The align flag on the last of the three booleans is what produces the pad byte after them in
    // the stream.
    EXPECT_NE(FindChildByPath(root, "m_UseHighQualityCurve").GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_EQ(FindChildByPath(root, "m_MuscleClip").GetNode().m_Version, 2);
    EXPECT_EQ(FindChildByPath(root, "m_FloatCurves.Array.data.curve").GetNode().m_Version, 2);
    EXPECT_STREQ(FindChildByPath(root, "m_CompressedRotationCurves.Array.data.m_Values").TypeName(), "PackedBitVector");
}

TEST_F(AnimationClipLayoutTest, TheRemapperVisitsEveryReferenceInOrderWithItsMetaFlags)
{
    // Records each ID in visiting order with its kMetaFlagInternal bit alone. Returning the ID
    // plus 100 lets the test see that the remapper stores the result back.
    struct Recorder : GenerateIDFunctor
    {
        std::vector<std::pair<int32_t, uint32_t>> seen;
        int32_t MapInstanceID(int32_t id, uint32_t flags) override
        {
            seen.push_back({id, flags & kMetaFlagInternal});
            return id + 100;
        }
    } recorder;
    AnimationClip* clip = MakeClip();
    clip->m_FloatCurves.resize(1);
    // Each reference gets its own number, so the recorded list shows both the order and the place
    // of every visit.
    clip->m_FloatCurves[0].script.SetInstanceID(1);
    clip->m_PPtrCurves.resize(1);
    PPtrKeyframe key;
    key.value.SetInstanceID(2);
    clip->m_PPtrCurves[0].curve.push_back(key);
    clip->m_PPtrCurves[0].script.SetInstanceID(3);
    clip->m_ClipBindingConstant.genericBindings.resize_initialized(1);
    clip->m_ClipBindingConstant.genericBindings[0].script.SetInstanceID(4);
    clip->m_ClipBindingConstant.pptrCurveMapping.push_back(PPtr<Object>::FromInstanceID(5));
    clip->m_Events.resize(1);
    clip->m_Events[0].objectReferenceParameter.SetInstanceID(6);

    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&recorder);
    clip->Transfer(remapper);
    // Within an object-reference curve the keys come before the script, hence 2 before 3. The
    // binding constant's references, 4 and 5, are visited without the internal flag.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {6, 1}};
    EXPECT_EQ(recorder.seen, expected);
    // The mapped IDs have replaced the old ones in the clip: 6 became 106 and 5 became 105.
    EXPECT_EQ(clip->m_Events[0].objectReferenceParameter.GetInstanceID(), 106);
    EXPECT_EQ(clip->m_ClipBindingConstant.pptrCurveMapping[0].GetInstanceID(), 105);
}
