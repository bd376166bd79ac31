// A mesh reaches the screen on Mesa: a cube with one colour per face, built through the editing
// operations, uploaded through its buffers and drawn with the OpenGL ES device under a fixed
// view of a corner; the same cube as quads and as strips, and a quad from the device's
// dynamic VBO, all through the device's GLSL programs; fifty small cubes dynamically batched
// against the same cubes drawn one by one, and a geometry job's vertices drawn from the chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"

namespace
{
constexpr int kSize = 64;
// Column by column: element (row r, column c) is at c * 4 + r. BuildMVP fills it before a test
// draws.
float g_MVP[16];

// The device's own GLSL program: the position and colour attributes bind by name to the
// vertex input's slots, and the MVP is the built-in one the device fills from its matrices.
const char kProgramSource[] = "varying lowp vec4 v_Color;\n"
                              "#ifdef VERTEX\n"
                              "attribute vec4 _glesVertex;\n"
                              "attribute vec4 _glesColor;\n"
                              "uniform highp mat4 glstate_matrix_mvp;\n"
                              "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; v_Color = _glesColor; }\n"
                              "#endif\n"
                              "#ifdef FRAGMENT\n"
                              "void main() { gl_FragColor = v_Color; }\n"
                              "#endif\n";

// Vector arithmetic separate from the engine's, so that the expected pixels do not depend on the
// matrix code under test.
struct V3
{
    float x, y, z;
};
// The vector must not have length zero, which would divide by zero.
V3 Normalize(V3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// An orthographic view from (3, 3, 3) towards the origin, half-width 2, distances 1 to 10.
const V3 kEye = {3, 3, 3};
// These three are computed at start-up in the order they stand in, each from the ones above it, so
// they must not be reordered. kRight comes to about (0.71, 0, -0.71).
const V3 kForward = Normalize({-1, -1, -1});
const V3 kRight = Normalize(Cross(kForward, {0, 1, 0}));
// The cross product of two perpendicular unit vectors already has length 1, about (-0.41, 0.82,
// -0.41), so it needs no normalising.
const V3 kUp = Cross(kRight, kForward);

// Each row is a view axis scaled to clip space, with the eye's own projection taken off in the
// last column. The origin is 5.2 from the eye along kForward, so its depth becomes (5.2 - 1) / 9 =
// 0.47, while its x and y become 0.
void BuildMVP()
{
    const float s = 2.0f, n = 1.0f, f = 10.0f;
    const V3 rows[3] = {kRight, kUp, kForward};
    // Depth 0 to 1 lies inside the clip volume whether it ends at -1 or at 0.
    const float scale[3] = {1 / s, 1 / s, 1 / (f - n)};
    const float offset[3] = {0, 0, -n / (f - n)};
    for (int r = 0; r < 3; ++r)
    {
        g_MVP[0 * 4 + r] = rows[r].x * scale[r];
        g_MVP[1 * 4 + r] = rows[r].y * scale[r];
        g_MVP[2 * 4 + r] = rows[r].z * scale[r];
        g_MVP[3 * 4 + r] = -Dot(rows[r], kEye) * scale[r] + offset[r];
    }
    // The bottom row is 0, 0, 0, 1, which keeps w at 1 as an orthographic view needs.
    g_MVP[3] = g_MVP[7] = g_MVP[11] = 0;
    g_MVP[15] = 1;
}

// The pixel a point lands on.
void PixelOf(V3 p, int& x, int& y)
{
    // Repeats BuildMVP's x and y: dividing by the half-width 2 gives -1 to 1, which is then spread
    // over 0 to 64. The point (1, 0, 0) is 0.71 to the right and 0.41 below the centre, so it
    // lands on pixel (43, 25).
    const V3 d = {p.x - kEye.x, p.y - kEye.y, p.z - kEye.z};
    x = int((Dot(d, kRight) / 2 * 0.5f + 0.5f) * kSize);
    y = int((Dot(d, kUp) / 2 * 0.5f + 0.5f) * kSize);
}

// Faces -X, -Y, -Z, then +X, +Y, +Z (the visible three); four corners each, in order round the
// face. The mesh stores them the other way round, so the hidden faces are drawn last and only
// the depth test keeps them behind.
const V3 kFaceCorners[6][4] = {
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
};
// In the order of kFaceCorners. The six colours differ, so a hidden face that won over a visible
// one would show up in a pixel check.
const ColorRGBA32 kFaceColors[6] = {ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 255, 255, 255),
                                    ColorRGBA32(255, 0, 255, 255), ColorRGBA32(255, 0, 0, 255),
                                    ColorRGBA32(0, 255, 0, 255),   ColorRGBA32(0, 0, 255, 255)};
// The centres of +X, +Y and +Z; entry f belongs to face kFirstVisibleFace + f.
const V3 kFaceCentres[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr int kFirstVisibleFace = 3;

enum class CubeForm
{
    kTriangles,
    kQuads,
    kStrips,
};

// Starts a Mesa device for each test and cleans up the program and the meshes made during it. A
// test calls BeginDraw first, then draws, reads the pixels and ends the frame itself. The TEST_F
// cases share this fixture but must not call GetParam, which is valid only in a TEST_P body.
class MeshDrawMesaTest : public ::testing::TestWithParam<CubeForm>, protected MesaGLESDevice
{
protected:
    static void SetUpTestSuite()
    {
        // Class registration lasts for the whole process, so it is skipped when Mesh is already
        // known. The derivation table is built after the class is added so that it includes it.
        if (Object::GetClassRTTI(ClassID(Mesh)))
            return;
        RegisterClass_Mesh();
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice(kGfxLevelES3, kSize, kSize));
        BuildMVP();
    }
    // Also runs after a failed assertion, when program may still be null. The program and the
    // meshes go while the device still runs, and the device is stopped last.
    void TearDown() override
    {
        if (program)
            device->DestroyGpuProgram(program);
        for (Object* object : objects)
            DeleteObject(object);
        StopDevice();
    }

    // Sets up everything a draw needs apart from geometry: program, target, depth and raster
    // state, matrices and shaders. bindings is valid only after this call, and the tests pass it
    // to their draws.
    void BeginDraw()
    {
        program = device->CreateGpuProgram(5, kProgramSource, &holder);
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->IsSupported());
        bindings = holder.GetChannelBindings();
        ASSERT_GE(bindings.slots[0], 0);
        // A target of our own with a depth buffer, read back as an image.
        BeginFrameOnTarget(TextureID(4401));
        GfxDepthState depth;
        depth.depthFunc = kFuncLess;
        device->SetDepthState(device->CreateDepthState(depth));
        // The faces' corners run either way round: no culling, the depth test alone hides.
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        device->SetRasterState(device->CreateRasterState(raster));
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        // The whole MVP goes in as the projection, with identity view and world, so the product
        // the shader receives is g_MVP. A test can then place objects through the world matrix
        // alone.
        device->SetProjectionMatrix(Matrix4x4f(g_MVP));
        device->SetViewMatrix(Matrix4x4f());
        device->SetWorldMatrix(Matrix4x4f());
        GpuProgramStages stages;
        stages.programs[kShaderVertex] = program;
        // The parameters are passed by address into holder, which is a member of the fixture and
        // so outlives the draws.
        stages.params[kShaderVertex] = &holder.GetParams();
        device->SetShadersThreadable(stages, nullptr);
    }

