#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
/// A threaded client without worker or real device: what it writes stays in its ring, where
/// the tests read it.
class GfxDeviceClientStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConsoleCapture console;
        client.reset(static_cast<GfxDeviceClient*>(
            CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded | kGfxCreateNoWorker)));
        ASSERT_NE(client, nullptr);
        EXPECT_TRUE(console.Contains("GfxDevice: creating device client; threaded=1\n"));
    }
    struct Deleter
    {
        void operator()(GfxDeviceClient* c) const { ORVEX_DELETE(c, kMemGfxDevice); }
    };

    CrossThreadStreamBuffer& Stream() { return client->GetCurrentStream(); }
    uint32_t Pos() { return Stream().GetWritePosition(); }
    const uint8_t* At(uint32_t position) { return Stream().GetBuffer() + position; }
    uint32_t IdAt(uint32_t position)
    {
        uint32_t id;
        std::memcpy(&id, At(position), 4);
        return id;
    }
    template <typename T>
    T ValueAt(uint32_t position)
    {
        T value;
        std::memcpy(&value, At(position), sizeof(T));
        return value;
    }
    static uint32_t Align8(uint32_t p) { return (p + 7) & ~7u; }

    std::unique_ptr<GfxDeviceClient, Deleter> client;
};

TEST_F(GfxDeviceClientStreamTest, MatricesAndMirroredStateAreAnsweredOnTheMainThread)
{
    Matrix4x4f world, view, out;
    world.SetIdentity();
    world.Get(0, 3) = 5.0f;
    view.SetIdentity();
    view.Get(1, 3) = 2.0f;
    client->SetWorldMatrix(world);
    client->SetViewMatrix(view);
    client->GetWorldViewMatrix(out);
    EXPECT_TRUE(CompareApproximately(out, view)) << "setting the view resets the world matrix";

    RectInt rect{1, 2, 3, 4};
    client->SetScissorRect(rect);
    EXPECT_TRUE(client->IsScissorEnabled());
    EXPECT_EQ(client->GetScissorRect(), rect);
    client->DisableScissor();
    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetWireframe(true);
    client->SetSRGBWrite(true);
    EXPECT_TRUE(client->GetWireframe());
    EXPECT_TRUE(client->GetSRGBWrite());
}

TEST_F(GfxDeviceClientStreamTest, OperationsThatChangeNothingWriteNothing)
{
    uint32_t before = Pos();
    client->SetInvertProjectionMatrix(false);
    EXPECT_EQ(Pos(), before) << "the current value";
    client->EndFrame();
    EXPECT_EQ(Pos(), before) << "no frame is open";
    client->SetExtraStencilRefBits(5);
    EXPECT_EQ(Pos(), before);
    EXPECT_EQ(client->GetExtraStencilRefBits(), 5u);
    const uint32_t fence = client->CreateGeometryJobFence();
    client->CompleteGeometryJob(fence);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdCompleteGeometryJob));
    EXPECT_EQ(ValueAt<uint32_t>(before + 4), HandleAllocator::GetIndex(fence));
    before = Pos();
    client->CompleteGeometryJob(fence);
    EXPECT_EQ(Pos(), before) << "a completed fence";

    client->SetInvertProjectionMatrix(true);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdSetInvertProjectionMatrix));
}

TEST_F(GfxDeviceClientStreamTest, OnlyTheFirstOfTwoPresentsWithoutABeginFrameSignals)
{
    uint32_t first = Pos();
    client->PresentFrame();
    uint32_t second = Pos();
    client->PresentFrame();
    ASSERT_EQ(IdAt(first), uint32_t(kGfxCmdPresentFrame));
    ASSERT_EQ(IdAt(second), uint32_t(kGfxCmdPresentFrame));
    EXPECT_EQ(ValueAt<GfxPresentHead>(first + 4).signal, 1);
    EXPECT_EQ(ValueAt<GfxPresentHead>(second + 4).signal, 0);
    EXPECT_EQ(ValueAt<GfxPresentHead>(second + 4).presentCount, 2u);
}

TEST_F(GfxDeviceClientStreamTest, CPUFencesCountUpAndAFenceNotYetInsertedIsRefused)
{
    EXPECT_EQ(client->GetNextCPUFence(), 1u);
    {
        LogCapture log;
        client->WaitOnCPUFence(client->GetNextCPUFence());
        EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));
    }
    EXPECT_EQ(client->InsertCPUFence(), 1u);
    EXPECT_EQ(client->InsertCPUFence(), 2u);
    EXPECT_EQ(client->InsertCPUFence(), 3u);
    EXPECT_EQ(client->GetNextCPUFence(), 4u);
}

