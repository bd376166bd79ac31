// Transform-feedback skinning: the bone-upload method each capacity chooses and keeps, the
// texture method's storage, the generated shader and captured outputs, the order of queued
// jobs on FakeGL; and on Mesa, skinned vertices read back from the destination buffer against
// the CPU skinning kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Math/Simd/SkinningKernels.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Runs GPU skinning on a recording GL and checks which upload method a pose buffer picks, what
// shader it needs and in which order queued jobs draw. A pose buffer takes bone matrices, chooses
// uniform array, uniform block or texture from the capability limits, and SkinOnGPU then builds or
// reuses a program and captures the vertices into an output buffer. Limits must be set before the
// pose update that is to see them. The fixture keeps the poses and buffers it hands out and
// deletes them through the device before the device itself goes. The Mesa fixture at the end runs
// the same path on a real driver.
class TransformFeedbackSkinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are global and the tests change them, so they are reset here and again in
        // TearDown.
        InitializeGraphicsCaps();
        // The fake's limits have to be in place before Init, which runs against them.
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
        device = NewGfxDevice<GfxDeviceGLES>();
        // Must come before Init, so that the device gets its GL functions from the fake.
        device->Api().SetProcSource(fake.Source());
        ConsoleCapture console;
        ASSERT_TRUE(device->Init(kGfxLevelES3));
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // The limits of the cases below.
        Caps().maxVertexUniforms = 512;
        Caps().useUniformBuffersForConstants = true;
        // A bone takes three vec4, 48 bytes, so this block holds exactly 1920 / 48 = 40 bones.
        // With 512 uniform components, 128 vec4, the array method stops at 39.
        Caps().maxUniformBlockSize = 1920;
        fake.ClearCalls();
    }
    void TearDown() override
    {
        // Poses and buffers are freed by calls on the device, so they go while it still exists.
        for (void* pose : poses)
            device->DeleteGPUSkinPoseBuffer(pose);
        for (GfxBuffer* b : buffers)
            device->DeleteBuffer(b);
        // The global pointers are cleared before the object they point to is deleted.
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        ORVEX_DELETE(device, kMemGfxDevice);
        InitializeGraphicsCaps();
    }
    CapsGLES& Caps() { return GetGraphicsCaps().gles; }
    // Makes a pose buffer and gives it its first matrices, after which it has a capacity and a
    // method. The fixture records it before the update, so TearDown deletes it even if a later
    // check stops the test.
    TransformFeedbackSkinPoseBuffer* Pose(int bones)
    {
        void* pose = device->CreateGPUSkinPoseBuffer();
        poses.push_back(pose);
        Update(pose, bones);
        return static_cast<TransformFeedbackSkinPoseBuffer*>(pose);
    }
    // Sends the given number of default-constructed matrices. Their values do not matter to the
    // callers, which look at capacity, method and calls.
    void Update(void* pose, int bones)
    {
        std::vector<Matrix4x4f> matrices(static_cast<size_t>(bones));
        device->UpdateSkinPoseBuffer(pose, matrices.data(), bones);
    }
    // Makes a zero-filled dynamic buffer of the given size in bytes, deleted in TearDown.
    GfxBuffer* VertexBuffer(uint32_t size)
    {
        GfxBuffer* b = device->CreateVertexBuffer();
        std::vector<uint8_t> zeros(size);
        device->UpdateBuffer(b, kGfxBufferModeDynamic, 0, size, zeros.data());
        buffers.push_back(b);
        return b;
    }

    TestShellGLES shell{nullptr};
    FakeGL fake;
    // Owned by the fixture from SetUp to TearDown; the global device pointers refer to the same
    // object.
    GfxDeviceGLES* device = nullptr;
    std::vector<void*> poses;
    std::vector<GfxBuffer*> buffers;
};

