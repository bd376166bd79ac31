/*
 * Checks how a mesh's vertices and indices reach the graphics device and which buffers a draw then
 * gets. GetMeshBuffers uploads what is dirty before it fills its result, so the tests change a
 * mesh, ask for its buffers and compare what the recording device logged. The meshes of a test
 * share that device, so the log is cleared or a counter noted before the step being measured.
 * Further tests cover buffers shared with a held rendering record, the four-stream limit, skin
 * buffers, dropped CPU copies and vertex formats the hardware can't read.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
const Vector3f kSixPositions[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};

class MeshUploadTest : public MeshTest
{
protected:
    // Asking for the buffers also runs the upload, so this is called for its effect on m_Device as
    // well. The null mesh means that no extra streams are added.
    MeshBuffers Buffers(Mesh& mesh, uint32_t channels = kShaderChannelVertexMask)
    {
        MeshBuffers buffers;
        EXPECT_TRUE(mesh.GetMeshBuffers(buffers, channels, static_cast<Mesh*>(nullptr), false));
        return buffers;
    }
    std::vector<uint16_t> UploadedIndices(Mesh& mesh) { return m_Device.Indices(Buffers(mesh).indexBuffer); }
};
} // namespace

TEST_F(MeshUploadTest, UsageHintAndSourceFlagsFollowTheStateAndTheConversion)
{
    struct Case
    {
        uint8_t extraBits;
        MeshTopology topology;
        GfxBufferMode usage;
        int hint;
        // Triangles go to the device straight from the mesh's own index array, which outlives the
        // call. Quads and strips are first joined with their triangle lists in temporary storage,
        // so the device must not rely on the source afterwards.
        bool indicesStayValid;
    } cases[] = {
        {0, kMeshTopologyTriangles, kGfxBufferModeImmutable, 0, true},
        {Mesh::kDynamic, kMeshTopologyTriangles, kGfxBufferModeDynamic, 0, true},
        {Mesh::kDynamic | Mesh::kUpdateHint, kMeshTopologyQuads, kGfxBufferModeDynamic, 1, false},
        {Mesh::kUpdateHint, kMeshTopologyTriangleStrip, kGfxBufferModeImmutable, 1, false},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = Make();
        mesh.SetName("named");
        mesh.SetVertices(kSixPositions, 6);
        const uint16_t indices[12] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
        ASSERT_TRUE(mesh.SetIndices(indices, 12, 0, c.topology, true));
        // Added to the bits the setters left, which plain assignment would wipe out.
        mesh.SetStateBits(mesh.GetStateBits() | c.extraBits);
        m_Device.updates.clear();
        const int releases = m_Device.sharedDataReleases;
        const MeshBuffers buffers = Buffers(mesh);
        // The checks below rely on the order: vertex data first, indices second.
        ASSERT_EQ(m_Device.updates.size(), 2u);
        const auto& vertices = m_Device.updates[0];
        const auto& index = m_Device.updates[1];
        EXPECT_EQ(vertices.buffer, buffers.streams[0].buffer);
        EXPECT_EQ(vertices.size, 6u * 12u);
        EXPECT_TRUE(vertices.sourceStaysValid);
        EXPECT_EQ(index.buffer, buffers.indexBuffer);
        for (const auto& update : m_Device.updates)
        {
            EXPECT_EQ(update.usage, c.usage);
            EXPECT_EQ(update.hint, c.hint);
        }
        EXPECT_EQ(index.sourceStaysValid, c.indicesStayValid);
        EXPECT_EQ(m_Device.sharedDataReleases, releases + 1) << "the upload's reference goes back through the device";
        EXPECT_EQ(mesh.GetStateBits() & 3, 0);
        EXPECT_EQ(m_Device.GetBufferName(buffers.indexBuffer), std::string("named"));
        EXPECT_EQ(m_Device.GetBufferName(buffers.streams[0].buffer), std::string("named"));
    }
}

TEST_F(MeshUploadTest, StripsAndQuadsAppendTriangleLists)
{
    // Counting from zero, an odd triangle of a strip swaps its first two indices to keep the
    // winding: 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3). In the second case (0, 0, 1) has no area
    // and is left out but still counts, so the next one is odd and becomes (1, 0, 2). Six quad
    // indices hold one full quad; the last two add no triangle.
    struct Case
    {
        MeshTopology topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> appended;
    } cases[] = {
        {kMeshTopologyTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {kMeshTopologyTriangleStrip, {0, 0, 1, 2}, {1, 0, 2}},
        {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = Make();
        mesh.SetVertices(kSixPositions, 6);
        ASSERT_TRUE(mesh.SetIndices(c.indices.data(), uint32_t(c.indices.size()), 0, c.topology, true));
        std::vector<uint16_t> expected = c.indices;
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(UploadedIndices(mesh), expected);

        // Quads draw as the triangles unless a tessellation stage runs, strips only then.
        const bool strip = c.topology == kMeshTopologyTriangleStrip;
        for (bool stage : {false, true})
        {
            const DrawBuffersRange range = mesh.GetSubMeshForDrawing(0, stage);
            // True for a strip with a stage and for quads without one, the two pairings that take
            // the appended triangles. That list begins after the original indices: at byte 12 for
            // the six quad indices of two bytes each.
            if (stage == strip)
            {
                EXPECT_EQ(range.topology, kPrimitiveTriangles);
                EXPECT_EQ(range.firstIndexByte, uint32_t(c.indices.size() * 2));
                EXPECT_EQ(range.indexCount, uint32_t(c.appended.size()));
            }
            else
            {
                EXPECT_EQ(range.topology, GfxPrimitiveType(c.topology));
                EXPECT_EQ(range.indexCount, uint32_t(c.indices.size()));
            }
        }
    }
}

TEST_F(MeshUploadTest, WithoutIndicesThereIsNoIndexBufferButTheStreamsDraw)
{
    Mesh& mesh = Make();
    mesh.SetVertices(kSixPositions, 6);
    const MeshBuffers buffers = Buffers(mesh);
    EXPECT_EQ(buffers.indexBuffer, nullptr);
    ASSERT_EQ(buffers.streamCount, 1u);
    EXPECT_EQ(buffers.streams[0].stride, 12u);
    EXPECT_NE(buffers.vertexDeclaration, nullptr);

    // No vertices: nothing, and the result is cleared.
    Mesh& empty = Make();
    // Starts as a copy of a filled result, so leftovers from it would show up.
    MeshBuffers cleared = buffers;
    EXPECT_FALSE(empty.GetMeshBuffers(cleared, kShaderChannelVertexMask, static_cast<Mesh*>(nullptr), false));
    EXPECT_EQ(cleared.streamCount, 0u);
    EXPECT_EQ(cleared.vertexDeclaration, nullptr);
}

TEST_F(MeshUploadTest, OnlyDirtyPartsAreUploadedAndUnchangedStreamsKeepTheirBuffers)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh.SetUV(0, uv, 4);
    const BoneInfluence weights[4] = {};
    mesh.SetBoneWeights(weights, 4); // two streams
    const MeshBuffers first = Buffers(mesh);
    ASSERT_EQ(first.streamCount, 2u);
    m_Device.updates.clear();
    EXPECT_EQ(Buffers(mesh).indexBuffer, first.indexBuffer);
    EXPECT_TRUE(m_Device.updates.empty()) << "nothing dirty, nothing uploaded";

    const uint32_t indices[3] = {2, 1, 0};
    ASSERT_TRUE(mesh.SetTriangles(indices, 3, 0));
    const MeshBuffers second = Buffers(mesh);
    // Only the index buffer is written again, and it is the same buffer object although the count
    // fell from six to three.
    ASSERT_EQ(m_Device.updates.size(), 1u);
    EXPECT_EQ(m_Device.updates[0].buffer, first.indexBuffer);
    EXPECT_EQ(second.streams[0].buffer, first.streams[0].buffer);
    EXPECT_EQ(second.streams[1].buffer, first.streams[1].buffer);

    // Dropping the channel of the second stream releases its buffer.
    const int deleted = m_Device.deleted;
    mesh.SetBoneWeights(nullptr, 0);
    mesh.RemoveChannel(kShaderChannelTexCoord0);
    mesh.SetChannelsDirty(kShaderChannelTexCoord0Mask, false);
    EXPECT_EQ(mesh.GetVertexData().GetStream(1).channelMask, 0u);
    EXPECT_EQ(Buffers(mesh).streamCount, 1u);
    EXPECT_GE(m_Device.deleted, deleted + 1);
}

TEST_F(MeshUploadTest, AHeldRecordSharesTheBuffersAndNeverSeesAFreedOne)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    const MeshBuffers before = Buffers(mesh);
    // The test now owns a reference to the record and gives it back with Release at the end. While
    // it is held, an upload moves the mesh to a new record, but both point to the same vertex
    // buffer.
    SharedMeshRenderingData* held = mesh.AcquireSharedMeshRenderingData();

    const Vector3f moved[4] = {};
    mesh.SetVertices(moved, 4);
    const MeshBuffers after = Buffers(mesh);
    EXPECT_NE(&mesh.GetRenderingData(), held) << "the upload made a record of its own";
    EXPECT_EQ(after.streams[0].buffer, before.streams[0].buffer);
    EXPECT_EQ(held->GetStream(0).buffer, before.streams[0].buffer);

    // Clearing the indices deletes the index buffer once, and the held record sees it gone.
    const int deleted = m_Device.deleted;
    // Both records point to the index buffer, so deleting it has to clear the pointer in the held
    // one too; otherwise that record would refer to a freed buffer.
    ASSERT_TRUE(mesh.SetTriangles(nullptr, 0, 0));
    Buffers(mesh);
    EXPECT_EQ(held->GetIndexBuffer(), nullptr);
    EXPECT_EQ(m_Device.deleted, deleted + 1);

    // The mesh goes first: the buffers go with it, once, and the held record is left empty.
    Forget(&mesh);
    DeleteObject(&mesh);
    EXPECT_EQ(held->GetStream(0).buffer, nullptr);
    // Noted after the mesh is gone: the last release must not delete a buffer a second time.
    const int afterDestroy = m_Device.deleted;
    held->Release(kMemVertexData);
    EXPECT_EQ(m_Device.deleted, afterDestroy);
}

TEST_F(MeshUploadTest, MoreThanFourStreamsStopAtFourWithOneError)
{
    // Lets a default stream supply wanted channels that the meshes lack. The mesh brings two
    // streams and extra two more, which makes four; a default stream would be the fifth and is
    // left out with one message, while the call still succeeds.
    GetGraphicsCaps().defaultChannelMask = int32_t(kShaderChannelNormalMask | kShaderChannelColorMask);
    Mesh& mesh = Make();
    MakeQuad(mesh);
    const Vector2f uv[4] = {};
    mesh.SetUV(0, uv, 4);
    const BoneInfluence weights[4] = {};
    mesh.SetBoneWeights(weights, 4);
    Mesh& extra = Make();
    extra.SetVertices(kSixPositions, 4);
    extra.SetUV(1, uv, 4);
    extra.SetBoneWeights(weights, 4);

    ConsoleCapture console;
    MeshBuffers buffers;
    const uint32_t wanted = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask;
    EXPECT_TRUE(mesh.GetMeshBuffers(buffers, wanted, &extra, false));
    EXPECT_EQ(buffers.streamCount, 4u);
    // The extra mesh's streams follow the mesh's own two, so its stream 0 sits in slot 2.
    EXPECT_EQ(buffers.streams[2].buffer, extra.GetRenderingData().GetStream(0).buffer);
    EXPECT_EQ(console.Count("more than four vertex streams"), 1u) << console.GetText();

    // Within four: the extra mesh's streams follow, then a default stream.
    Mesh& plain = Make();
    MakeQuad(plain);
    EXPECT_TRUE(plain.GetMeshBuffers(buffers, kShaderChannelVertexMask | kShaderChannelNormalMask, &extra, false));
    EXPECT_EQ(buffers.streamCount, 4u);
    // Still the message of the first call: 1 + 2 + 1 = 4 streams fit, and nothing new is reported.
    EXPECT_EQ(console.Count("more than four vertex streams"), 1u);
}

TEST_F(MeshUploadTest, SkinBuffersHoldEachQualitysWeights)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    EXPECT_EQ(mesh.GetSkinBuffer(4), nullptr) << "no bone weights";
    const BoneInfluence weights[4] = {};
    mesh.SetBoneWeights(weights, 4);
    // Bytes per vertex for each quality; with four vertices the buffers hold 128, 64 and 16 bytes.
    for (auto [quality, bytes] : {std::pair{4, 32u}, {2, 16u}, {1, 4u}})
    {
        GfxBuffer* buffer = mesh.GetSkinBuffer(quality);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetBufferSize(), bytes * 4);
        EXPECT_EQ(mesh.GetSkinBuffer(quality), buffer) << "made once";
    }
    EXPECT_EQ(mesh.GetSkinBuffer(3), nullptr);

    // Without indices there is nothing to skin.
    Mesh& loose = Make();
    loose.SetVertices(kSixPositions, 4);
    loose.SetBoneWeights(weights, 4);
    EXPECT_EQ(loose.GetSkinBuffer(4), nullptr);
}

TEST_F(MeshUploadTest, AfterLoadANonReadableMeshDropsItsCPUCopiesAndStillDraws)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    mesh.SetIsReadable(false);
    mesh.AwakeAfterLoad(0);
    EXPECT_EQ(mesh.GetVertexData().GetDataPtr(), nullptr);
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_TRUE(mesh.GetSharedMeshData().indexBuffer.empty());
    // With the CPU arrays gone, these can only be buffers uploaded during AwakeAfterLoad, so the
    // upload has to come before the copies are dropped.
    const MeshBuffers buffers = Buffers(mesh);
    EXPECT_NE(buffers.indexBuffer, nullptr);
    EXPECT_EQ(buffers.streamCount, 1u);
    EXPECT_EQ(mesh.GetSubMeshForDrawing(0, false).indexCount, 6u);

    // Kept, readable or skinned meshes keep what they are told to.
    Mesh& kept = Make();
    MakeQuad(kept);
    kept.SetIsReadable(false);
    // Holds back the vertices only; the index array still goes.
    kept.SetKeepVertices(true);
    kept.AwakeAfterLoad(0);
    EXPECT_NE(kept.GetVertexData().GetDataPtr(), nullptr);
    EXPECT_TRUE(kept.GetSharedMeshData().indexBuffer.empty());
    Mesh& skinned = Make();
    MakeQuad(skinned);
    skinned.SetIsReadable(false);
    const BoneInfluence weights[4] = {};
    // Bone weights keep both arrays on the CPU even though the mesh is marked as not readable.
    skinned.SetBoneWeights(weights, 4);
    skinned.AwakeAfterLoad(0);
    EXPECT_NE(skinned.GetVertexData().GetDataPtr(), nullptr);
    EXPECT_FALSE(skinned.GetSharedMeshData().indexBuffer.empty());
}

TEST_F(MeshUploadTest, UnreadableChannelFormatsBecomeFloats)
{
    Mesh& mesh = Make();
    VertexChannelFormats formats;
    std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
    formats[kShaderChannelNormal] = ChannelFormatDimension{kChannelFormatByte, 4};
    formats[kShaderChannelTexCoord0] = ChannelFormatDimension{kChannelFormatFloat16, 2};
    const uint32_t channels = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelTexCoord0Mask;
    mesh.ResizeVertices(3, channels, channels, formats, mesh.GetStreamsLayout());
    // Halves are allowed and bytes are not, so the first pass converts the normals alone. Their
    // four bytes become three floats, while the coordinates stay halves until the second pass,
    // when those are refused too.
    GetGraphicsCaps().hasHalfVertexComponents = true;
    GetGraphicsCaps().hasByteVertexComponents = false;
    mesh.ConvertUnsupportedChannelFormats();
    // This reference is read again after the second conversion, so the conversion has to change
    // the same VertexData and not swap in another.
    const VertexData& data = mesh.GetVertexData();
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).format, kChannelFormatFloat);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).dimension, 3);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).format, kChannelFormatFloat16);
    GetGraphicsCaps().hasHalfVertexComponents = false;
    mesh.ConvertUnsupportedChannelFormats();
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).format, kChannelFormatFloat);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).dimension, 2);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).format, kChannelFormatFloat);
    // The capability record is global, so it is set up afresh for whatever runs next.
    InitializeGraphicsCaps();
}
