/*
 * Tests the main-thread graphics client at three levels. First a client with neither worker nor
 * real device is driven, and the commands it leaves in its ring or recording buffer are decoded at
 * computed offsets. Then the client runs over the OpenGL ES device, with a render thread or
 * replaying on the calling thread, to check statistics, fences, ownership and display lists.
 * Finally one scene is drawn directly and through the threaded client, and the two frames are
 * compared byte for byte. The GL tests share one context, so each destroys its device before the
 * next one is made.
 */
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
        // Stands before the creation so that it captures the line printed there; the check on that
        // line also shows that the threaded flag arrived.
        ConsoleCapture console;
        client.reset(static_cast<GfxDeviceClient*>(
            CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded | kGfxCreateNoWorker)));
        ASSERT_NE(client, nullptr);
        EXPECT_TRUE(console.Contains("GfxDevice: creating device client; threaded=1\n"));
    }
    struct Deleter
    {
        // Frees the client through the engine's macro and memory label, as the other fixture's
        // TearDown does, instead of the plain delete that unique_ptr would use.
        void operator()(GfxDeviceClient* c) const { ORVEX_DELETE(c, kMemGfxDevice); }
    };

    // The stream that commands go to at this moment: the ring, or a list's own buffer while one
    // records. Pos and At follow that switch, so a position taken before a recording starts or
    // finishes belongs to another buffer afterwards.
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
        // Copied, not cast: a head such as GfxPresentHead starts right after a 4-byte id, where T
        // may not be aligned.
        std::memcpy(&value, At(position), sizeof(T));
        return value;
    }
    // Repeats the writer's padding rule, the next multiple of 8: 4 gives 8, 8 stays 8, 12 gives
    // 16.
    static uint32_t Align8(uint32_t p) { return (p + 7) & ~7u; }

    std::unique_ptr<GfxDeviceClient, Deleter> client;
};

// The 5 in the world matrix must vanish when the view is set, so the product equals the view
// alone; a caller therefore sets the view before the world. The rest reads back mirrored state,
// which works although no device exists here that could answer.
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

// Compares write positions around each call. The extra stencil bits do change, yet they are kept
// on the client and write no command when set. A fence is completed once: the command carries the
// index part of its handle, and a second call writes nothing.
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

    // The repeated completion wrote nothing, so the saved position is still where this command
    // must start.
    client->SetInvertProjectionMatrix(true);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdSetInvertProjectionMatrix));
}

// The head follows the id directly at +4, without alignment. The signal is raised for the first
// present only, while the count goes on, so the second head holds signal 0 and count 2.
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
    // Looks ahead without using the number up: the result stays 1 until a fence is inserted.
    EXPECT_EQ(client->GetNextCPUFence(), 1u);
    {
        LogCapture log;
        // Fence 1 does not exist yet. The call must log and return, for with no worker to reach
        // the fence a real wait would never end.
        client->WaitOnCPUFence(client->GetNextCPUFence());
        EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));
    }
    EXPECT_EQ(client->InsertCPUFence(), 1u);
    EXPECT_EQ(client->InsertCPUFence(), 2u);
    EXPECT_EQ(client->InsertCPUFence(), 3u);
    EXPECT_EQ(client->GetNextCPUFence(), 4u);
}

// The command names take the render thread's side: when the main thread acquires, the render
// thread is told to release, and the other way round. The nested pair writes nothing, so the
// position saved before it is still where the last release puts its command.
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
    // Taken from the ring itself, since Pos would still refer to the recording's buffer here.
    // After the finish the ring is the current stream again, so IdAt reads from it.
    const uint32_t ringBefore = client->GetRingStream().GetWritePosition();
    ASSERT_TRUE(client->FinishRecordingDisplayList(list, nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(IdAt(ringBefore), uint32_t(kGfxCmdCallDisplayList)) << "finishing plays the list once";

    // Differs from the recorded 2, so the check below can tell that the call itself changed the
    // client's mirrored bits, without any replay.
    client->SetExtraStencilRefBits(5);
    const uint32_t before = Pos();
    list->Call(nullptr);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdCallDisplayList));
    EXPECT_EQ(ValueAt<GfxDisplayList*>(Align8(before + 4)), list);
    // With the id at 8, for example, the pointer stands at 16 and the command ends at 24.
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