    // Corners are not shared between faces, since each face has its own colour: 6 x 4 = 24
    // vertices. Strips get one sub-mesh for each face, while the other forms put the whole cube in
    // sub-mesh 0. The mesh is listed in objects, so TearDown deletes it.
    Mesh& MakeCube(CubeForm form)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        objects.push_back(mesh);
        Vector3f positions[24];
        ColorRGBA32 colors[24];
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < 4; ++k)
            {
                // f = 0 stores face 5, +Z, and f = 5 stores face 0, -X, which puts the three
                // visible faces first.
                const V3& c = kFaceCorners[5 - f][k];
                positions[f * 4 + k] = Vector3f(c.x, c.y, c.z);
                colors[f * 4 + k] = kFaceColors[5 - f];
            }
        mesh->SetVertices(positions, 24);
        mesh->SetColors(colors, 24);
        std::vector<uint16_t> indices;
        if (form == CubeForm::kStrips)
        {
            mesh->SetSubMeshCount(6, false);
            for (int f = 0; f < 6; ++f)
            {
                const uint16_t b = uint16_t(f * 4);
                // The corners run round the face, but a strip needs them in zigzag. The order 0,
                // 1, 3, 2 gives the triangles 0-1-3 and 1-3-2, which cover the square; 0, 1, 2, 3
                // would overlap and leave part of it open.
                const uint16_t strip[4] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
                EXPECT_TRUE(mesh->SetIndices(strip, 4, f, kMeshTopologyTriangleStrip, true));
            }
            return *mesh;
        }
        for (uint16_t f = 0; f < 6; ++f)
        {
            // For f = 1 the quad is 4, 5, 6, 7 and the two triangles are 4, 5, 6 and 4, 6, 7,
            // split along one diagonal. That makes 24 or 36 indices in all.
            const uint16_t b = uint16_t(f * 4);
            if (form == CubeForm::kQuads)
                indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)});
            else
                indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)});
        }
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0,
                                     form == CubeForm::kQuads ? kMeshTopologyQuads : kMeshTopologyTriangles, true));
        return *mesh;
    }

    GpuProgramCreationHolder holder;
    GpuProgram* program = nullptr;
    ShaderChannelBindings bindings;
    // Meshes made by MakeCube, deleted in TearDown.
    std::vector<Object*> objects;
};
} // namespace

