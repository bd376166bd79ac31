// The avatar evaluation records and playable results, and moving clip samples and pose
// transforms into and out of value arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinevo/AvatarEvaluation.h"
#include "Runtime/Animation/Kinevo/ClipValues.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/RelativeBlobWriter.h"

namespace kinevo
{
using memory::ChainedAllocator;
using memory::KinevoAllocator;

namespace
{
// Hands the pointer and its count to ResizeOffsetPtrArray together, so the two change as a pair,
// then copies the list in order. The storage comes from the given allocator, and the returned
// pointer refers to that same storage.
template <class T>
T* Array(OffsetPtr<T>& data, uint32_t& count, std::initializer_list<T> values, memory::Allocator& allocator)
{
    // Has to come before the loop, which writes through data without checking bounds.
    ResizeOffsetPtrArray(data, count, uint32_t(values.size()), allocator);
    uint32_t i = 0;
    for (const T& v : values)
        data[i++] = v;
    return data.Get();
}

/// Bound indices of one kind, with a count kept elsewhere.
void Indices(OffsetPtr<int16_t>& data, std::initializer_list<int16_t> values, memory::Allocator& allocator)
{
    // This count is dropped on return. The caller sets the binding's own count, such as
    // m_PositionCount, and has to keep it equal to the length of the list passed here.
    uint32_t count = 0;
    Array(data, count, values, allocator);
}

// Compares each component on its own. A tolerance of 0 demands equal values, which suits plain
// copies; computed rotations pass a wider one.
void ExpectNear4(const float4& v, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

/// A value constant of n entries per kind in the order float, int, position, quaternion, scale.
ValueArrayConstant* MixedConstant(uint32_t n, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewBlobRecord<ValueArrayConstant>(allocator);
    ResizeOffsetPtrArray(constant->m_ValueArray, constant->m_ValueArrayCount, 5 * n, allocator);
    const uint32_t types[] = {kFloatType, kIntType, kPositionType, kQuaternionType, kScaleType};
    // Entries of one kind lie together, and the last field restarts at 0 for each kind. With n =
    // 2, entry 5 comes from t = 2, i = 1 and becomes {5, 0, kPositionType, 1}, which is the value
    // later read as m_PositionValues[1].
    for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t i = 0; i < n; ++i)
            constant->m_ValueArray[t * n + i] = {t * n + i, 0, types[t], i};
    return constant;
}
} // namespace

TEST(KinevoAvatarRecords, WorkspaceAndOutputPiecesFollowTheAvatar)
{
    // Two allocators on purpose: the skeletons and the human stay in the chained one and are not
    // freed one by one, while workspaces, outputs and inputs come from the other and each is
    // handed back to its Free function.
    ChainedAllocator blobs;
    KinevoAllocator allocator;
    // Three nodes here against four in the human skeleton, so a pose's count shows which of the
    // two it was sized from.
    Skeleton* skeleton = AllocateSkeleton(3, 0, blobs);
    Skeleton* humanSkeleton = AllocateSkeleton(4, 0, blobs);
    Human* human = NewBlobRecord<Human>(blobs);
    human->m_Skeleton.Set(humanSkeleton);

    AvatarConstant generic;
    generic.m_AvatarSkeleton.Set(skeleton);
    // With the second argument false the workspace gets a matrix pose; the cases below that pass
    // true for a generic avatar get none.
    AvatarWorkspace* plain = NewAvatarWorkspace(generic, false, false, allocator);
    EXPECT_NE(plain->m_AvatarMatrixPose.Get(), nullptr);
    EXPECT_EQ(plain->m_AvatarMatrixPose->m_Count, 3u);
    EXPECT_EQ(plain->m_AvatarLocalPose.Get(), nullptr);
    EXPECT_EQ(plain->m_RootMotion.Get(), nullptr);
    EXPECT_EQ(plain->m_HumanPoseA.Get(), nullptr);
    FreeAvatarWorkspace(plain, allocator);

    // From here on the generic avatar has a root-motion bone, which by itself is enough for the
    // workspace to hold m_RootMotion even though there is no human.
    generic.m_RootMotionBoneIndex = 1;
    AvatarWorkspace* withBone = NewAvatarWorkspace(generic, true, false, allocator);
    EXPECT_NE(withBone->m_RootMotion.Get(), nullptr) << "a root-motion bone needs a root-motion output";
    EXPECT_EQ(withBone->m_AvatarMatrixPose.Get(), nullptr);
    EXPECT_EQ(withBone->m_AvatarLocalPose.Get(), nullptr) << "a generic hierarchy keeps no local pose";
    FreeAvatarWorkspace(withBone, allocator);

    AvatarOutput* genericOutput = NewAvatarOutput(generic, allocator);
    EXPECT_EQ(genericOutput->m_HumanLocalPose.Get(), nullptr);
    FreeAvatarOutput(genericOutput, allocator);

    AvatarConstant humanoid;
    humanoid.m_AvatarSkeleton.Set(skeleton);
    humanoid.m_Human.Set(human);
    AvatarOutput* output = NewAvatarOutput(humanoid, allocator);
    // Each of the three human poses is sized by the human skeleton, not the avatar's, and must
    // start as identity transforms rather than raw memory.
    for (SkeletonPose* pose : {output->m_HumanLocalPose.Get(), output->m_SecondHumanPose.Get(), output->m_ThirdHumanPose.Get()})
    {
        ASSERT_NE(pose, nullptr);
        ASSERT_EQ(pose->m_Count, 4u);
        for (uint32_t i = 0; i < 4; ++i)
        {
            // Identity rotation has w = 1 and identity scale is 1 in all four components;
            // zero-filled memory would fail both checks.
            ExpectNear4(pose->m_X[i].q, 0, 0, 0, 1, 0);
            ExpectNear4(pose->m_X[i].s, 1, 1, 1, 1, 0);
        }
    }
    FreeAvatarOutput(output, allocator);
    AvatarWorkspace* humanWorkspace = NewAvatarWorkspace(humanoid, true, false, allocator);
    EXPECT_NE(humanWorkspace->m_AvatarLocalPose.Get(), nullptr);
    EXPECT_NE(humanWorkspace->m_RootMotion.Get(), nullptr);
    EXPECT_NE(humanWorkspace->m_HumanPoseA.Get(), nullptr);
    EXPECT_NE(humanWorkspace->m_HumanPoseB.Get(), nullptr);
    FreeAvatarWorkspace(humanWorkspace, allocator);
    // Both free functions have to accept null, so callers can release a piece that was never
    // created.
    FreeAvatarWorkspace(nullptr, allocator);
    FreeAvatarOutput(nullptr, allocator);

    AvatarInput* input = NewAvatarInput(generic, allocator);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    FreeAvatarInput(input, allocator);
}

TEST(KinevoAvatarRecords, TheMemoryImageHasTheRecordLayout)
{
    KinevoAllocator allocator;
    // The constant is a temporary that ends with this statement, so the memory record is used
    // afterwards without it.
    AvatarMemory* avatarMemory = NewAvatarMemory(AvatarConstant(), allocator);
    avatarMemory->m_AvatarX.t = {1, 2, 3, 0};
    RelativeBlobWriter::Buffer image;
    RelativeBlobWriter writer(0, image, -2);
    writer.Transfer(*avatarMemory, "data");
    // The size and the offsets below pin the serialized layout. Adding, removing or reordering
    // fields in the record moves them, and this test then has to change along with the format.
    ASSERT_EQ(image.size(), 176u);
    float weight = 0;
    // Copied out with memcpy because the image is a byte buffer, and reading a float through a
    // cast pointer would break aliasing rules.
    std::memcpy(&weight, image.data() + 160, 4);
    EXPECT_EQ(weight, 0.5f);
    EXPECT_EQ(image[164], 1) << "first evaluation";
    EXPECT_EQ(image[165], 0);
    float y = 0, qw = 0;
    // The transform sits at the start of the image with 16 bytes per vector: t.y is at 4, and q
    // begins at 16, so its w is at 16 + 3 × 4 = 28.
    std::memcpy(&y, image.data() + 4, 4);
    std::memcpy(&qw, image.data() + 28, 4);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(qw, 1.0f);
    FreeAvatarMemory(avatarMemory, allocator);
}

TEST(KinevoAvatarRecords, ResultsCopyWhatBothHold)
{
    KinevoAllocator allocator;
    // The value counts differ so that each direction of the copy meets a size mismatch: three into
    // two first, then two into three.
    ValueArrayConstant* three = CreateValueArrayConstant(kFloatType, 3, allocator);
    ValueArrayConstant* two = CreateValueArrayConstant(kFloatType, 2, allocator);
    PlayableEvaluationOutput* source = NewPlayableEvaluationOutput(*three, true, false, false, allocator);
    PlayableEvaluationOutput* destination = NewPlayableEvaluationOutput(*two, true, false, false, allocator);
    EXPECT_EQ(source->m_HumanPose.Get(), nullptr);
    for (uint32_t i = 0; i < 3; ++i)
    {
        source->m_Values->m_FloatValues[i] = float(i + 1);
        source->m_ValueMask->m_FloatValues[i] = true;
    }
    source->m_RootMotion->m_Velocity = {4, 0, 0, 0};
    // Values 1 and 2 go across and the third has no slot in the destination, so the copy must be
    // bounded by the smaller count or it would write past the end.
    CopyPlayableEvaluationOutput(*source, *destination, true, false, HumanPoseMask());
    EXPECT_EQ(destination->m_Values->m_FloatValues[0], 1.0f);
    EXPECT_EQ(destination->m_Values->m_FloatValues[1], 2.0f);
    EXPECT_TRUE(destination->m_ValueMask->m_FloatValues[1]);
    EXPECT_EQ(destination->m_RootMotion->m_Velocity.x, 4.0f);
    // The other way round reads only what the smaller one holds.
    CopyPlayableEvaluationOutput(*destination, *source, true, false, HumanPoseMask());
    // Slot 2 exists only in the larger output, so the copy back leaves its 3 in place.
    EXPECT_EQ(source->m_Values->m_FloatValues[2], 3.0f);
    FreePlayableEvaluationOutput(source, allocator);
    FreePlayableEvaluationOutput(destination, allocator);
    DestroyValueArrayConstant(three, allocator);
    DestroyValueArrayConstant(two, allocator);
}

TEST(KinevoClipValues, UnboundValuesTakeTheDefaultsAndTheCallersMask)
{
    KinevoAllocator allocator;
    ValueArrayConstant* constant = MixedConstant(2, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    // Values other than the usual starting ones, so finding them in the output shows they were
    // copied from the defaults.
    defaults->m_FloatValues[1] = 7;
    defaults->m_PositionValues[0] = {1, 2, 3, 0};
    ValueArray* output = CreateValueArray(*constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    ClipValueBinding none; // no index arrays at all: every value unbound
    // Both passes share the output and mask. The second has to turn every mask entry from false to
    // true, so a mask left unwritten would be caught.
    for (bool unbound : {false, true})
    {
        // Null samples with a count of 0 are fine here because no curve index is bound and nothing
        // is read from them. The last argument is what unbound values get in the mask.
        ValuesFromClip(*defaults, nullptr, 0, none, 8, *output, *mask, unbound);
        EXPECT_EQ(output->m_FloatValues[1], 7.0f);
        ExpectNear4(output->m_PositionValues[0], 1, 2, 3, 0, 0);
        ExpectNear4(output->m_QuaternionValues[1], 0, 0, 0, 1, 0);
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(mask->m_FloatValues[i], unbound);
            EXPECT_EQ(mask->m_IntValues[i], unbound);
            EXPECT_EQ(mask->m_PositionValues[i], unbound);
            EXPECT_EQ(mask->m_QuaternionValues[i], unbound);
            EXPECT_EQ(mask->m_ScaleValues[i], unbound);
        }
    }
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(KinevoClipValues, BoundValuesComeFromTheirSamples)
{
    ChainedAllocator blobs;
    ValueArrayConstant* constant = MixedConstant(2, blobs);
    ValueArray* defaults = CreateValueArray(*constant, blobs);
    // A marker that appears nowhere in the table, so reading it back proves the default was used.
    defaults->m_IntValues[1] = 99;
    ValueArray* output = CreateValueArray(*constant, blobs);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, blobs);

    ClipValueBinding b;
    // Two values of each kind: the first is bound to a valid sample, the second is unbound or out
    // of range.
    b.m_PositionCount = b.m_QuaternionCount = b.m_ScaleCount = b.m_FloatCount = b.m_IntCount = 2;
    Indices(b.m_PositionIndex, {0, -1}, blobs);
    Indices(b.m_QuaternionIndex, {3, -1}, blobs);
    // No Euler curves, so the first rotation is read from the four quaternion samples starting at
    // 3.
    Indices(b.m_EulerIndex, {-1, -1}, blobs);
    Indices(b.m_ScaleIndex, {7, 12}, blobs); // the second runs past the samples
    Indices(b.m_FloatIndex, {10, -1}, blobs);
    Indices(b.m_IntIndex, {11, 10}, blobs);  // 2.9 picks entry 2; 9.5 lies past the table
    // Entries are 8 bytes apart, matching the stride of 8 passed to ValuesFromClip: the value
    // comes first and the second int of each pair is left at zero.
    const int32_t table[6] = {10, 0, 11, 0, 12, 0};
    uint8_t* bytes = static_cast<uint8_t*>(blobs.Allocate(sizeof(table), 4));
    std::memcpy(bytes, table, sizeof(table));
    b.m_IntTable.Set(bytes);
    // The size is in bytes, 24 here, not a count of entries.
    b.m_IntTableSize = sizeof(table);

    // Laid out as position 0–2, quaternion 3–6, scale 7–9, then 10 and 11. Sample 11 is 2.9, which
    // truncates to entry 2, byte 16, value 12. Sample 10 serves both as the float value and as an
    // int selector; entry 9 would start at byte 72, beyond the 24 available.
    const float samples[12] = {1, 2, 3, 0, 0, 0.6f, 0.8f, 2, 3, 4, 9.5f, 2.9f};
    ValuesFromClip(*defaults, samples, 12, b, 8, *output, *mask, false);
    ExpectNear4(output->m_PositionValues[0], 1, 2, 3, 0, 0);
    ExpectNear4(output->m_QuaternionValues[0], 0, 0, 0.6f, 0.8f, 0);
    // Only three samples feed a scale, and w is filled with 1; a position's w is filled with 0.
    ExpectNear4(output->m_ScaleValues[0], 2, 3, 4, 1, 0);
    EXPECT_EQ(output->m_FloatValues[0], 9.5f);
    EXPECT_EQ(output->m_IntValues[0], 12) << "the value at byte offset 2 × 8";
    EXPECT_EQ(output->m_IntValues[1], 99) << "outside the table the default stays";
    EXPECT_FALSE(mask->m_IntValues[1]);
    EXPECT_FALSE(mask->m_ScaleValues[1]) << "a curve index past the samples is unbound";
    for (bool* bound : {&mask->m_PositionValues[0], &mask->m_QuaternionValues[0], &mask->m_ScaleValues[0],
                        &mask->m_FloatValues[0], &mask->m_IntValues[0]})
        EXPECT_TRUE(*bound);
}

TEST(KinevoClipValues, EulerRotationsMatchTheTransformConvention)
{
    // Single axes first, to isolate each one, then mixed angles, and finally values near or beyond
    // a full turn.
    const float angles[][3] = {{30, 0, 0}, {0, -45, 0}, {0, 0, 120}, {10, 20, 30}, {-170, 85, 45}, {359, -720, 12.5f}};
    for (uint32_t order = 0; order < 6; ++order)
        for (const auto& a : angles)
        {
            // The reference function takes radians, hence the conversion, while
            // EulerDegreesToQuaternion takes the angles as they are.
            const Quaternionf expected = EulerToQuaternion(
                Vector3f(a[0], a[1], a[2]) * (float(M_PI) / 180.0f), RotationOrder(order));
            float4 q = EulerDegreesToQuaternion(a[0], a[1], a[2], order);
            // One rotation, either sign.
            const float sign = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w < 0 ? -1.0f : 1.0f;
            SCOPED_TRACE(testing::Message() << "order " << order << " angles " << a[0] << " " << a[1] << " " << a[2]);
            // The core's polynomial sine is good to about 1e-4.
            ExpectNear4(q, sign * expected.x, sign * expected.y, sign * expected.z, sign * expected.w, 2e-4f);
        }
    // Orders run from 0 to 5, so 6 is out of range and has to yield the identity rather than index
    // past the sign table.
    ExpectNear4(EulerDegreesToQuaternion(10, 20, 30, 6), 0, 0, 0, 1, 0);
    EXPECT_EQ(RotationOrderSignTable[2].a.y, -1.0f);
    EXPECT_EQ(RotationOrderSignTable[5].b.w, -1.0f);
}

TEST(KinevoClipValues, StartStopAndReferenceValues)
{
    ChainedAllocator blobs;
    ValueArrayConstant* constant = MixedConstant(1, blobs);
    ValueArray* start = CreateValueArray(*constant, blobs);
    ValueArray* stop = CreateValueArray(*constant, blobs);
    ValueArray* reference = CreateValueArray(*constant, blobs);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, blobs);
    // ClipStartStopValues writes only values whose mask is set, so all of them are switched on
    // first.
    SetValueArrayMask(*mask, true);

    // Curves: position 0–2, scale 3–5, float 6, then the Euler rotation's three angles last.
    ClipMuscleConstant* clip = CreateDefaultClipMuscleConstant(blobs);
    // One start and stop pair per curve: 3 for position, 3 for scale, 1 for the float and 3 for
    // the angles make 10. Indices in the binding refer to places in this list.
    Array(clip->m_ValueArrayDelta, clip->m_ValueArrayDeltaCount,
          {ValueDelta{1, 4}, ValueDelta{2, 5}, ValueDelta{3, 6}, ValueDelta{2, 1}, ValueDelta{2, 1}, ValueDelta{2, 1},
           ValueDelta{0.5f, 0.25f}, ValueDelta{90, 0}, ValueDelta{0, 0}, ValueDelta{0, 180}},
          blobs);
    ClipValueBinding b;
    b.m_PositionCount = b.m_QuaternionCount = b.m_ScaleCount = b.m_FloatCount = 1;
    Indices(b.m_PositionIndex, {0}, blobs);
    // The quaternion index of -1 sends this rotation to its Euler curves, which start at 7.
    Indices(b.m_QuaternionIndex, {-1}, blobs);
    Indices(b.m_EulerIndex, {7}, blobs);
    uint32_t orders = 0;
    Array(b.m_RotationOrder, orders, {uint16_t(kOrderZXY)}, blobs);
    Indices(b.m_ScaleIndex, {3}, blobs);
    Indices(b.m_FloatIndex, {6}, blobs);

    ClipStartStopValues(*clip, b, *mask, *start, *stop, *reference);
    ExpectNear4(start->m_PositionValues[0], 1, 2, 3, 0, 0);
    ExpectNear4(stop->m_PositionValues[0], 4, 5, 6, 0, 0);
    ExpectNear4(reference->m_PositionValues[0], 1, 2, 3, 0, 0); // no reference pose: the start
    ExpectNear4(stop->m_ScaleValues[0], 1, 1, 1, 1, 0);
    EXPECT_EQ(stop->m_FloatValues[0], 0.25f);
    // A turn of 90° about x has sin 45° and cos 45° as its x and w, both √0.5. The stop turn of
    // 180° about z gives (0, 0, 1, 0). Each has a single non-zero angle, so the rotation order
    // does not affect these results.
    const float h = std::sqrt(0.5f);
    ExpectNear4(start->m_QuaternionValues[0], h, 0, 0, h, 2e-4f);
    ExpectNear4(stop->m_QuaternionValues[0], 0, 0, 1, 0, 2e-4f);

    // With a reference pose; a masked-out value keeps what it held.
    Array(clip->m_ValueArrayReferencePose, clip->m_ValueArrayReferencePoseCount,
          {7.f, 8.f, 9.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f, 0.f}, blobs);
    mask->m_FloatValues[0] = false;
    // A value the clip cannot produce, since its float stops at 0.25; if the mask were ignored,
    // this would be overwritten.
    stop->m_FloatValues[0] = -1;
    ClipStartStopValues(*clip, b, *mask, *start, *stop, *reference);
    ExpectNear4(reference->m_PositionValues[0], 7, 8, 9, 0, 0);
    ExpectNear4(reference->m_QuaternionValues[0], 0, 0, 0, 1, 2e-4f);
    EXPECT_EQ(stop->m_FloatValues[0], -1.0f);
}

TEST(KinevoClipValues, PoseChainsMoveThroughTheValues)
{
    ChainedAllocator blobs;
    Skeleton* skeleton = AllocateSkeleton(3, 0, blobs);
    // Nodes form a single chain, 2 to 1 to 0, which the pose functions climb through the parent
    // ids.
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    SkeletonPose* defaults = AllocateSkeletonPose(*skeleton, blobs);
    for (uint32_t i = 0; i < 3; ++i)
        defaults->m_X[i].t = {float(10 * i), 0, 0, 0};
    ValueArrayConstant* constant = CreateValueArrayConstant(kPositionType, 3, blobs);
    ValueArray* values = CreateValueArray(*constant, blobs);
    for (uint32_t i = 0; i < 3; ++i)
        values->m_PositionValues[i] = {float(i + 1), 0, 0, 0};
    // Only the first index of each triple is used, for the position. Node 2 has no value at all,
    // so it must fall back to the default pose when reading and be skipped when writing.
    const TransformValueIndex indices[3] = {{0, -1, -1}, {1, -1, -1}, {-1, -1, -1}};
    const int32_t map[3] = {0, 1, 2};

    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, blobs);
    PoseChainFromValues(*skeleton, *defaults, *values, indices, map, *pose, 2, 2);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(pose->m_X[i].t.x, 0.0f) << "stop = node leaves the pose as it was";
    // The climb starts at node 2 and ends before node 0. Node 2 takes its default of 20, node 1
    // takes value 1, which is 2, and node 0 keeps its 0.
    PoseChainFromValues(*skeleton, *defaults, *values, indices, map, *pose, 2, 0);
    EXPECT_EQ(pose->m_X[0].t.x, 0.0f) << "the stop node is not written";
    EXPECT_EQ(pose->m_X[1].t.x, 2.0f);
    EXPECT_EQ(pose->m_X[2].t.x, 20.0f) << "no value: the default pose";

    pose->m_X[0].t.x = -1;
    pose->m_X[1].t.x = -2;
    // No node has index -1, so this climb does not stop early and includes the root, unlike the
    // call above with stop 0.
    ValuesFromPoseChain(*skeleton, *pose, indices, map, *values, 2, -1);
    EXPECT_EQ(values->m_PositionValues[0].x, -1.0f);
    EXPECT_EQ(values->m_PositionValues[1].x, -2.0f);
    // Node 2 is on the chain but has no position index, so value 2 keeps its 3 instead of
    // receiving the pose's 20.
    EXPECT_EQ(values->m_PositionValues[2].x, 3.0f);
    pose->m_X[1].t.x = -5;
    // Takes neither a map nor a start and stop node: it goes by the skeleton's nodes and their
    // indices directly.
    ValuesFromPose(*skeleton, *pose, indices, *values);
    EXPECT_EQ(values->m_PositionValues[1].x, -5.0f);
}
} // namespace kinevo