// A recorded upload makes the list single-use. The caller gets false and no list, but must not
// issue the commands again, since they have already been sent.
TEST_F(GfxDeviceClientStreamTest, ARecordingThatUploadsATextureIsPlayedOnceAndNotHandedOut)
{
    ASSERT_TRUE(client->StartRecordingDisplayList());
    const uint8_t pixel[4] = {1, 2, 3, 4};
    client->UploadTexture2D(TextureID(9), kTexDim2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
    const uint32_t ringBefore = client->GetRingStream().GetWritePosition();
    // Starts out non-null to show that the failing call itself writes null.
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
    EXPECT_FALSE(client->FinishRecordingDisplayList(list, nullptr));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(IdAt(ringBefore), uint32_t(kGfxCmdCallDisplayList)) << "its commands are sent once";
}

// A descriptor that matches a preset yields the preset's address and costs no command. Others are
// looked up in a map, and only the first request for a descriptor writes a create command.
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
    // Negative zero equals zero but differs in its bits, so choosing the preset has to compare the
    // value, not the bytes.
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
    // The same pointer must come back. That nothing was written is seen at the next create, whose
    // command must stand exactly at the saved position.
    EXPECT_EQ(client->CreateStencilState(stencil), first);
    GfxBlendState additive;
    additive.dstBlend = kBlendOne;
    DeviceBlendState* blend = client->CreateBlendState(additive);
    EXPECT_EQ(IdAt(before), uint32_t(kGfxCmdCreateBlendState)) << "the stencil state's second call wrote nothing";
    before = Pos();
    EXPECT_EQ(client->CreateBlendState(additive), blend);
    EXPECT_EQ(Pos(), before);
}

// The patches lie at 0, 4, 20, 84 and 96 of the list's bytes, and the computed values use the same
// layout: 4 + 16 + 64 + 12 + 12 = 108 bytes.
TEST_F(GfxDeviceClientStreamTest, DisplayListPatchValuesComeFromBuiltinsOrTheSheet)
{
    // The bit 0x40000000 in a name marks a built-in parameter, and the rest of the number is its
    // index. The sheet names 501 to 504 used below lack that bit.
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
    // All twelve bytes are zero, so the patch's own numbers 1 and 2 are left out too, unlike the 3
    // and 4 of the texture that was found.
    EXPECT_EQ(std::memcmp(values.data() + 84, zeros.data(), 12), 0) << "a texture without a sheet offset";
    uint32_t entry[3];
    std::memcpy(entry, values.data() + 96, 12);
    EXPECT_EQ(entry[0], 3u);
    EXPECT_EQ(entry[1], 4u);
    EXPECT_EQ(entry[2], 77u) << "texture ID 0: the default texture of its dimension";
    // The default textures are global state, so the entry is cleared again for later tests.
    SetDefaultTextureID(kTexDim3D, TextureID());
}

TEST_F(GfxDeviceClientStreamTest, DynamicVBOSendsOnlyChunksWithSomethingToDraw)
{
    DynamicVBO& vbo = client->GetDynamicVBO();
    ShaderChannelBindings bindings;
    DynamicVBOChunkHandle handle;
    // Asking for no vertices succeeds but gives no memory, so a caller has to look at the pointers
    // as well as the result.
    ASSERT_TRUE(vbo.GetChunk(12, 0, 0, 0, handle));
    EXPECT_EQ(handle.vertexPointer, nullptr);
    EXPECT_EQ(handle.indexPointer, nullptr);

    uint32_t before = Pos();
    ASSERT_TRUE(vbo.GetChunk(12, 10, 0, 0, handle));
    vbo.ReleaseChunk(handle, 0, 0);
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    // Indices that were asked for but not filled drop the whole chunk, even though 10 vertices
    // were released.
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
    // The 40-byte block is aligned to 8. The streamed payload follows: its size 1200, from 100
    // vertices of 12 bytes, then the bytes, then a single marker because 1200 fits in one
    // 4096-byte piece.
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
    // A null range draws what was released: stride 12 and 100 vertices go into the command
    // although the caller named neither.
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    ASSERT_EQ(IdAt(before), uint32_t(kGfxCmdDynamicVBODrawChunk));
    const GfxDynamicVBODrawBlock draw = ValueAt<GfxDynamicVBODrawBlock>(Align8(before + 4));
    EXPECT_EQ(draw.draw[0], 12);
    EXPECT_EQ(draw.draw[2], 100);
    EXPECT_EQ(draw.hasDrawParams, 0);
}