TEST_P(MeshDrawMesaTest, TheCubeShowsItsThreeVisibleFacesOverTheClearColour)
{
    BeginDraw();
    Mesh& cube = MakeCube(GetParam());
    MeshBuffers buffers;
    ASSERT_TRUE(cube.GetMeshBuffers(buffers, bindings.sourceMask, static_cast<Mesh*>(nullptr), false));
    EXPECT_NE(buffers.indexBuffer, nullptr);
    // Position and colour share one interleaved stream.
    EXPECT_EQ(buffers.streamCount, 1u);
    // One sub-mesh for triangles and quads, six for strips.
    for (int s = 0; s < cube.GetSubMeshCount(); ++s)
        DrawMeshWithBindings(bindings, cube, s, nullptr);
    const std::vector<uint8_t> pixels = ReadPixels();
    for (int f = 0; f < 3; ++f)
    {
        int x, y;
        PixelOf(kFaceCentres[f], x, y);
        ExpectPixel(pixels, x, y, kFaceColors[kFirstVisibleFace + f], "face");
    }
    // The cube reaches about 0.71 of the half-width sideways and 0.82 upwards, so the target's
    // corners keep the clear colour.
    ExpectPixel(pixels, 1, 1, ColorRGBA32(0, 0, 0, 255), "clear colour");
    ExpectPixel(pixels, kSize - 2, kSize - 2, ColorRGBA32(0, 0, 0, 255), "clear colour");
    device->EndFrame();
}

INSTANTIATE_TEST_SUITE_P(Forms, MeshDrawMesaTest,
                         ::testing::Values(CubeForm::kTriangles, CubeForm::kQuads, CubeForm::kStrips));

