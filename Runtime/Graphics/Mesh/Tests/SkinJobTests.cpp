// The CPU skinning job: blend-shape frame interpolation, the paths without bones, and skinning
// through the packed and strided kernels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinJob.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Simd/SkinningKernels.h"

namespace
{
// The job comes from AllocateSkinJob as one block that also holds its matrices and weights, so it
// has to go back through FreeSkinJob and not through a plain delete.
struct JobDeleter
{
    void operator()(SkinJob* job) const { FreeSkinJob(job); }
};
using JobPtr = std::unique_ptr<SkinJob, JobDeleter>;

/// One channel over one vertex at the origin; frame k moves it along axis k by 1.
BlendShapeData OneVertexChannel(std::vector<float> fullWeights)
{
    BlendShapeData data;
    MeshBlendShapeChannel channel;
    channel.name = "smile";
    channel.nameHash = 77;
    channel.frameIndex = 0;
    channel.frameCount = int32_t(fullWeights.size());
    data.channels.push_back(channel);
    for (size_t k = 0; k < fullWeights.size(); ++k)
    {
        BlendShapeVertex delta;
        // Frames sit on separate axes, so a blended position shows directly how much of which
        // frame went in. A fourth frame would get a zero delta, which limits this helper to three
        // useful frames.
        delta.vertex = Vector3f(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f);
        delta.normal = delta.vertex;
        delta.index = 0;
        data.vertices.push_back(delta);
        MeshBlendShape shape;
        // Shape k owns the single delta at position k of the shared vertex array, so shapes and
        // deltas must be pushed in step.
        shape.firstVertex = uint32_t(k);
        shape.vertexCount = 1;
        shape.hasNormals = true;
        data.shapes.push_back(shape);
        data.fullWeights.push_back(fullWeights[k]);
    }
    return data;
}

Vector3f Blend(const BlendShapeData& data, float weight)
{
    // Position at the origin, then a normal along z: six floats, which gives the 24-byte stride
    // and the normal offset of 12 below. With a zero position the output is the blend delta
    // itself.
    float source[6] = {0, 0, 0, 0, 0, 1};
    float out[6] = {};
    JobPtr job(AllocateSkinJob(0, 1));
    job->source = reinterpret_cast<const uint8_t*>(source);
    job->destination = reinterpret_cast<uint8_t*>(out);
    job->sourceStride = job->destinationStride = 24;
    job->normalOffset = 12;
    job->vertexCount = 1;
    job->blendShapeCount = 1;
    job->blendShapeWeights[0] = weight;
    job->blendShapes = &data;
    DeformSkinnedMesh(*job);
    return Vector3f(out[0], out[1], out[2]);
}
} // namespace

TEST(SkinJob, BlendShapeFramesAreBracketedByTheirFullWeights)
{
    // With full weights 50 and 100, a weight of 75 lies (75 - 50) / (100 - 50) = 0.5 of the way,
    // so frame 0 and frame 1 get 0.5 each. Below the first frame the weight is measured from zero:
    // 25 / 50 = 0.5 of frame 0 alone.
    const BlendShapeData two = OneVertexChannel({50, 100});
    const BlendShapeData one = OneVertexChannel({100});
    struct Case
    {
        const BlendShapeData* data;
        float weight;
        Vector3f expected;
    };
    const Case cases[] = {
        {&two, 75, Vector3f(0.5f, 0.5f, 0)},   // between the frames: both at 0.5
        {&two, 25, Vector3f(0.5f, 0, 0)},      // below the first: the first alone
        {&two, 100, Vector3f(0, 1, 0)},        // on the last frame
        {&two, 150, Vector3f(0, 1, 0)},        // past the last frame: the last at 1, nothing past it read
        {&one, 150, Vector3f(1, 0, 0)},        // a single frame is clamped to 1
        {&one, 0.0001f, Vector3f(0, 0, 0)},    // at the threshold: nothing
        {&one, -20, Vector3f(0, 0, 0)},
    };
    // The weight 150 occurs for both channels, so a failure that prints 150 is told apart by its
    // axis: the two-frame channel expects y, the single frame expects x.
    for (const Case& c : cases)
    {
        const Vector3f got = Blend(*c.data, c.weight);
        EXPECT_NEAR(got.x, c.expected.x, 1e-6f) << c.weight;
        EXPECT_NEAR(got.y, c.expected.y, 1e-6f) << c.weight;
        EXPECT_NEAR(got.z, c.expected.z, 1e-6f) << c.weight;
    }
}