// Counts at release are capped at what GetChunk handed out: 1000 vertices become 2 and 50 indices
// become 3. The vertex payload is then 2 * 16 = 32 bytes, which keeps the copy within the staged
// memory.
TEST_F(GfxDeviceClientStreamTest, AReleaseOfMoreThanWasStagedShipsOnlyTheStagedBytes)
{
    DynamicVBO& vbo = client->GetDynamicVBO();
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(16, 2, 3, 0, handle));
    const uint32_t before = Pos();
    vbo.ReleaseChunk(handle, 1000, 50);
    ASSERT_EQ(IdAt(before), uint32_t(kGfxCmdDynamicVBOReleaseChunk));
    const GfxDynamicVBOReleaseBlock released = ValueAt<GfxDynamicVBOReleaseBlock>(Align8(before + 4));
    EXPECT_EQ(released.usedVertices, 2u);
    EXPECT_EQ(released.usedIndices, 3u);
    EXPECT_EQ(ValueAt<uint32_t>(Align8(before + 4) + 40), 32u) << "the streamed vertex bytes";
}

// ---------------------------------------------------------------------------------------
// Over the OpenGL ES device on Mesa, with a real render thread

class GfxDeviceClientThreadTest : public ::testing::Test
{
protected:
    // The order matters: the GL context and the shell come first, then the shell function that
    // selects the API, then the caps, and only then the client with the real device beneath it.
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
        // The flags are read here, after construction, so a derived fixture can choose the mode in
        // its constructor.
        client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererOpenGLES3x, flags));
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(client->GetWorker()->IsRunningThreaded(), (flags & kGfxCreateThreaded) != 0);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so the client may be null. It is deleted
        // while the shell and the context still exist; the shell goes last.
        if (client)
            ORVEX_DELETE(client, kMemGfxDevice);
        InitializeGraphicsCaps();
        m_Shell.reset();
    }

    GfxDeviceClient* client = nullptr;
    uint32_t flags = kGfxCreateThreaded;

private:
    std::unique_ptr<TestShellGLES> m_Shell;
};

/// A client without a render thread: it calls the real device itself and replays display
/// lists on the calling thread.
class GfxDeviceClientDirectTest : public GfxDeviceClientThreadTest
{
protected:
    GfxDeviceClientDirectTest() { flags = 0; }
};

// With no render thread there is nothing to wait for, so fences stay at 0. The real device can be
// queried right after each call, because calls reach it at once except while a list records.
TEST_F(GfxDeviceClientDirectTest, ListsRecordedWithoutARenderThreadReplayOnTheCallingThread)
{
    GfxDevice* real = client->GetRealDevice();
    EXPECT_EQ(client->InsertCPUFence(), 0u);
    EXPECT_EQ(client->GetNextCPUFence(), 0u);
    ASSERT_TRUE(client->StartRecordingDisplayList());
    client->SetDeviceIntSetting(7);
    EXPECT_NE(real->GetDeviceIntSetting(), 7) << "recorded, not yet played";
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->FinishRecordingDisplayList(list, nullptr));
    EXPECT_EQ(real->GetDeviceIntSetting(), 7) << "finishing plays it once";
    client->SetDeviceIntSetting(3);
    EXPECT_EQ(real->GetDeviceIntSetting(), 3) << "direct again";
    list->Call(nullptr);
    EXPECT_EQ(real->GetDeviceIntSetting(), 7);
    list->ReleaseAndDelete();
}