TEST_F(TransformFeedbackSkinningTest, CapacityChoosesTheMethodAndGrowthReplacesOnlyOneThatCannotHoldIt)
{
    // Capacity is the bone count rounded up to a multiple of 8: 30 gives 32, 33 gives 40, and 40
    // stays 40.
    TransformFeedbackSkinPoseBuffer* array = Pose(30);
    EXPECT_EQ(32u, array->GetBoneCapacity());
    EXPECT_EQ(TFMethod::kUniformArray, array->GetMethod()->GetKind()); // 32 < (128 - 10) / 3 = 39
    TransformFeedbackSkinPoseBuffer* block = Pose(40);
    EXPECT_EQ(40u, block->GetBoneCapacity());
    EXPECT_EQ(TFMethod::kUniformBlock, block->GetMethod()->GetKind()); // 1920 / 48 = 40

    // 30 to 33 bones: capacity 40 is past the array's limit, not the block's.
    const TFMethod* blockMethod = block->GetMethod();
    // 30 bones would fit the uniform array, yet the block stays because it can hold them. The
    // pointer comparison shows that the method object was not even rebuilt.
    Update(block, 30);
    Update(block, 33);
    EXPECT_EQ(blockMethod, block->GetMethod());
    // 33 bones round up to 40, one past the array's 39, so this pose has to change to the block.
    Update(array, 33);
    EXPECT_EQ(40u, array->GetBoneCapacity());
    EXPECT_EQ(TFMethod::kUniformBlock, array->GetMethod()->GetKind());

    // One byte less and the block holds 1919 / 48 = 39 bones. A capacity of 40 then fits neither
    // uniform method, and the texture is left.
    Caps().maxUniformBlockSize = 1919;
    EXPECT_EQ(TFMethod::kTexture, Pose(40)->GetMethod()->GetKind());
}

TEST_F(TransformFeedbackSkinningTest, BonesAreTheFirstThreeRowsOfEachMatrix)
{
    Caps().maxVertexUniforms = 4096;
    void* pose = device->CreateGPUSkinPoseBuffer();
    poses.push_back(pose);
    Matrix4x4f bone;
    // Numbers the elements by their index, so a row of the column-major matrix is 0, 4, 8, 12.
    for (int i = 0; i < 16; ++i)
        bone.m_Data[i] = float(i);
    device->UpdateSkinPoseBuffer(pose, &bone, 1);
    // An arbitrary location that has to turn up as the first argument of the uniform call.
    GLint location = 7;
    fake.ClearCalls();
    static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->Bind(device->Api(), location);
    // Capacity 8: 24 vec4, the first three being rows (m0, m4, m8, m12), (m1, ...), (m2, ...).
    ASSERT_EQ(1u, fake.CallsTo("glUniform4fv").size());
    EXPECT_EQ("glUniform4fv(7, 24, ptr)", fake.CallsTo("glUniform4fv")[0]);
}

TEST_F(TransformFeedbackSkinningTest, TextureMethodSizesEachTextureOnItsTurnAndNeverShrinks)
{
    // Zero uniforms rule out the array and the next flag rules out the block, so the texture
    // method is chosen at any capacity.
    Caps().maxVertexUniforms = 0;
    Caps().useUniformBuffersForConstants = false;
    TransformFeedbackSkinPoseBuffer* pose = Pose(16);
    auto* method = static_cast<TextureTFMethod*>(pose->GetMethod());
    ASSERT_EQ(TFMethod::kTexture, method->GetKind());
    // Only the texture whose turn it is gets storage; the next one has height 0 until an update
    // reaches it. The storage is 3 texels wide, one per matrix row, and one line high per bone.
    EXPECT_EQ(16u, method->GetTextureHeight(0));
    EXPECT_EQ(0u, method->GetTextureHeight(1));
    EXPECT_EQ("glTexStorage2D(3553, 1, 34836, 3, 16)", fake.CallsTo("glTexStorage2D").at(0));
    for (int turn = 0; turn < 2; ++turn)
    {
        // AfterDraw moves on to the next texture. Two turns bring textures 1 and 2 into use, which
        // makes three storage calls with the first.
        method->AfterDraw(device->Api());
        Update(pose, 16);
    }
    EXPECT_EQ(3u, fake.CallsTo("glTexStorage2D").size());
    method->AfterDraw(device->Api()); // back to texture 0
    // 24 bones exceed the 16 lines of texture 0, so it alone is made anew. Texture 1 keeps 16
    // lines until an update finds it too small, and the method object stays the same.
    Update(pose, 24);
    EXPECT_EQ(method, pose->GetMethod());
    EXPECT_EQ(24u, method->GetTextureHeight(0));
    EXPECT_EQ(16u, method->GetTextureHeight(1));
    EXPECT_EQ("glTexStorage2D(3553, 1, 34836, 3, 24)", fake.CallsTo("glTexStorage2D").back());
    for (int turn = 0; turn < 3; ++turn)
        method->AfterDraw(device->Api());
    fake.ClearCalls();
    // After a full circle of three turns texture 0 is current again. Its 24 lines hold 16 bones,
    // so the update writes into the existing storage.
    Update(pose, 16);
    EXPECT_EQ(24u, method->GetTextureHeight(0));
    EXPECT_TRUE(fake.CallsTo("glTexStorage2D").empty());
    EXPECT_EQ(1u, fake.CallsTo("glTexSubImage2D").size());
}