TEST(SkinJob, BlendShapesMoveNormalsOnlyWhenBothHaveThemAndSkipBadIndices)
{
    BlendShapeData data = OneVertexChannel({100});
    BlendShapeVertex stray;
    stray.vertex = Vector3f(9, 9, 9);
    stray.index = 5; // past the vertices
    data.vertices.push_back(stray);
    // Widening the shape to two deltas brings the stray one into its range. If its index 5 were
    // used, the write would land 5 * 24 = 120 bytes into a 24-byte output.
    data.shapes[0].vertexCount = 2;
    float source[6] = {0, 0, 0, 0, 0, 1};
    float out[6] = {};
    JobPtr job(AllocateSkinJob(0, 1));
    job->source = reinterpret_cast<const uint8_t*>(source);
    job->sourceStride = job->destinationStride = 24;
    job->normalOffset = 12;
    job->vertexCount = 1;
    job->blendShapeCount = 1;
    job->blendShapeWeights[0] = 100;
    job->blendShapes = &data;
    job->hasNormals = 1;
    // Calling the blend step directly passes the output as an argument, so the job needs no
    // destination here.
    ApplyBlendShapes(*job, reinterpret_cast<uint8_t*>(out));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], 1.0f) << "normal moved";
    job->hasNormals = 0;
    // The same output buffer is used again. Its normal x was 1 after the first call and must read
    // 0 now, so the call has to start from the source vertex and not add to what the buffer holds.
    ApplyBlendShapes(*job, reinterpret_cast<uint8_t*>(out));
    EXPECT_EQ(out[3], 0.0f) << "a job without normals leaves them";
}

TEST(SkinJob, WithoutBonesOrShapesAMatrixTransformsOnlyPositions)
{
    float source[2][6] = {{1, 2, 3, 0, 1, 0}, {-1, 0, 0, 1, 0, 0}};
    float out[2][6] = {};
    JobPtr job(AllocateSkinJob(0, 0));
    ASSERT_NE(job->skinMatrices, nullptr) << "both counts 0 make room for one matrix";
    Matrix4x4f m;
    // Scaling (1, 2, 3) by 2 gives (2, 4, 6); applying the translation too would give (12, 24,
    // 36). A scaled normal would read (0, 2, 0), so the expected (0, 1, 0) shows it was copied.
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf::Identity(), Vector3f(2, 2, 2));
    job->skinMatrices[0] = m;
    job->source = reinterpret_cast<const uint8_t*>(source);
    job->destination = reinterpret_cast<uint8_t*>(out);
    job->sourceStride = job->destinationStride = 24;
    job->vertexCount = 2;
    DeformSkinnedMesh(*job);
    const float expected[2][6] = {{2, 4, 6, 0, 1, 0}, {-2, 0, 0, 1, 0, 0}};
    // The comparison is on bytes, which works because the values are exact in float. A negative
    // zero would fail here even though it compares equal to zero.
    EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0) << "no translation, normals copied";
}

TEST(SkinJob, LayoutOfTheBlock)
{
    // The matrices start 192 bytes in, and 192 is a multiple of 64, so they share the block's
    // 64-byte alignment. Three matrices of 64 bytes put the weights at 192 + 192 = 384.
    JobPtr job(AllocateSkinJob(3, 5));
    const uint8_t* base = reinterpret_cast<const uint8_t*>(job.get());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(job->skinMatrices), base + 192);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(job->blendShapeWeights), base + 192 + 3 * 64);
    // With shapes but no bones there is no matrix slot, unlike the case where both counts are 0,
    // and the weights move up to offset 192.
    JobPtr shapesOnly(AllocateSkinJob(0, 2));
    EXPECT_EQ(shapesOnly->skinMatrices, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(shapesOnly->blendShapeWeights),
              reinterpret_cast<const uint8_t*>(shapesOnly.get()) + 192);
    FreeSkinJob(nullptr);
}