// A count needs two synchronisations to come back. FinishRendering between them waits until the
// worker has taken its copy; without it the second call could come too early and still read the
// old numbers.
TEST_F(GfxDeviceClientThreadTest, StatisticsAndFencesTravelThroughTheRenderThread)
{
    client->AddSetPassCallStat();
    client->SynchronizeStats(); // the worker takes its copy on this one
    client->FinishRendering();
    client->SynchronizeStats(); // and the client reads it on the next
    EXPECT_EQ(client->GetFrameStats().GetSetPassCalls(), 1);
    const uint32_t fence = client->InsertCPUFence();
    client->WaitOnCPUFence(fence);
    // The worker only has to have reached the fence, so a count beyond it is fine too.
    EXPECT_GE(client->GetWorker()->GetCPUFenceCount(), fence);
}

// Binds the back buffer through the client's surfaces and expects the reported target size to be
// that of the real device's surface.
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

// While ownership is held, chunks come straight from the real dynamic VBO: the vertex pointer is
// valid, yet both staging counters stay 0.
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
    // Handed back before TearDown, so that the render thread owns the device again when the client
    // is deleted.
    client->ReleaseThreadOwnership();
}
} // namespace

// ---------------------------------------------------------------------------------------
// One scene, drawn directly on the OpenGL ES device and through the client with a render
// thread: the frames read back must be the same bytes.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/opengles/GlslTestShaders.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr int kFrame = 32;
constexpr int kGlslProgram = 5;
const TextureID kCheckerTexture(30001);
const TextureID kPassTexture(30002);

// The holder goes into program creation, and later draws read the parameters and channel bindings
// from it, so it has to live as long as the program is used.
struct SceneProgram
{
    GpuProgramCreationHolder holder;
    GpuProgram* program = nullptr;
    explicit SceneProgram(const char* name) : holder(nullptr, name) {}
};