TEST_F(GfxDeviceClientStreamTest, OnlyTheOutermostOwnershipCallsWriteTheirCommands)
{
    uint32_t before = Pos();
    client->AcquireThreadOwnership();
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdReleaseThreadOwnership)) << "10117: the render thread lets go";
    EXPECT_FALSE(client->IsSerializing());
    before = Pos();
    client->AcquireThreadOwnership();
    client->ReleaseThreadOwnership();
    EXPECT_EQ(Pos(), before);
    EXPECT_FALSE(client->IsSerializing());
    client->ReleaseThreadOwnership();
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdAcquireThreadOwnership)) << "10116: the render thread takes over";
    EXPECT_TRUE(client->IsSerializing());
}

TEST_F(GfxDeviceClientStreamTest, DisplayListsRecordIntoTheirOwnBufferAndCallWithTheIdAndThePointer)
{
    ASSERT_TRUE(client->StartRecordingDisplayList());
    EXPECT_NE(&client->GetCurrentStream(), &client->GetRingStream());
    client->SetDeviceIntSetting(3);
    client->SetExtraStencilRefBits(2);
    GfxDisplayList* list = nullptr;
    const uint32_t ringBefore = client->GetRingStream().GetWritePosition();
    ASSERT_TRUE(client->FinishRecordingDisplayList(list, nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(IdAt(ringBefore), uint32_t(kGfxCmdCallDisplayList)) << "finishing plays the list once";

    client->SetExtraStencilRefBits(5);
    const uint32_t before = Pos();
    list->Call(nullptr);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdCallDisplayList));
    EXPECT_EQ(ValueAt<GfxDisplayList*>(Align8(before + 4)), list);
    EXPECT_EQ(Pos(), Align8(before + 4) + 8) << "no patches: the id and the pointer only";
    EXPECT_EQ(client->GetExtraStencilRefBits(), 2u) << "the list leaves its recorded bits";

    // A list called while another records lands in that recording.
    ASSERT_TRUE(client->StartRecordingDisplayList());
    const uint32_t inRecording = Pos();
    list->Call(nullptr);
    EXPECT_EQ(IdAt(inRecording), uint32_t(kGfxCmdCallDisplayList));
    EXPECT_EQ(ValueAt<GfxDisplayList*>(Align8(inRecording + 4)), list);
    GfxDisplayList* outer = nullptr;
    ASSERT_TRUE(client->FinishRecordingDisplayList(outer, nullptr));
    // Nothing replays the ring here: the references the calls took stay with the lists.
    outer->ReleaseAndDelete();
    list->ReleaseAndDelete();
}

TEST_F(GfxDeviceClientStreamTest, ARecordingThatUploadsATextureIsPlayedOnceAndNotHandedOut)
{
    ASSERT_TRUE(client->StartRecordingDisplayList());
    const uint8_t pixel[4] = {1, 2, 3, 4};
    client->UploadTexture2D(TextureID(9), kTexDim2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
    const uint32_t ringBefore = client->GetRingStream().GetWritePosition();
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
    EXPECT_FALSE(client->FinishRecordingDisplayList(list, nullptr));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(IdAt(ringBefore), uint32_t(kGfxCmdCallDisplayList)) << "its commands are sent once";
}

TEST_F(GfxDeviceClientStreamTest, StateObjectsComeFromPresetsOrFromOneMapEntryPerDescriptor)
{
    uint32_t before = Pos();
    GfxBlendState opaque;
    opaque.renderTargetWriteMask = 7;
    EXPECT_EQ(reinterpret_cast<const void*>(client->CreateBlendState(opaque)), &client->GetBlendPreset(7));
    GfxDepthState depth;
    depth.depthWrite = 1;
    depth.depthFunc = 4;
    EXPECT_EQ(reinterpret_cast<const void*>(client->CreateDepthState(depth)), &client->GetDepthPreset(13));
    GfxRasterState raster;
    raster.cullMode = 2;
    raster.slopeScaledDepthBias = -0.0f;
    EXPECT_EQ(reinterpret_cast<const void*>(client->CreateRasterState(raster)), &client->GetRasterPreset(2));
    EXPECT_EQ(Pos(), before) << "presets write nothing";

    raster.depthBias = 1;
    DeviceRasterState* biased = client->CreateRasterState(raster);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdCreateRasterState));
    for (int i = 0; i < GfxDeviceClient::kRasterPresetCount; ++i)
        EXPECT_NE(reinterpret_cast<const void*>(biased), &client->GetRasterPreset(i));

    before = Pos();
    GfxStencilState stencil; // the default one too goes through the map
    DeviceStencilState* first = client->CreateStencilState(stencil);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdCreateStencilState));
    before = Pos();
    EXPECT_EQ(client->CreateStencilState(stencil), first);
    GfxBlendState additive;
    additive.dstBlend = kBlendOne;
    DeviceBlendState* blend = client->CreateBlendState(additive);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdCreateBlendState)) << "the stencil state's second call wrote nothing";
    before = Pos();
    EXPECT_EQ(client->CreateBlendState(additive), blend);
    EXPECT_EQ(Pos(), before);
}