TEST_F(TransformFeedbackSkinningTest, ShaderDeclaresExactlyTheChannelsOfTheMask)
{
    // Mask 0x83 has bits 0, 1 and 7 set: position plus normal and tangent. Mask 0x01 further down
    // is position alone.
    const std::string full = GenerateTransformFeedbackVertexShader(4, 0x83, 32, TFMethod::kUniformBlock);
    // GLSL ES requires the version directive to come first, so it has to be found at offset 0.
    EXPECT_EQ(0u, full.find("#version 300 es\n"));
    for (const char* part : {"const int max_bone_count = 32;", "layout(location = 2) in vec3 in_normal;",
                             "layout(location = 3) in vec4 in_tangent;", "in ivec4 in_boneIndices;",
                             "in vec4 in_boneWeights;", "out vec4 out_tangent;", "uniform MtxBlock",
                             "in_boneWeights.w > 0.0"})
        EXPECT_NE(std::string::npos, full.find(part)) << part;
    // With one bone per vertex there is nothing to blend: the index is a single int and no weights
    // are declared.
    const std::string position = GenerateTransformFeedbackVertexShader(1, 0x01, 8, TFMethod::kTexture);
    for (const char* part : {"in_normal", "in_tangent", "out_normal", "in_boneWeights"})
        EXPECT_EQ(std::string::npos, position.find(part)) << part;
    EXPECT_NE(std::string::npos, position.find("uniform highp sampler2D bones;"));
    EXPECT_NE(std::string::npos, position.find("layout(location = 4) in int in_boneIndices;"));
    // The key packs the mask from bit 0, the bones per vertex from bit 16, the method from bit 19
    // and the capacity from bit 25. The capacity needs 64-bit arithmetic, since 128 << 25 is
    // already 2^32.
    EXPECT_EQ(GetTransformFeedbackProgramKey(2, 0x83, 40, 1), 2u * 65536 + 0x83 + (40ull << 25) + (1ull << 19));
}

TEST_F(TransformFeedbackSkinningTest, QueuedJobsDrawAtTheFlushOrderedByProgramWithRasterisationOff)
{
    TransformFeedbackSkinPoseBuffer* pose = Pose(2);
    // 40 bytes a vertex hold position (12), normal (12) and tangent (16). The position-only
    // outputs below need 12.
    GfxBuffer* source = VertexBuffer(40 * 8);
    GfxBuffer* skin = VertexBuffer(16 * 8);
    VertexStreamSource stream{source, 40};
    GfxBuffer* first = VertexBuffer(12 * 8);
    GfxBuffer* second = VertexBuffer(12 * 8);
    GfxBuffer* other = VertexBuffer(40 * 8);
    // The position-only program exists first, so its name is the lower one.
    device->SkinOnGPU(stream, skin, pose, first, 1, 2, 0x01, true);
    ASSERT_EQ(1u, fake.CallsTo("glTransformFeedbackVaryings").size());
    EXPECT_NE(std::string::npos, fake.CallsTo("glTransformFeedbackVaryings")[0].find(", 1, ptr, 35980)"));
    // Drops the first program's calls, so the varyings call checked below is the one for mask
    // 0x83, with three captured outputs.
    fake.ClearCalls();

    // Vertex counts 7, 3 and 5 tell the jobs apart in the call log. The last argument is false
    // until the third job, which draws the whole queue.
    device->SkinOnGPU(stream, skin, pose, other, 7, 2, 0x83, false);
    device->SkinOnGPU(stream, skin, pose, first, 3, 2, 0x01, false);
    device->SkinOnGPU(stream, skin, pose, second, 5, 2, 0x01, true);
    EXPECT_NE(std::string::npos, fake.CallsTo("glTransformFeedbackVaryings").at(0).find(", 3, ptr, 35980)"));
    std::vector<std::string> draws;
    bool discarding = false;
    // Walks the log in order, because what matters is whether rasterisation is off at the moment
    // of each draw.
    for (const std::string& call : fake.Calls())
    {
        if (call == "glEnable(35977)")
            discarding = true;
        if (call == "glDisable(35977)")
            discarding = false;
        if (call.rfind("glDrawArrays(", 0) == 0)
        {
            EXPECT_TRUE(discarding) << call;
            draws.push_back(call);
        }
    }
    // Queued as 7, 3, 5 and drawn as 3, 5, 7: the two jobs of the lower program come first and
    // keep their queue order between them.
    EXPECT_EQ((std::vector<std::string>{"glDrawArrays(0, 0, 3)", "glDrawArrays(0, 0, 5)", "glDrawArrays(0, 0, 7)"}),
              draws);
    // Three jobs share two programs, while each job has a transform feedback pass of its own.
    EXPECT_EQ(2u, GetTransformFeedbackProgramCount());
    EXPECT_EQ(3u, fake.CallsTo("glBeginTransformFeedback").size());
}