/// Everything a scene made on one device, destroyed with it.
class Scene
{
public:
    explicit Scene(GfxDevice& device) : m_Device(device), m_Sheet(kMemTempAlloc) {}
    // Must run while the device is alive, so both drawing functions close the scene's block before
    // they destroy the device. The null checks allow for a Scene whose Draw failed halfway or
    // never ran.
    ~Scene()
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device.DeleteBuffer(buffer);
        for (SceneProgram* p : {&m_Colour, &m_Texture, &m_Tint})
            if (p->program)
                m_Device.DestroyGpuProgram(p->program);
        for (RenderSurfaceBase* s : {m_Target, m_TargetDepth, m_Pass, m_PassDepth})
            if (s)
                m_Device.DestroyRenderSurface(&s);
        m_Device.DeleteTexture(kCheckerTexture);
    }

    // Creates the resources, draws the frame and returns its pixels tightly packed. Call it once
    // per Scene: a second call would overwrite pointers the destructor needs. Apart from the
    // display list and the work in Use, both devices get the same calls in the same order, on
    // which the byte comparison depends.
    std::vector<uint8_t> Draw()
    {
        GfxDevice& d = m_Device;
        for (SceneProgram* p : {&m_Colour, &m_Texture, &m_Tint})
        {
            const std::string source = ReadGlslTestShader(p == &m_Colour    ? "color100.glsl"
                                                          : p == &m_Texture ? "texture100.glsl"
                                                                            : "tint100.glsl");
            p->program = d.CreateGpuProgram(kGlslProgram, source.c_str(), &p->holder);
            EXPECT_NE(p->program, nullptr);
        }
        uint8_t texels[2][2][4] = {{{200, 10, 10, 255}, {10, 200, 10, 255}}, {{10, 10, 200, 255}, {200, 200, 10, 255}}};
        d.UploadTexture2D(kCheckerTexture, kTexDim2D, &texels[0][0][0], sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0,
                          0, 0);
        // Point sampling keeps the texels exact. At pixel 20 the checker quad's u is 4.5 / 16 =
        // 0.28, past the first texel's centre at 0.25, so linear filtering would blend in the
        // neighbour and red would fall below 200.
        GfxTextureSamplingParams point;
        point.filterMode = 0;
        point.wrapMode = 1;
        d.SetTextureParams(kCheckerTexture, kTexDim2D, point);
        m_Target = d.CreateRenderColorSurface(TextureID(), kFrame, kFrame, 1, 1, kTexDim2D, 0, 0);
        m_TargetDepth = d.CreateRenderDepthSurface(TextureID(), kFrame, kFrame, 1, kTexDim2D, 2, 0);
        // The colour surface is tied to kPassTexture, so what is cleared into it can later be
        // sampled under that ID.
        m_Pass = d.CreateRenderColorSurface(kPassTexture, 8, 8, 1, 1, kTexDim2D, 0, 0);
        m_PassDepth = d.CreateRenderDepthSurface(TextureID(), 8, 8, 1, kTexDim2D, 2, 0);

        d.BeginFrame();
        Matrix4x4f projection, identity;
        // Maps one unit to one pixel, so the vertex positions below can be read as pixel positions
        // in the 32 by 32 frame.
        projection.SetOrtho(0.0f, float(kFrame), 0.0f, float(kFrame), -1.0f, 1.0f);
        identity.SetIdentity();

        // The pass into a texture of its own, sampled below.
        Bind(m_Pass, 8);
        d.Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.8f, 1.0f), 1.0f, 0);

        Bind(m_Target, kFrame);
        d.SetProjectionMatrix(projection);
        d.SetViewMatrix(identity);
        d.SetWorldMatrix(identity);
        d.Clear(kGfxClearAll, ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        // Limits the next clear to x and y from 24 to 31. It has to be off again before the draws,
        // which would otherwise be clipped to that corner.
        d.SetScissorRect({24, 24, 8, 8});
        d.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
        d.DisableScissor();

        // Twelve bytes of position and four of colour: the layout's offset 12 and the stride 16
        // rest on this.
        struct ColourVertex
        {
            float x, y, z;
            uint8_t rgba[4];
        };
        const ColourVertex triangle[] = {
            {1.3f, 1.6f, 0, {255, 0, 0, 255}}, {15.2f, 3.4f, 0, {0, 255, 0, 255}}, {6.7f, 14.1f, 0, {0, 0, 255, 255}}};
        VertexChannelsLayout colourLayout = {};
        colourLayout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        colourLayout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
        Use(m_Colour);
        // The index order 0, 2, 1 makes the triangle clockwise with y pointing up, like the other
        // triangles of the scene.
        DrawIndexed(triangle, sizeof(triangle), sizeof(ColourVertex), {0, 2, 1}, colourLayout, m_Colour);

        struct UVVertex
        {
            float x, y, z, u, v;
        };
        VertexChannelsLayout uvLayout = {};
        uvLayout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        uvLayout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
        const UVVertex quad[] = {{16, 0, 0, 0, 0}, {32, 0, 0, 1, 0}, {32, 16, 0, 1, 1}, {16, 16, 0, 0, 1}};
        // Set before Use, because Use turns the sheet's current values into the program's. For the
        // same reason Use is called again for the second quad, although the program does not
        // change.
        m_Sheet.SetTextureEnv(FastPropertyName("_MainTex").index, kCheckerTexture.m_ID, kTexDim2D);
        Use(m_Texture);
        DrawIndexed(quad, sizeof(quad), sizeof(UVVertex), {0, 2, 1, 0, 3, 2}, uvLayout, m_Texture);
        const UVVertex passQuad[] = {{0, 16, 0, 0, 0}, {8, 16, 0, 1, 0}, {8, 24, 0, 1, 1}, {0, 24, 0, 0, 1}};
        m_Sheet.SetTextureEnv(FastPropertyName("_MainTex").index, kPassTexture.m_ID, kTexDim2D);
        Use(m_Texture);
        DrawIndexed(passQuad, sizeof(passQuad), sizeof(UVVertex), {0, 2, 1, 0, 3, 2}, uvLayout, m_Texture);

        // Immediate-mode quads: two quads through the device's dynamic VBO.
        Use(m_Colour);
        DynamicVBO& vbo = d.GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        if (vbo.GetChunk(sizeof(ColourVertex), 8, 12, kPrimitiveTriangles, chunk))
        {
            ColourVertex* v = static_cast<ColourVertex*>(chunk.vertexPointer);
            uint16_t* i = static_cast<uint16_t*>(chunk.indexPointer);
            // Each quad has four vertices and six indices, so the second starts at vertex 4 and
            // index 6, with the indices 4, 6, 5, 4, 7, 6. The greens are 100 and 200, which tells
            // the two apart in the frame.
            for (int q = 0; q < 2; ++q)
            {
                const float x = 10.0f + 4.0f * q, y = 18.0f;
                const uint8_t g = uint8_t(100 + 100 * q);
                v[4 * q + 0] = {x, y, 0, {0, g, 255, 255}};
                v[4 * q + 1] = {x + 3, y, 0, {0, g, 255, 255}};
                v[4 * q + 2] = {x + 3, y + 3, 0, {0, g, 255, 255}};
                v[4 * q + 3] = {x, y + 3, 0, {0, g, 255, 255}};
                const uint16_t base = uint16_t(4 * q);
                const uint16_t tri[6] = {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3),
                                         uint16_t(base + 2)};
                std::memcpy(i + 6 * q, tri, sizeof(tri));
            }
            // Releases exactly the counts filled above; the null range in the draw then covers the
            // whole chunk.
            vbo.ReleaseChunk(chunk, 8, 12);
            vbo.DrawChunk(chunk, m_Colour.holder.GetChannelBindings(), 0, d.GetVertexDeclaration(colourLayout),
                          nullptr);
        }

        // A list of one tinted quad, played twice with the colour changed between.
        VertexChannelsLayout positionLayout = {};
        positionLayout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        const float tinted[] = {20, 20, 0, 30, 20, 0, 30, 30, 0, 20, 30, 0};
        const int colourID = FastPropertyName("_Color").index;
        m_Sheet.SetVector(colourID, Vector4f(1.0f, 0.0f, 1.0f, 1.0f), 0);
        // Lists are used through the client only. The plain device draws the quad twice by hand,
        // which must leave the same pixels.
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(&d);
        GfxDisplayList* list = nullptr;
        if (client != nullptr)
        {
            EXPECT_TRUE(client->StartRecordingDisplayList());
            Use(m_Tint);
            DrawIndexed(tinted, sizeof(tinted), 12, {0, 2, 1, 0, 3, 2}, positionLayout, m_Tint);
            // Finishing also plays the list once, which stands for the first, magenta draw. The
            // sheet is handed over so that the colour becomes a value that a later call can
            // replace.
            EXPECT_TRUE(client->FinishRecordingDisplayList(list, &m_Sheet));
            EXPECT_NE(list, nullptr);
        }
        else
        {
            Use(m_Tint);
            DrawIndexed(tinted, sizeof(tinted), 12, {0, 2, 1, 0, 3, 2}, positionLayout, m_Tint);
        }
        // Changed after the first play and before the second. Both cover the same 10 by 10 area,
        // so the frame ends up yellow only if the call uses the new value and not the recorded
        // one.
        m_Sheet.SetVector(colourID, Vector4f(1.0f, 1.0f, 0.0f, 1.0f), 0);
        if (list != nullptr)
            list->Call(&m_Sheet);
        else
        {
            Use(m_Tint);
            DrawIndexed(tinted, sizeof(tinted), 12, {0, 2, 1, 0, 3, 2}, positionLayout, m_Tint);
        }

        // Read while m_Target is still bound and before the frame ends. Copying row by row keeps
        // the result packed whatever the image's own row pitch is.
        ImageBuffer image(kFrame, kFrame, kTexFormatRGBA32);
        EXPECT_TRUE(d.ReadbackImage(image, 0, 0, kFrame, kFrame, 0, 0));
        std::vector<uint8_t> pixels(size_t(kFrame) * kFrame * 4);
        for (int y = 0; y < kFrame; ++y)
            std::memcpy(&pixels[size_t(y) * kFrame * 4], image.GetRowPtr(y), size_t(kFrame) * 4);
        d.EndFrame();
        d.PresentFrame();
        // Waits until the frame's commands have run, so that CheckGL sees their errors and the
        // list is no longer being played when it is released.
        d.FinishRendering();
        CheckGL("the frame");
        if (list != nullptr)
            list->ReleaseAndDelete();
        return pixels;
    }

    /// Errors stay with the shared context: a later test would see them.
    void CheckGL(const char* where)
    {
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(&m_Device);
        GfxDeviceGLES* gles = static_cast<GfxDeviceGLES*>(client ? client->GetRealDevice() : &m_Device);
        // glGetError answers for the context current on the calling thread, so with a client this
        // thread has to own the device during the query. Ownership goes back before the result is
        // judged.
        if (client)
            client->AcquireThreadOwnership();
        const GLenum error = gles->Api().gl.glGetError();
        if (client)
            client->ReleaseThreadOwnership();
        EXPECT_EQ(error, GLenum(GL_NO_ERROR)) << where << (client ? " through the client" : " directly");
    }