TEST_F(MeshDrawMesaTest, AQuadsChunkOfTheDynamicVBODrawsWhereExpected)
{
    BeginDraw();
    DynamicVBO& vbo = device->GetDynamicVBO();
    ASSERT_EQ(static_cast<GenericDynamicVBO&>(vbo).GetMode(), GenericDynamicVBO::kModeSharedBuffers);
    // 16 bytes: the position at 0 and the colour at 12, the offsets that the layout below
    // declares.
    struct Vertex
    {
        Vector3f position;
        ColorRGBA32 color;
    };
    // A square on the +Z face's plane, in its lower-left quarter.
    const Vertex quad[4] = {{Vector3f(-1, -1, 1), ColorRGBA32(255, 128, 0, 255)},
                            {Vector3f(0, -1, 1), ColorRGBA32(255, 128, 0, 255)},
                            {Vector3f(0, 0, 1), ColorRGBA32(255, 128, 0, 255)},
                            {Vector3f(-1, 0, 1), ColorRGBA32(255, 128, 0, 255)}};
    DynamicVBOChunkHandle chunk;
    // Four vertices and no indices: the quad topology alone says how they connect.
    ASSERT_TRUE(vbo.GetChunk(sizeof(Vertex), 4, 0, kPrimitiveQuads, chunk));
    std::memcpy(chunk.vertexPointer, quad, sizeof(quad));
    // The vertices must be written before the release, and the chunk can be drawn only after it.
    // The counts passed are those really used.
    vbo.ReleaseChunk(chunk, 4, 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    vbo.DrawChunk(chunk, bindings, kShaderChannelVertexMask | kShaderChannelColorMask,
                  device->GetVertexDeclaration(layout), nullptr);
    const std::vector<uint8_t> pixels = ReadPixels();
    int x, y;
    PixelOf({-0.5f, -0.5f, 1}, x, y);
    ExpectPixel(pixels, x, y, ColorRGBA32(255, 128, 0, 255), "chunk");
    // On the same plane but beyond the square, which ends at 0 in x and y. A quad drawn too large
    // would colour this pixel.
    PixelOf({0.5f, 0.5f, 1}, x, y);
    ExpectPixel(pixels, x, y, ColorRGBA32(0, 0, 0, 255), "outside the chunk");
    device->EndFrame();
}

namespace
{
// The resolve callback gets no pointer from the test, so the adapter reaches it through this
// global. It must be set before the batching call.
MeshBatchSource* g_BatchMesh = nullptr;
bool ResolveBatchCube(BaseRenderer*, BatchMeshInfo& out)
{
    out.mesh = g_BatchMesh;
    return true;
}
} // namespace

// Draws the cubes singly, reads the image, clears, draws them as a batch and compares the two
// images byte for byte. The batching counters show that the first pass did not batch and that the
// second put all 50 into one.
TEST_F(MeshDrawMesaTest, FiftyBatchedCubesLookLikeTheSameCubesDrawnOneByOne)
{
    BeginDraw();
    Mesh& cube = MakeCube(CubeForm::kTriangles);
    MeshBatchSource adapter(cube);
    g_BatchMesh = &adapter;
    std::vector<BatchRendererEntry> entries(50);
    for (int i = 0; i < 50; ++i)
    {
        // Exact scales and offsets: the CPU and GPU transforms then agree to the bit.
        Matrix4x4f& m = entries[i].worldMatrix;
        // Ten columns by five rows, at three depths. Cube 23 sits at x = 3 x 0.375 - 1.75 =
        // -0.625, y = 2 x 0.5 - 1 = 0 and z = 2 x 0.25 = 0.5.
        m.m_Data[0] = m.m_Data[5] = m.m_Data[10] = 0.125f;
        m.m_Data[12] = float(i % 10) * 0.375f - 1.75f;
        m.m_Data[13] = float(i / 10) * 0.5f - 1.0f;
        m.m_Data[14] = float(i % 3) * 0.25f;
    }
    for (const BatchRendererEntry& e : entries)
    {
        device->SetWorldMatrix(e.worldMatrix);
        DrawMeshWithBindings(bindings, cube, 0, nullptr);
    }
    const std::vector<uint8_t> alone = ReadPixels();
    EXPECT_EQ(0, device->GetFrameStats().GetDynamicBatching().batches);

    // The second image starts from the same cleared colour and depth; otherwise the first cubes
    // would still be in it.
    device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    DynamicBatchMeshRenderers(entries.data(), 50, true, bindings, false, &ResolveBatchCube);
    const std::vector<uint8_t> batched = ReadPixels();
    EXPECT_EQ(1, device->GetFrameStats().GetDynamicBatching().batches);
    EXPECT_EQ(50, device->GetFrameStats().GetDynamicBatching().batchedDraws);
    int lit = 0, differing = 0;
    for (size_t i = 0; i < alone.size(); i += 4)
    {
        lit += alone[i] | alone[i + 1] | alone[i + 2] ? 1 : 0;
        differing += std::memcmp(&alone[i], &batched[i], 4) != 0;
    }
    // Two black images would also be equal, so enough pixels must be lit for the comparison to
    // mean something.
    EXPECT_GT(lit, 200);
    EXPECT_EQ(0, differing);
    // The adapter is local to this test, so the pointer must not outlive it.
    g_BatchMesh = nullptr;
    device->EndFrame();
}

namespace
{
// Shared between the test's thread and the worker. mainThread is set before scheduling and only
// read afterwards; the two flags are atomic because the test polls while the job runs.
struct QuadJob
{
    std::atomic<bool> onWorker{false};
    std::atomic<bool> ran{false};
    std::thread::id mainThread;
};

// Runs as the geometry job: it finds its QuadJob through the instruction and writes four vertices
// straight into the mapped chunk. Vertex has to match the instruction's stride of 16 bytes.
void WriteQuad(void* data)
{
    auto* instruction = static_cast<GeometryJobInstruction*>(data);
    auto* job = static_cast<QuadJob*>(instruction->jobData);
    struct Vertex
    {
        Vector3f position;
        ColorRGBA32 color;
    };
    auto* out = static_cast<Vertex*>(instruction->output->vertexData);
    if (!out)
        return;
    const Vector3f corners[4] = {Vector3f(-1, -1, 1), Vector3f(0, -1, 1), Vector3f(0, 0, 1), Vector3f(-1, 0, 1)};
    for (int i = 0; i < 4; ++i)
        out[i] = {corners[i], ColorRGBA32(0, 128, 255, 255)};
    // Stored before ran: the test waits for ran and then reads onWorker, so the opposite order
    // could show it a stale false.
    job->onWorker = std::this_thread::get_id() != job->mainThread;
    job->ran = true;
}
} // namespace

TEST_F(MeshDrawMesaTest, AGeometryJobWritesOnAWorkerAndItsChunkDraws)
{
    // A job system that already exists is used and left alone; only one created here is destroyed
    // at the end.
    const bool ownJobs = GetJobQueue() == nullptr;
    if (ownJobs)
        CreateJobSystem(2);
    BeginDraw();
    // output, job and instruction live on this stack and are used by the worker, so the function
    // must not leave before the job has finished.
    GeometryJobOutput output;
    QuadJob job;
    job.mainThread = std::this_thread::get_id();
    GeometryJobInstruction instruction;
    instruction.fence = device->CreateGeometryJobFence();
    instruction.output = &output;
    instruction.jobData = &job;
    instruction.vertexStride = 16;
    instruction.vertexCount = 4;
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicVBOGeometryJobs(&WriteQuad, &instruction, 1, kPrimitiveQuads, &chunk);
    // Completing would let this thread run the job itself: wait for a worker to take it first.
    while (!job.ran)
        std::this_thread::yield();
    // The chunk may be drawn only once its fence is complete.
    device->CompleteGeometryJob(instruction.fence);
    EXPECT_TRUE(job.onWorker);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    device->GetDynamicVBO().DrawChunk(chunk, bindings, kShaderChannelVertexMask | kShaderChannelColorMask,
                                      device->GetVertexDeclaration(layout), nullptr);
    const std::vector<uint8_t> pixels = ReadPixels();
    int x, y;
    // The middle of the square that WriteQuad fills, which runs from -1 to 0 in x and y.
    PixelOf({-0.5f, -0.5f, 1}, x, y);
    ExpectPixel(pixels, x, y, ColorRGBA32(0, 128, 255, 255), "job's quad");
    device->EndFrame();
    if (ownJobs)
        DestroyJobSystem();
}