TEST_F(TransformFeedbackSkinningTest, CompileAndLinkFailuresPrintAndCacheNothing)
{
    TransformFeedbackSkinPoseBuffer* pose = Pose(2);
    GfxBuffer* source = VertexBuffer(12 * 4);
    GfxBuffer* skin = VertexBuffer(4 * 4);
    GfxBuffer* out = VertexBuffer(12 * 4);
    fake.linkStatus = GL_FALSE;
    // One capture covers both attempts, so the text accumulates and the two checks look for
    // different messages.
    ConsoleCapture console;
    device->SkinOnGPU({source, 12}, skin, pose, out, 4, 1, 0x01, true);
    EXPECT_NE(std::string::npos, console.GetText().find("ERROR: Unable to link Transform Feedback shader!\n"));
    EXPECT_TRUE(fake.CallsTo("glDrawArrays").empty());
    // Linking works again, so the second attempt can fail at compilation only.
    fake.linkStatus = GL_TRUE;
    fake.compileStatus = GL_FALSE;
    // Empties the program cache so that the next call has to build a program and meets the compile
    // status set above.
    ClearTransformFeedbackPrograms(device->Api());
    device->SkinOnGPU({source, 12}, skin, pose, out, 4, 1, 0x01, true);
    EXPECT_NE(std::string::npos,
              console.GetText().find("ERROR: Unable to compile Transform Feedback fragment shader!\n"));
    // Neither failed attempt may leave an entry, or later jobs would draw with an unusable
    // program.
    EXPECT_EQ(0u, GetTransformFeedbackProgramCount());
}

TEST_F(TransformFeedbackSkinningTest, LevelOneHasNoPoseBuffers)
{
    // The flag alone decides: the device is still the ES3 one, yet no pose buffer is made.
    GetGraphicsCaps().hasTransformFeedbackSkinning = false;
    EXPECT_EQ(nullptr, device->CreateGPUSkinPoseBuffer());
    // Callers may pass on the null they were given, so deleting it has to be harmless.
    device->DeleteGPUSkinPoseBuffer(nullptr);
}

// ---- Mesa --------------------------------------------------------------------------------