TEST_F(GfxDeviceClientStreamTest, DisplayListPatchValuesComeFromBuiltinsOrTheSheet)
{
    const int builtinVector = int(0x40000000u | uint32_t(kShaderVecLODFade));
    client->GetBuiltinParamValues().SetVectorParam(kShaderVecLODFade, Vector4f(0.25f, 2, 3, 4));
    ClientStreamContext context;
    context.patches.push_back({kShaderPropFloat, builtinVector, 0, 0, 0});
    context.patches.push_back({kShaderPropVector, 501, 4, 0, 0});
    context.patches.push_back({kShaderPropMatrix, 502, 20, 0, 0});
    context.patches.push_back({kShaderPropTexture, 503, 84, 1, 2}); // not in the recording's sheet: -1
    context.patches.push_back({kShaderPropTexture, 504, 96, 3, 4});
    ShaderPropertySheet sheet(kMemTempAlloc);
    ShaderTextureRecord texture;
    texture.textureID = 0;
    texture.dimension = kTexDim3D;
    sheet.SetTextureRecord(504, texture);
    SetDefaultTextureID(kTexDim3D, TextureID(77));
    std::vector<uint8_t> bytes(108, 0xAB);
    ThreadedDisplayList list(bytes.data(), bytes.size(), context, &sheet, *client);

    dynamic_array<uint8_t> values(kMemTempAlloc);
    list.ComputePatchValues(&sheet, values);
    ASSERT_EQ(values.size(), 4u + 16u + 64u + 12u + 12u);
    float f;
    std::memcpy(&f, values.data(), 4);
    EXPECT_EQ(f, 0.25f) << "a built-in vector's first component";
    const std::vector<uint8_t> zeros(16, 0);
    EXPECT_EQ(std::memcmp(values.data() + 4, zeros.data(), 16), 0) << "a missing vector";
    Matrix4x4f m, identity;
    identity.SetIdentity();
    std::memcpy(&m, values.data() + 20, 64);
    EXPECT_TRUE(CompareApproximately(m, identity)) << "a missing matrix";
    EXPECT_EQ(std::memcmp(values.data() + 84, zeros.data(), 12), 0) << "a texture without a sheet offset";
    uint32_t entry[3];
    std::memcpy(entry, values.data() + 96, 12);
    EXPECT_EQ(entry[0], 3u);
    EXPECT_EQ(entry[1], 4u);
    EXPECT_EQ(entry[2], 77u) << "texture ID 0: the default texture of its dimension";
    SetDefaultTextureID(kTexDim3D, TextureID());
}