private:
    void Bind(RenderSurfaceBase* color, int size)
    {
        GfxRenderTargetSetup setup;
        // Zeroes the whole setup, so the colour slots and fields not set below hold no stray
        // values.
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = color;
        // A null depth would be the back buffer's through the client: each target has its own.
        setup.depth = color == m_Target ? m_TargetDepth : m_PassDepth;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device.SetRenderTargets(setup);
        m_Device.SetViewport({0, 0, size, size});
    }
    /// The program with the sheet's values: the client prepares them itself; the OpenGL ES
    /// device is handed them prepared, as the client's direct path does.
    void Use(SceneProgram& p)
    {
        GpuProgramStages stages;
        stages.programs[kShaderVertex] = p.program;
        stages.params[kShaderVertex] = &p.holder.GetParams();
        if (dynamic_cast<GfxDeviceClient*>(&m_Device) != nullptr)
        {
            m_Device.SetShadersMainThread(stages, &m_Sheet, nullptr);
            return;
        }
        // These bytes live only until Use returns, so the device must have taken what it needs by
        // the end of the call below.
        dynamic_array<uint8_t> values(kMemTempAlloc);
        bool missing = false;
        p.holder.GetParams().PrepareValues(&m_Sheet, nullptr, values, 0, nullptr, &missing);
        // The scene supplies a program and values for the vertex stage only; the slots after it
        // are null.
        const uint8_t* byStage[kShaderTypeCount] = {nullptr, values.data()};
        static_cast<GfxThreadableDevice&>(m_Device).SetShadersThreadable(stages, byStage);
    }
    // Makes new buffers for each draw. The vertex count follows from the sizes: the triangle's 48
    // bytes at stride 16 give 3, a textured quad's 80 bytes at stride 20 give 4. Indices are 16
    // bits wide, hence two bytes each.
    void DrawIndexed(const void* vertices, uint32_t bytes, uint32_t stride, const std::vector<uint16_t>& indices,
                     const VertexChannelsLayout& layout, SceneProgram& p)
    {
        VertexStreamSource stream;
        stream.buffer = Buffer(false, vertices, bytes);
        stream.stride = stride;
        GfxBuffer* indexBuffer = Buffer(true, indices.data(), uint32_t(indices.size() * 2));
        DrawBuffersRange range;
        range.indexCount = uint32_t(indices.size());
        range.vertexCount = bytes / stride;
        m_Device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, m_Device.GetVertexDeclaration(layout),
                             &p.holder.GetChannelBindings());
    }
    // The buffer is kept until the destructor, not just for one draw: a recorded list still needs
    // it when it is called later.
    GfxBuffer* Buffer(bool index, const void* data, uint32_t size)
    {
        GfxBuffer* buffer = index ? m_Device.CreateIndexBuffer() : m_Device.CreateVertexBuffer();
        m_Device.UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, size, data);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // Not owned; it must outlive the scene, whose destructor still uses it.
    GfxDevice& m_Device;
    ShaderPropertySheet m_Sheet;
    SceneProgram m_Colour{"Colour"}, m_Texture{"Texture"}, m_Tint{"Tint"};
    RenderSurfaceBase* m_Target = nullptr;
    RenderSurfaceBase* m_TargetDepth = nullptr;
    RenderSurfaceBase* m_Pass = nullptr;
    RenderSurfaceBase* m_PassDepth = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
};