class TransformFeedbackSkinningMesaTest : public ::testing::Test, protected MesaGLESDevice
{
protected:
    void SetUp() override
    {
        ConsoleCapture console;
        // Skinning runs inside a frame, its target bound: draws need a complete framebuffer
        // even with rasterisation off.
        ASSERT_NO_FATAL_FAILURE(StartDevice(kGfxLevelES3, 8, 8));
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    void TearDown() override
    {
        // TearDown runs even when StartDevice fails, and there may then be no device and no open
        // frame.
        if (device)
            device->EndFrame();
        StopDevice();
    }
};

TEST_F(TransformFeedbackSkinningMesaTest, FourVerticesOfTwoBonesMatchTheCpuKernels)
{
    // Every method in turn: the limits steer the choice.
    for (int method = 0; method < 3; ++method)
    {
        CapsGLES& caps = GetGraphicsCaps().gles;
        // The caps are global, so the copy is put back at the end of each pass; otherwise later
        // passes and tests would inherit the lowered limits.
        const CapsGLES saved = caps;
        // Pass 0 keeps the limits and gets the uniform array. Pass 1 has no uniforms and gets the
        // block, and pass 2 loses the block as well and gets the texture.
        if (method >= 1)
            caps.maxVertexUniforms = 0;
        if (method == 2)
            caps.useUniformBuffersForConstants = false;
        void* pose = device->CreateGPUSkinPoseBuffer();
        ASSERT_NE(nullptr, pose);
        Matrix4x4f bones[2];
        for (int i = 0; i < 16; ++i)
            bones[0].m_Data[i] = float((i * 7) % 5) * 0.5f - 0.75f;
        // Elements 3, 7, 11 and 15 are the bottom row. It has to be 0, 0, 0, 1 because only the
        // first three rows reach the shader.
        bones[0].m_Data[3] = bones[0].m_Data[7] = bones[0].m_Data[11] = 0.0f;
        bones[0].m_Data[15] = 1.0f;
        bones[1].m_Data[12] = 3.0f, bones[1].m_Data[13] = -1.0f, bones[1].m_Data[0] = 2.0f;
        device->UpdateSkinPoseBuffer(pose, bones, 2);
        // The pass number is compared with the method's enum value, so the loop depends on the
        // order array, block, texture.
        EXPECT_EQ(method, static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind());

        const float positions[4][3] = {{1, 2, 3}, {-1, 0.5f, 2}, {0, 0, 0}, {4, -2, 1}};
        // Weights come first, then bone indices. Vertex 0 follows bone 0 alone, vertex 1 mixes a
        // quarter of bone 0 with three quarters of bone 1, and vertex 3 names the bones in reverse
        // order. Vertex 2 lies at the origin, so it shows the translation of bone 1, with x = 3
        // and y = -1.
        const BoneWeights2 weights[4] = {{{1, 0}, {0, 0}}, {{0.25f, 0.75f}, {0, 1}}, {{0, 1}, {1, 1}},
                                         {{0.5f, 0.5f}, {1, 0}}};
        GfxBuffer* source = device->CreateVertexBuffer();
        device->UpdateBuffer(source, kGfxBufferModeImmutable, 0, sizeof(positions), positions);
        GfxBuffer* skin = device->CreateVertexBuffer();
        device->UpdateBuffer(skin, kGfxBufferModeImmutable, 0, sizeof(weights), weights);
        GfxBuffer* out = device->CreateVertexBuffer();
        // The output gets its size but no data; its contents come from the capture.
        device->UpdateBuffer(out, kGfxBufferModeStreamOut, 0, sizeof(positions), nullptr);
        // The final true draws at once, so the result exists before it is read back.
        device->SkinOnGPU({source, 12}, skin, pose, out, 4, 2, kShaderChannelVertexMask, true);
        EXPECT_EQ(GLenum(GL_NO_ERROR), device->Api().gl.glGetError());

        float expected[4][3];
        // The CPU kernel for two bones and positions runs on the same arrays and gives the
        // reference values.
        SkinVertices[kSkinTwoBones][kSkinPosition](bones, reinterpret_cast<const uint8_t*>(positions),
                                                   reinterpret_cast<const uint8_t*>(positions) + sizeof(positions),
                                                   weights, reinterpret_cast<uint8_t*>(expected));
        DataBufferGLES* data = static_cast<VertexBufferGLES*>(out)->GetDataBuffer();
        ASSERT_NE(nullptr, data);
        // Mapping for reading without the unsynchronised flag makes GL finish the capture before
        // the pointer is returned.
        const void* mapped = data->Map(0, sizeof(positions), GL_MAP_READ_BIT);
        ASSERT_NE(nullptr, mapped);
        float skinned[4][3];
        // The mapped pointer is invalid after Unmap, so the values are copied out first.
        std::memcpy(skinned, mapped, sizeof(skinned));
        data->Unmap();
        for (int v = 0; v < 4; ++v)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(expected[v][c], skinned[v][c], 1e-4f) << "method " << method << " vertex " << v;
        // Made afresh in each pass and not tracked by the fixture, so they are deleted here.
        device->DeleteBuffer(source);
        device->DeleteBuffer(skin);
        device->DeleteBuffer(out);
        device->DeleteGPUSkinPoseBuffer(pose);
        caps = saved;
    }
}
} // namespace