TEST_F(GfxDeviceClientStreamTest, DynamicVBOSendsOnlyChunksWithSomethingToDraw)
{
    DynamicVBO& vbo = client->GetDynamicVBO();
    ShaderChannelBindings bindings;
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 0, 0, 0, handle));
    EXPECT_EQ(handle.vertexPointer, nullptr);
    EXPECT_EQ(handle.indexPointer, nullptr);

    uint32_t before = Pos();
    ASSERT_TRUE(vbo.GetChunk(12, 10, 0, 0, handle));
    vbo.ReleaseChunk(handle, 0, 0);
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    ASSERT_TRUE(vbo.GetChunk(12, 10, 6, 0, handle));
    vbo.ReleaseChunk(handle, 10, 0);
    DynamicVBODrawRange none{12, 0, 0, 0, 0};
    vbo.DrawChunk(handle, bindings, 1, nullptr, &none);
    EXPECT_EQ(Pos(), before) << "no vertices, no indices though asked for, a draw of 0 vertices";

    ASSERT_TRUE(vbo.GetChunk(12, 100, 0, 0, handle));
    std::memset(handle.vertexPointer, 0x5A, 1200);
    vbo.ReleaseChunk(handle, 100, 0);
    EXPECT_EQ(static_cast<ThreadedDynamicVBO&>(vbo).GetStagedVertexBytes(), 0u);
    ASSERT_EQ(IdAt(before), uint32_t(kGfxCmdDynamicVBOReleaseChunk));
    const uint32_t block = Align8(before + 4);
    const GfxDynamicVBOReleaseBlock released = ValueAt<GfxDynamicVBOReleaseBlock>(block);
    EXPECT_EQ(released.stride, 12u);
    EXPECT_EQ(released.usedVertices, 100u);
    EXPECT_EQ(released.usedIndices, 0u);
    EXPECT_EQ(released.handle.chunkID, handle.chunkID);
    const uint32_t streamed = block + 40;
    EXPECT_EQ(ValueAt<uint32_t>(streamed), 1200u);
    EXPECT_EQ(At(streamed + 4)[1199], 0x5A);
    EXPECT_EQ(ValueAt<uint32_t>(streamed + 4 + 1200), CrossThreadStreamBuffer::kStreamingMarker);
    EXPECT_EQ(Pos(), streamed + 4 + 1200 + 4) << "vertex bytes only";

    before = Pos();
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    ASSERT_EQ(IdAt(before), uint32_t(kGfxCmdDynamicVBODrawChunk));
    const GfxDynamicVBODrawBlock draw = ValueAt<GfxDynamicVBODrawBlock>(Align8(before + 4));
    EXPECT_EQ(draw.draw[0], 12);
    EXPECT_EQ(draw.draw[2], 100);
    EXPECT_EQ(draw.hasDrawParams, 0);
}

// ---------------------------------------------------------------------------------------
// Over the OpenGL ES device on Mesa, with a real render thread

class GfxDeviceClientThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        m_Shell = std::make_unique<TestShellGLES>(context);
        OrvexShellFunctions shell = GetOrvexShellFunctions();
        shell.selectedRenderingAPI = [] { return 3; };
        OrvexRegisterShellFunctions(shell);
        InitializeGraphicsCaps();
        ConsoleCapture quiet;
        client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(client->GetWorker()->IsRunningThreaded());
    }
    void TearDown() override
    {
        if (client)
            ORVEX_DELETE(client, kMemGfxDevice);
        InitializeGraphicsCaps();
        m_Shell.reset();
    }

    GfxDeviceClient* client = nullptr;

private:
    std::unique_ptr<TestShellGLES> m_Shell;
};

TEST_F(GfxDeviceClientThreadTest, StatisticsAndFencesTravelThroughTheRenderThread)
{
    client->AddSetPassCallStat();
    client->SynchronizeStats(); // the worker takes its copy on this one
    client->FinishRendering();
    client->SynchronizeStats(); // and the client reads it on the next
    EXPECT_EQ(client->GetFrameStats().GetSetPassCalls(), 1);
    const uint32_t fence = client->InsertCPUFence();
    client->WaitOnCPUFence(fence);
    EXPECT_GE(client->GetWorker()->GetCPUFenceCount(), fence);
}

TEST_F(GfxDeviceClientThreadTest, TheBackBufferWidthIsTheRealSurfaces)
{
    GfxDevice* real = client->GetRealDevice();
    ASSERT_NE(real->GetBackBufferColorSurface(), nullptr);
    GfxRenderTargetSetup setup = {};
    setup.color[0] = client->GetBackBufferColorSurface();
    setup.depth = client->GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    client->SetRenderTargets(setup);
    EXPECT_EQ(client->GetCurrentTargetWidth(), real->GetBackBufferColorSurface()->width);
    EXPECT_EQ(client->GetCurrentTargetHeight(), real->GetBackBufferColorSurface()->height);
    client->FinishRendering();
}

TEST_F(GfxDeviceClientThreadTest, WhileTheMainThreadOwnsTheDeviceTheRealDynamicVBOServes)
{
    client->AcquireThreadOwnership();
    ThreadedDynamicVBO& vbo = static_cast<ThreadedDynamicVBO&>(client->GetDynamicVBO());
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, 0, handle));
    EXPECT_NE(handle.vertexPointer, nullptr);
    EXPECT_EQ(vbo.GetStagedVertexBytes(), 0u);
    EXPECT_EQ(vbo.GetStagedIndexCount(), 0u);
    std::memset(handle.vertexPointer, 0, 36);
    uint16_t* indices = static_cast<uint16_t*>(handle.indexPointer);
    indices[0] = 0, indices[1] = 1, indices[2] = 2;
    vbo.ReleaseChunk(handle, 3, 3);
    EXPECT_TRUE(client->GetRealDevice()->GetDynamicVBO().GetLastChunkSucceeded());
    client->ReleaseThreadOwnership();
}
} // namespace