// Returns the frame of the plain OpenGL ES device, or an empty vector if no context or device
// could be had, which the caller notices by the size.
std::vector<uint8_t> DrawDirectly()
{
    GLContext* context = AcquireSharedGLTestContext();
    if (context == nullptr)
        return {};
    TestShellGLES shell(context);
    InitializeGraphicsCaps();
    ConsoleCapture quiet;
    GfxDevice* device = CreateGLESGfxDevice(kGfxLevelES3);
    if (device == nullptr)
        return {};
    // Here one object serves as both the current and the real device; the client path registers
    // only the client itself.
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    std::vector<uint8_t> pixels;
    {
        Scene scene(*device);
        pixels = scene.Draw();
    }
    DestroyRealGfxDevice();
    SetGfxDevice(nullptr);
    InitializeGraphicsCaps();
    return pixels;
}

// Draws the same scene, but on a client with a render thread over the real device. An empty vector
// again means that no context or client was available.
std::vector<uint8_t> DrawThroughTheClient()
{
    GLContext* context = AcquireSharedGLTestContext();
    if (context == nullptr)
        return {};
    TestShellGLES shell(context);
    OrvexShellFunctions functions = GetOrvexShellFunctions();
    functions.selectedRenderingAPI = [] { return 3; };
    OrvexRegisterShellFunctions(functions);
    InitializeGraphicsCaps();
    ConsoleCapture quiet;
    GfxDeviceClient* client =
        static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    if (client == nullptr)
        return {};
    EXPECT_TRUE(client->GetWorker()->IsRunningThreaded());
    SetGfxDevice(client);
    std::vector<uint8_t> pixels;
    {
        Scene scene(*client);
        pixels = scene.Draw();
    }
    // The scene's destructor has just sent its deletions through the client; they have to run
    // before the client is destroyed.
    client->FinishRendering();
    SetGfxDevice(nullptr);
    ORVEX_DELETE(client, kMemGfxDevice);
    InitializeGraphicsCaps();
    return pixels;
}