// Two bones, packed position-normal-tangent vertices and a strided layout with tangents but no
// normals: the job picks the kernels and writes through the mapped pointer when one is set.
TEST(SkinJob, SkinsThroughTheMappedPointerWithEitherKernelFamily)
{
    Matrix4x4f bones[2];
    bones[0].SetTranslation(Vector3f(1, 0, 0));
    // The quaternion is a quarter turn about z, which takes x to y and y to -x.
    bones[1].SetTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0.70710678f, 0.70710678f), Vector3f(1, 1, 1));
    // The first pair holds weights and the second bone indices: vertex 0 follows bone 0 entirely,
    // and vertex 1 follows bone 1 entirely.
    const BoneWeights2 weights[2] = {{{1, 0}, {0, 1}}, {{0, 1}, {0, 1}}};
    const float packed[2][10] = {{1, 0, 0, 0, 1, 0, 1, 0, 0, -1}, {1, 0, 0, 0, 1, 0, 1, 0, 0, 1}};
    float out[2][10] = {};
    float unused[2][10] = {};
    JobPtr job(AllocateSkinJob(2, 0));
    std::memcpy(job->skinMatrices, bones, sizeof(bones));
    job->skinQuality = 2;
    job->boneCount = 2;
    job->boneInfluences = weights;
    job->source = reinterpret_cast<const uint8_t*>(packed);
    job->destination = reinterpret_cast<uint8_t*>(unused);
    // Both pointers are set to different buffers, so the checks can tell which one received the
    // result.
    job->mapped.vertexData = out;
    job->sourceStride = job->destinationStride = 40;
    job->normalOffset = 12;
    job->tangentOffset = 24;
    job->hasNormals = job->hasTangents = 1;
    job->vertexCount = 2;
    SkinJob::RunJob(job.get());
    EXPECT_NEAR(out[0][0], 2.0f, 1e-6f); // translated
    EXPECT_NEAR(out[1][1], 1.0f, 1e-6f); // rotated 90 degrees
    EXPECT_NEAR(out[1][3], -1.0f, 1e-6f);
    // The fourth tangent component is a sign and not part of the direction, so it must come
    // through the bone transform unchanged.
    EXPECT_EQ(out[0][9], -1.0f);
    EXPECT_EQ(unused[0][0], 0.0f) << "the mapped pointer replaces the destination";

    // Tangents without normals: the strided kernels, tangent moved, the normal slot untouched.
    float strided[2][10];
    std::memset(strided, 0, sizeof(strided));
    // Stride and offsets stay as they were, so the normal's 12 bytes remain as a gap between
    // position and tangent. A kernel that wrote them would leave -1 in slot 3 of vertex 1.
    job->hasNormals = 0;
    job->mapped.vertexData = strided;
    SkinJob::RunJob(job.get());
    EXPECT_NEAR(strided[1][0], 0.0f, 1e-6f);
    EXPECT_NEAR(strided[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(strided[1][3], 0.0f);
    // The tangent starts at float 6, so slot 7 is its y: (1, 0, 0) turned by bone 1 becomes (0, 1,
    // 0).
    EXPECT_NEAR(strided[1][7], 1.0f, 1e-6f);
    EXPECT_EQ(strided[1][9], 1.0f);

    // Any other quality skins nothing.
    float none[2][10] = {};
    job->skinQuality = 3;
    job->mapped.vertexData = none;
    SkinJob::RunJob(job.get());
    // Vertex 1 would have y = 1 had it been skinned, as in the two runs above.
    EXPECT_EQ(none[1][1], 0.0f);
}

TEST(BlendShapeData, ChannelLookups)
{
    BlendShapeData data = OneVertexChannel({100});
    MeshBlendShapeChannel second;
    second.name = "blink";
    second.nameHash = 5;
    data.channels.push_back(second);
    // Two channels exist, so -1 and 2 are the nearest indices outside the valid range on either
    // side. Both give an empty string and not a null pointer, so callers can use the result as
    // text.
    EXPECT_STREQ(data.GetChannelName(-1), "");
    EXPECT_STREQ(data.GetChannelName(2), "");
    EXPECT_STREQ(data.GetChannelName(1), "blink");
    EXPECT_EQ(data.GetChannelIndex("blink"), 1);
    EXPECT_EQ(data.GetChannelIndex("Blink"), -1);
    // The lookup goes by the stored hash: 77 belongs to channel 0, and 6 matches neither 77 nor 5.
    // Name and hash lookups both report a miss as -1.
    EXPECT_EQ(data.GetChannelIndexFromHash(77), 0);
    EXPECT_EQ(data.GetChannelIndexFromHash(6), -1);
    data.Clear();
    EXPECT_TRUE(data.channels.empty() && data.shapes.empty() && data.vertices.empty() && data.fullWeights.empty());
}