// Two equal frames could both be blank, so single pixels of the direct frame are checked as well;
// the equality carries those findings over to the threaded one.
TEST(GfxDeviceClientProof, TheSceneThroughTheRenderThreadIsTheSameBytesAsDrawnDirectly)
{
    const std::vector<uint8_t> direct = DrawDirectly();
    ASSERT_EQ(direct.size(), size_t(kFrame) * kFrame * 4) << "Mesa's surfaceless EGL";
    const std::vector<uint8_t> threaded = DrawThroughTheClient();
    ASSERT_EQ(threaded.size(), direct.size());
    EXPECT_EQ(threaded, direct);
    // Row 0 is y = 0 of the projection. Pixel (25, 25) starts at byte (25 * 32 + 25) * 4 = 3300.
    auto pixel = [&](int x, int y) { return &direct[(size_t(y) * kFrame + x) * 4]; };
    EXPECT_EQ(pixel(25, 25)[0], 255) << "the second play's yellow";
    EXPECT_EQ(pixel(25, 25)[1], 255);
    EXPECT_EQ(pixel(25, 25)[2], 0);
    // The pass was cleared to blue 0.8, and 0.8 * 255 = 204.
    EXPECT_NEAR(pixel(3, 20)[2], 204, 1) << "the pass's colour, sampled";
    // The clear's green of 0.5 is 127.5 in bytes and may round either way. Row 30 lies just above
    // the tinted quad, which ends at y = 30, so the clear still shows there.
    EXPECT_NEAR(pixel(28, 30)[1], 128, 1) << "the scissored clear";
    EXPECT_EQ(pixel(20, 4)[0], 200) << "the textured quad's first texel";
    EXPECT_EQ(pixel(11, 19)[1], 100) << "the first immediate quad";
    EXPECT_EQ(pixel(15, 19)[1], 200) << "the second";
    EXPECT_NE(pixel(6, 5)[0], 128) << "the triangle covers the clear";
}
} // namespace
