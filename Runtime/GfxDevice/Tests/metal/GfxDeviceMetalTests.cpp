// The Metal device on our own Metal: start-up, lazily opened passes and their load actions,
// clears, viewport flipping, draws and their statistics, the buffers and the constant ring,
// the fixed capabilities, and one whole frame handed over and completed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/HostScreen.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/metal/MetalTestShell.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Copies the selector names in the order they were recorded, so a whole pass can be compared with
// one expected list. A null encoder gives an empty list, which then fails as a readable mismatch
// instead of a crash.
std::vector<std::string> Selectors(const mtl::CommandEncoder* e)
{
    std::vector<std::string> out;
    if (e)
        for (const mtl::Call& c : e->Calls())
            out.emplace_back(c.selector);
    return out;
}

// Returns the nth recorded call with this selector, counting from 0. The decrement sits behind the
// && and so runs on matches alone: with nth = 1 the first match compares 1 with 0 and leaves 0,
// and the second match is returned. Gives null when there are too few matches. The encoder must
// not be null, and the result points into its own list.
const mtl::Call* FindCall(const mtl::CommandEncoder* e, const char* selector, int nth = 0)
{
    for (const mtl::Call& c : e->Calls())
        if (std::strcmp(c.selector, selector) == 0 && nth-- == 0)
            return &c;
    return nullptr;
}

// The shell hands the command buffer out as an untyped pointer, hence the cast. It is null between
// the hand-over of one frame and the start of the next, so call this while a frame is open.
mtl::CommandBuffer* CurrentCommandBuffer() { return static_cast<mtl::CommandBuffer*>(OrvexCurrentMTLCommandBuffer()); }

// Gives each test a started frame on a 64 × 32 back buffer, plus the least a draw needs: a float3
// position declaration, a small vertex buffer and matching channel bindings. No GPU programs are
// bound, so pipelines fail to build here while draws are still recorded. Tests that need real
// pipelines use the derived fixture further down.
class GfxDeviceMetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shell comes first because the device asks its registered functions for the Metal
        // device while it starts up.
        shell = std::make_unique<MetalTestShell>();
        device = static_cast<GfxDeviceMetal*>(InitializeGfxDevice(0));
        // A fatal failure here skips the test body, but TearDown still runs, which is why TearDown
        // checks the device for null.
        ASSERT_NE(device, nullptr);
        // Supplies the command buffer and the display surfaces of the frame, so it has to run
        // before BeginFrame and before anything that records.
        MetalStartFrame(&shell->displayColor, &shell->displayDepth);
        device->BeginFrame();
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(layout);
        vertices = device->CreateVertexBuffer();
        // Twelve floats are 48 bytes: four vertices at the 12-byte stride used below. Indexed
        // draws rely on there being four.
        const float positions[12] = {};
        device->UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, sizeof(positions), positions);
        bindings.Bind(kShaderChannelVertex, 12);
    }
    void TearDown() override
    {
        // The buffer is given back while the shell is still alive, so this has to stay ahead of
        // the reset.
        if (device)
            device->DeleteBuffer(vertices);
        shell.reset();
    }

    // Draws one range from the fixture's vertex buffer. With an index buffer, count is the number
    // of indices and the vertex count is fixed at the four vertices the buffer holds. Without one,
    // count is the number of vertices, so the defaults give a single triangle.
    void Draw(GfxPrimitiveType topology = kPrimitiveTriangles, GfxBuffer* indices = nullptr, uint32_t count = 3)
    {
        VertexStreamSource stream{vertices, 12};
        DrawBuffersRange range;
        range.topology = topology;
        range.indexCount = indices ? count : 0;
        range.vertexCount = indices ? 4 : count;
        device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, &bindings);
    }

    // Builds the same setup on each call: zeroed load and store bytes, one colour surface, and -1
    // for no cube face. Tests change single fields of it, so that a difference in behaviour can be
    // put down to that field.
    GfxRenderTargetSetup BackBufferSetup() const
    {
        GfxRenderTargetSetup s = {};
        s.color[0] = device->GetBackBufferColorSurface();
        s.depth = device->GetBackBufferDepthSurface();
        s.colorCount = 1;
        s.cubemapFace = -1;
        return s;
    }

    std::unique_ptr<MetalTestShell> shell;
    // Borrowed from InitializeGfxDevice; the fixture never deletes it.
    GfxDeviceMetal* device = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Created in SetUp and owned by the fixture until TearDown returns it to the device.
    GfxBuffer* vertices = nullptr;
    ShaderChannelBindings bindings;
};

// Checks both views of the new device: the pointer that InitializeGfxDevice returns and the
// globally registered one must be the same object, and it must wrap the system Metal device.
TEST(GfxDeviceMetalStart, InitializingOverTheLayerRegistersTheMetalDevice)
{
    MetalTestShell shell;
    ConsoleCapture console;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
    EXPECT_NE(dynamic_cast<GfxDeviceMetal*>(device), nullptr);
    EXPECT_EQ(GetRealGfxDeviceUnchecked(), device);
    EXPECT_EQ(device->GetNativeGfxDevice(), mtl::GetSystemMetalDevice());
    const HostScreen* screen = HostScreen::GetMainScreen();
    char line[64];
    // The logged size is in pixels: the bounds times the screen scale, cut to whole numbers. The
    // expected line is built from the same screen, so the test holds for whatever size the shell
    // reports.
    std::snprintf(line, sizeof(line), "Init: screen size %ux%u\n",
                  unsigned(screen->GetBounds().size.width * screen->GetScale()),
                  unsigned(screen->GetBounds().size.height * screen->GetScale()));
    EXPECT_TRUE(console.Contains(line)) << console.GetText();
    EXPECT_TRUE(console.Contains("Initializing Metal device caps\n"));
    EXPECT_EQ(GetGraphicsCaps().rendererString, "Test CPU Metal");
}

// Replaces just the device getter and keeps the shell's other functions, so the missing Metal
// device is the one cause of the failure. Start-up must then return null and also leave no global
// device behind, since other code asks IsGfxDevice.
TEST(GfxDeviceMetalStart, WithoutAMetalDeviceThereIsNoDevice)
{
    MetalTestShell shell;
    OrvexShellFunctions f = GetOrvexShellFunctions();
    f.getMetalDevice = [] { return static_cast<void*>(nullptr); };
    OrvexRegisterShellFunctions(f);
    EXPECT_EQ(InitializeGfxDevice(0), nullptr);
    EXPECT_FALSE(IsGfxDevice());
}

// Walks the load bytes through a switch of targets: 0 and 1 both load the old contents, 2 discards
// them. SetRenderTargets leaves no encoder open, the first draw opens one, and the second draw
// reuses it.
TEST_F(GfxDeviceMetalTest, ADrawAfterSetRenderTargetsOpensOnePassWithTheSetupsLoadAction)
{
    const struct
    {
        uint8_t loadByte;
        mtl::LoadAction expected;
    } cases[] = {{0, mtl::LoadActionLoad}, {1, mtl::LoadActionLoad}, {2, mtl::LoadActionDontCare}};
    for (const auto& c : cases)
    {
        // A texture target of its own, so that every case switches targets.
        RenderSurfaceMetal target;
        MetalTestShell::InitSurface(target, shell->colorTexture, true);
        target.backBuffer = 0;
        GfxRenderTargetSetup setup = BackBufferSetup();
        setup.color[0] = &target;
        setup.colorLoadAction[0] = c.loadByte;
        // The command buffer keeps the encoders of the earlier cases, so the test compares against
        // the count before the switch. An increase of one after two draws shows that they share a
        // pass.
        const size_t encodersBefore = CurrentCommandBuffer()->Encoders().size();
        device->SetRenderTargets(setup);
        EXPECT_EQ(MetalCurrentRenderEncoder(), nullptr) << "the pass opens lazily";
        Draw();
        Draw();
        ASSERT_EQ(CurrentCommandBuffer()->Encoders().size(), encodersBefore + 1) << int(c.loadByte);
        const mtl::RenderCommandEncoder* e = MetalCurrentRenderEncoder();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Pass().colorAttachments[0].loadAction, c.expected) << int(c.loadByte);
        EXPECT_EQ(e->Pass().colorAttachments[0].storeAction, mtl::StoreActionStore);
        EXPECT_EQ(e->Pass().depthAttachment.texture, shell->depthTexture);
        // Goes back to the back buffer before target leaves scope, and makes the next case a real
        // switch again.
        device->SetRenderTargets(BackBufferSetup());
    }
}

// Load and store bytes matter when a pass opens; they do not tell one set of targets from another.
// Setting the same surfaces with other bytes must keep the encoder open and leave the switch
// counter alone, or repeated setups would split passes for nothing.
TEST_F(GfxDeviceMetalTest, SetupsThatDifferOnlyInLoadBytesKeepThePass)
{
    Draw();
    const mtl::RenderCommandEncoder* open = MetalCurrentRenderEncoder();
    const int switches = device->GetFrameStats().GetDevice().renderTargetSwitches;
    GfxRenderTargetSetup setup = BackBufferSetup();
    setup.colorLoadAction[0] = 2;
    setup.depthLoadAction = 2;
    setup.colorStoreAction[0] = 1;
    device->SetRenderTargets(setup);
    Draw();
    EXPECT_EQ(MetalCurrentRenderEncoder(), open);
    EXPECT_FALSE(open->Ended());
    EXPECT_EQ(device->GetFrameStats().GetDevice().renderTargetSwitches, switches);
}

// Metal clears attachments through the load action at the start of a pass, so a clear in the
// middle of one has to end the encoder and begin another on the same textures.
TEST_F(GfxDeviceMetalTest, ClearEndsTheOpenPassAndOpensOneThatClearsTheSameTargets)
{
    Draw();
    // A small viewport is set on the first pass so that the check at the end can tell a reset
    // viewport from an inherited one.
    device->SetViewport({4, 4, 8, 8});
    mtl::RenderCommandEncoder* first = MetalCurrentRenderEncoder();
    device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1, 0, 0, 1), 0.5f, 0);
    mtl::RenderCommandEncoder* second = MetalCurrentRenderEncoder();
    ASSERT_NE(second, first);
    EXPECT_TRUE(first->Ended());
    const mtl::RenderPassDescriptor& pass = second->Pass();
    EXPECT_EQ(pass.colorAttachments[0].texture, shell->colorTexture);
    EXPECT_EQ(pass.colorAttachments[0].loadAction, mtl::LoadActionClear);
    EXPECT_EQ(pass.depthAttachment.loadAction, mtl::LoadActionClear);
    EXPECT_DOUBLE_EQ(pass.depthAttachment.clearDepth, 0.5);
    const mtl::Call* viewport = FindCall(second, "setViewport:");
    ASSERT_NE(viewport, nullptr);
    // The six arguments are x, y, width, height, near and far. The 8 × 8 viewport set on the first
    // pass is not carried over.
    EXPECT_EQ(std::vector<double>(viewport->args, viewport->args + 6), (std::vector<double>{0, 0, 64, 32, 0, 1}))
        << "the full target again";
}

// The engine counts y from the bottom and Metal from the top, so a back buffer rectangle is sent
// with y = 32 - (y + height), after the part above the target is cut off. The getter keeps
// returning the caller's rectangle, not the flipped one.
TEST_F(GfxDeviceMetalTest, BackBufferViewportsAreFlippedButReadBackAsGiven)
{
    Draw();
    // First case: 32 - (0 + 8) = 24. Second: the top would be 30 + 8 = 38, which is cut to 32,
    // leaving height 2 at y = 0. Third: y = 40 lies above the target, so the height becomes 0.
    // Last: the full target maps to itself.
    const struct
    {
        RectInt given;
        RectInt sent;
    } cases[] = {
        {{0, 0, 10, 8}, {0, 24, 10, 8}},
        {{2, 30, 10, 8}, {2, 0, 10, 2}},  // half above the top edge: cut
        {{0, 40, 10, 8}, {0, 0, 10, 0}},  // wholly above: nothing left
        {{0, 0, 64, 32}, {0, 0, 64, 32}},
    };
    for (const auto& c : cases)
    {
        device->SetViewport(c.given);
        EXPECT_EQ(device->GetViewport(), c.given);
        const mtl::RenderCommandEncoder* e = MetalCurrentRenderEncoder();
        // The fixture's draw opened a pass, so the viewport goes to the encoder at once and is its
        // latest call.
        const mtl::Call& sent = e->Calls().back();
        ASSERT_STREQ(sent.selector, "setViewport:");
        EXPECT_EQ(RectInt({int(sent.args[0]), int(sent.args[1]), int(sent.args[2]), int(sent.args[3])}), c.sent)
            << c.given.y;
    }
    // The scissor flips the same way and is sent alone.
    const size_t calls = MetalCurrentRenderEncoder()->Calls().size();
    device->SetScissorRect({0, 0, 10, 8});
    EXPECT_EQ(device->GetScissorRect(), RectInt({0, 0, 10, 8}));
    ASSERT_EQ(MetalCurrentRenderEncoder()->Calls().size(), calls + 1);
    EXPECT_STREQ(MetalCurrentRenderEncoder()->Calls().back().selector, "setScissorRect:");
    EXPECT_EQ(MetalCurrentRenderEncoder()->Calls().back().args[1], 24.0);
    // Setting the rectangle stores and sends it but does not switch the scissor test on.
    EXPECT_FALSE(device->IsScissorEnabled());

    // A texture target is not flipped.
    RenderSurfaceMetal target;
    MetalTestShell::InitSurface(target, shell->colorTexture, true);
    target.backBuffer = 0;
    GfxRenderTargetSetup setup = BackBufferSetup();
    setup.color[0] = &target;
    device->SetRenderTargets(setup);
    // Opens the pass on the new target first, so that the viewport set next is recorded straight
    // away and can be read from the back of the list.
    Draw();
    device->SetViewport({0, 0, 10, 8});
    EXPECT_EQ(MetalCurrentRenderEncoder()->Calls().back().args[1], 0.0);
}

// A bound shader input without a matching mesh channel still needs data, so the device binds a
// small default buffer at index 5. Its 16 bytes are four floats of 1.0, which makes a missing
// colour read as white.
TEST_F(GfxDeviceMetalTest, AShaderInputTheMeshLacksReadsOnesFromBufferFive)
{
    bindings.Bind(kShaderChannelColor, 13); // the mesh has no colour
    Draw();
    const mtl::RenderCommandEncoder* e = MetalCurrentRenderEncoder();
    // The loop has no break, so this ends up as the last buffer bound at index 5. The index is the
    // second recorded argument; the offset is the first.
    const mtl::Call* bind = nullptr;
    for (const mtl::Call& c : e->Calls())
        if (std::strcmp(c.selector, "setVertexBuffer:offset:atIndex:") == 0 && c.args[1] == 5)
            bind = &c;
    ASSERT_NE(bind, nullptr);
    const auto* buffer = static_cast<const mtl::Buffer*>(bind->object);
    ASSERT_EQ(buffer->Length(), 16u);
    const float* ones = static_cast<const float*>(const_cast<mtl::Buffer*>(buffer)->Contents());
    EXPECT_EQ(std::vector<float>(ones, ones + 4), (std::vector<float>{1, 1, 1, 1}));

    // With every input supplied the default stream is not bound.
    ShaderChannelBindings full;
    full.Bind(kShaderChannelVertex, 12);
    bindings = full;
    // The encoder is the same one and still holds the earlier default-stream binding, so the
    // search starts at the calls the second draw adds.
    const size_t before = e->Calls().size();
    Draw();
    for (size_t i = before; i < e->Calls().size(); ++i)
        EXPECT_FALSE(std::strcmp(e->Calls()[i].selector, "setVertexBuffer:offset:atIndex:") == 0 &&
                     e->Calls()[i].args[1] == 5);
}

// Checks how index counts become primitive counts: 8 indices as quads are two quads or four
// triangles, 6 are two triangles, 6 - 2 = 4 strip triangles, 3 lines, 6 - 1 = 5 strip segments or
// 6 points.
TEST_F(GfxDeviceMetalTest, PrimitiveCountsPerTopology)
{
    GfxBuffer* indices = device->CreateIndexBuffer();
    // The values stay within 0 to 3, as the vertex buffer holds four vertices, and eight indices
    // cover the largest count in the table.
    const uint16_t quad[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    device->UpdateBuffer(indices, kGfxBufferModeImmutable, 0, sizeof(quad), quad);
    const struct
    {
        GfxPrimitiveType topology;
        uint32_t count;
        int primitives;
        mtl::PrimitiveType metal;
    } cases[] = {
        {kPrimitiveQuads, 8, 4, mtl::PrimitiveTypeTriangle},
        {kPrimitiveTriangles, 6, 2, mtl::PrimitiveTypeTriangle},
        {kPrimitiveTriangleStrip, 6, 4, mtl::PrimitiveTypeTriangleStrip},
        {kPrimitiveLines, 6, 3, mtl::PrimitiveTypeLine},
        {kPrimitiveLineStrip, 6, 5, mtl::PrimitiveTypeLineStrip},
        {kPrimitivePoints, 6, 6, mtl::PrimitiveTypePoint},
    };
    for (const auto& c : cases)
    {
        // The counter adds up over the frame, so each case looks at the difference. Despite its
        // name it also counts lines and points.
        const int before = device->GetFrameStats().GetDraw().drawTriangles;
        Draw(c.topology, indices, c.count);
        EXPECT_EQ(device->GetFrameStats().GetDraw().drawTriangles - before, c.primitives) << int(c.topology);
        const mtl::Call& draw = MetalCurrentRenderEncoder()->Calls().back();
        EXPECT_STREQ(draw.selector, "drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:");
        EXPECT_EQ(draw.args[0], c.metal);
        EXPECT_EQ(draw.args[1], c.count);
    }
    device->DeleteBuffer(indices);
}

// A program that writes no values of its own, so whatever turns up in the constant block comes
// from the device's built-in matrices.
struct NoApplyProgram : GpuProgram
{
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

// Follows one draw through the constant ring. The vertex stage reserves 160 bytes and the fragment
// stage 32; each is rounded up to 256, so the fragment part starts at 256 and the block is 512
// bytes long. The draw fills the block, binds it at both stages and moves the ring on to the next
// block.
TEST_F(GfxDeviceMetalTest, DrawsWriteTheBuiltinMatricesIntoTheStagesBlockAndBindIt)
{
    // Destroying a program frees it, as the device allocated it.
    GpuProgram* vertex = ORVEX_NEW(NoApplyProgram, kMemGfxDevice)();
    // Lives on the stack, so unlike the vertex program it must not be handed to DestroyGpuProgram,
    // which frees its argument.
    NoApplyProgram fragment;
    GpuProgramParameters vertexParams, fragmentParams;
    vertexParams.AddConstantBuffer("VGlobals", 0, 160);
    vertexParams.AddMatrixParam(64, 0, "glstate_matrix_mvp", 4, 4, 0, nullptr);
    vertexParams.AddMatrixParam(150, 0, "_Object2World", 4, 4, 0, nullptr); // runs past the buffer: skipped
    fragmentParams.AddConstantBuffer("FGlobals", 0, 32);
    GpuProgramStages stages;
    stages.programs[kShaderVertex] = vertex;
    stages.params[kShaderVertex] = &vertexParams;
    stages.programs[kShaderFragment] = &fragment;
    stages.params[kShaderFragment] = &fragmentParams;
    Matrix4x4f world;
    // A translation makes the world matrix differ from identity, so a matrix product that left it
    // out would not match.
    world.Get(0, 3) = 3.0f;
    device->SetProjectionMatrix(Matrix4x4f());
    device->SetViewMatrix(Matrix4x4f());
    device->SetWorldMatrix(world);
    device->SetShadersThreadable(stages, nullptr);
    EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
    ConstantBufferRingMetal& ring = device->ConstantRing();
    EXPECT_EQ(ring.StageOffset(kShaderFragment), 256u);
    // Has to be read before the draw, because the draw commits the block and advances the start.
    const uint32_t start = ring.BlockStart();
    Draw();

    const mtl::RenderCommandEncoder* e = MetalCurrentRenderEncoder();
    const mtl::Call* vbind = FindCall(e, "setVertexBuffer:offset:atIndex:");
    const mtl::Call* fbind = FindCall(e, "setFragmentBuffer:offset:atIndex:");
    ASSERT_NE(vbind, nullptr);
    ASSERT_NE(fbind, nullptr);
    EXPECT_EQ(vbind->args[0], start);
    EXPECT_EQ(vbind->args[1], 0) << "constants at buffer index 0";
    EXPECT_EQ(fbind->args[0], start + 256);
    auto* constants = static_cast<uint8_t*>(const_cast<mtl::Buffer*>(static_cast<const mtl::Buffer*>(vbind->object))->Contents());
    Matrix4x4f projection, mvp;
    // The expected product uses the projection as the device reports it, since that may differ
    // from the identity matrix that was set.
    device->GetDeviceProjectionMatrix(projection);
    const Matrix4x4f expected = projection * world;
    std::memcpy(mvp.m_Data, constants + start + 64, 64);
    // The comparison is bit for bit over sixteen floats, so the device must multiply in the same
    // order as the line above.
    EXPECT_EQ(std::memcmp(mvp.m_Data, expected.m_Data, 64), 0);
    const float zero[16] = {};
    // The skipped matrix would cover bytes 150 to 213 of a 160-byte buffer. The ten bytes from 150
    // to 159 lie inside the buffer and still have to be zero, which shows that the matrix is
    // dropped whole and not cut short.
    EXPECT_EQ(std::memcmp(constants + start + 150, zero, 10), 0) << "nothing written past the reserved constants";
    EXPECT_EQ(ring.BlockStart(), start + 512) << "the next draw's block follows";
    EXPECT_EQ(std::memcmp(constants + start + 512 + 64, expected.m_Data, 64), 0) << "copied forward";

    // Destroying a program that is still bound must also unbind it, or the next draw would use
    // freed memory.
    device->DestroyGpuProgram(vertex);
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
}

// Runs the frame in its full order: start, begin, clear, draw, end, present, take the command
// buffer, commit and wait. Between taking the buffer and the next MetalStartFrame there is no
// current command buffer.
TEST_F(GfxDeviceMetalTest, AWholeFrameClearsTheTargetAndCompletesOnAHelperThread)
{
    // The fixture's frame is handed over unused; the next one completes on a helper thread.
    mtl::Ref<mtl::CommandBuffer>::Adopt(MetalTakeFrameCommandBuffer());
    mtl::GetSystemMetalDevice()->SetCompletionOnHelperThread(true);
    MetalStartFrame(&shell->displayColor, &shell->displayDepth);
    // Read after MetalStartFrame, so it is this frame's own number, the one the completion handler
    // must report.
    const uint32_t frame = MetalFrameCounter().load();
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    Draw();
    device->EndFrame();
    device->PresentFramePlatform();
    mtl::Ref<mtl::CommandBuffer> buffer = mtl::Ref<mtl::CommandBuffer>::Adopt(MetalTakeFrameCommandBuffer());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(OrvexCurrentMTLCommandBuffer(), nullptr) << "handed over";
    buffer->Commit();
    // Completion runs on another thread, so the completed-frame counter may be read only after
    // this wait.
    buffer->WaitUntilCompleted();
    EXPECT_EQ(MetalCompletedFrame().load(), frame);

    // The clear opens the pass and the draw continues in it, so one encoder is enough for the
    // frame.
    ASSERT_EQ(buffer->Encoders().size(), 1u);
    // The exact list pins down the order in which state reaches a fresh pass. No
    // setRenderPipelineState: appears in it, because the fixture binds no programs and the
    // pipeline is nil.
    EXPECT_EQ(Selectors(buffer->Encoders()[0].Get()),
              (std::vector<std::string>{"setViewport:", "setScissorRect:", "setDepthStencilState:",
                                        "setStencilReferenceValue:",
                                        "setVertexBuffer:offset:atIndex:",
                                        "drawPrimitives:vertexStart:vertexCount:", "endEncoding"}));
    uint8_t pixel[4];
    shell->colorTexture->GetBytes(pixel, 4, mtl::Region::Make2D(5, 7, 1, 1), 0);
    // 0.25, 0.5 and 0.75 times 255 are 63.75, 127.5 and 191.25, stored as 64, 128 and 191. The
    // texture keeps blue first, so 191 leads.
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{191, 128, 64, 255})) << "BGRA";
    float depth = 0;
    shell->depthTexture->GetBytes(&depth, 4, mtl::Region::Make2D(0, 0, 1, 1), 0);
    EXPECT_EQ(depth, 1.0f);
    ASSERT_EQ(MetalTestShell::Presented().size(), 1u);
    EXPECT_EQ(MetalTestShell::Presented()[0].drawCalls, 1);
    EXPECT_EQ(MetalTestShell::Presented()[0].triangles, 1u);
    MetalStartFrame(&shell->displayColor, &shell->displayDepth);
    EXPECT_NE(OrvexCurrentMTLCommandBuffer(), buffer.Get()) << "the next frame has a buffer of its own";
}

// ---- Programs and state caches ---------------------------------------------------------------

constexpr const char* kVertexSource = "vertex float4 xlatMtlMain(uint id [[vertex_id]]) { return 0; }\n";
// Both sources call their function xlatMtlMain because that is the entry point the device looks
// up. A source that compiles but lacks the name gives an unsupported program.
constexpr const char* kFragmentSource = "fragment half4 xlatMtlMain() { return 1; }\n";

// Adds compiled programs to the base fixture, so that pipelines are really built and can be
// inspected.
class GfxDeviceMetalProgramTest : public GfxDeviceMetalTest
{
protected:
    void TearDown() override
    {
        // Runs before the base TearDown, while the device is still usable. Tests that create one
        // program leave the other pointer null, so DestroyGpuProgram is handed null here as well.
        if (device)
            for (GpuProgram* p : {vertex, fragment})
                device->DestroyGpuProgram(p);
        GfxDeviceMetalTest::TearDown();
    }
    // Types 23 and 24 are the vertex and fragment types in these tests. A type that is not Metal's
    // gives null, while a source that fails to compile gives a program that reports itself
    // unsupported. The caller has to destroy what it gets.
    GpuProgram* Create(int type, const char* source)
    {
        GpuProgramCreationHolder holder;
        return device->CreateGpuProgram(type, source, &holder);
    }
    // Stores the programs in the fixture's fields, so TearDown frees them. The name is set on the
    // fragment program and later serves as the pipeline's label. A failed assertion leaves just
    // this helper, not the calling test.
    void BindPrograms()
    {
        vertex = Create(23, kVertexSource);
        fragment = Create(24, kFragmentSource);
        ASSERT_TRUE(vertex && fragment);
        device->SetGpuProgramName(fragment, "Hidden/Test");
        GpuProgramStages stages;
        stages.programs[kShaderVertex] = vertex;
        stages.programs[kShaderFragment] = fragment;
        device->SetShadersThreadable(stages, nullptr);
    }
    // Lists the pipelines sent to the open pass, in order and with repeats, which lets tests tell
    // a pipeline that was found again from one that was sent again. It needs an open encoder, and
    // a new pass starts an empty list.
    std::vector<const mtl::RenderPipelineState*> BoundPipelines() const
    {
        std::vector<const mtl::RenderPipelineState*> out;
        for (const mtl::Call& c : MetalCurrentRenderEncoder()->Calls())
            if (std::strcmp(c.selector, "setRenderPipelineState:") == 0)
                out.push_back(static_cast<const mtl::RenderPipelineState*>(c.object));
        return out;
    }
    GpuProgram* vertex = nullptr;
    GpuProgram* fragment = nullptr;
};

// Covers the path from source text to pipeline: the programs compile, the first draw builds a
// pipeline from them and from the formats of the current targets, and a second, equal draw sends
// nothing new.
TEST_F(GfxDeviceMetalProgramTest, ProgramsOfTheMetalTypesCompileThroughTheRegisteredConstructor)
{
    BindPrograms();
    auto* v = dynamic_cast<GpuProgramMetal*>(vertex);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsSupported());
    EXPECT_EQ(v->Stage(), 1);
    EXPECT_EQ(static_cast<GpuProgramMetal*>(fragment)->Stage(), 2);
    ASSERT_NE(v->Function(), nullptr);
    EXPECT_EQ(v->Function()->Name(), "xlatMtlMain");
    EXPECT_EQ(Create(5, "void main() {}"), nullptr) << "GLSL types are not Metal's";

    Draw();
    const auto pipelines = BoundPipelines();
    ASSERT_EQ(pipelines.size(), 1u);
    ASSERT_NE(pipelines[0], nullptr);
    EXPECT_EQ(pipelines[0]->label, "Hidden/Test");
    const mtl::RenderPipelineDescriptor& d = pipelines[0]->descriptor;
    EXPECT_EQ(d.vertexFunction, v->Function());
    EXPECT_EQ(d.colorAttachments[0].pixelFormat, shell->colorTexture->GetPixelFormat());
    EXPECT_EQ(d.depthAttachmentPixelFormat, shell->depthTexture->GetPixelFormat());
    EXPECT_EQ(d.vertexDescriptor.attributes[0].format, 30u) << "float3";
    // Vertex stream 0 lands at buffer index 1, because index 0 is taken by the stage's constants.
    // The layout entry for the stride uses the same index.
    EXPECT_EQ(d.vertexDescriptor.attributes[0].bufferIndex, 1u);
    EXPECT_EQ(d.vertexDescriptor.layouts[1].stride, 12u);
    EXPECT_EQ(d.vertexDescriptor.layouts[1].stepFunction, mtl::VertexStepFunctionPerVertex);
    Draw();
    EXPECT_EQ(BoundPipelines().size(), 1u) << "the same pipeline is not sent again";
}

// Covers three failures: a compile error with a reason, a missing entry point, and a compile error
// without a reason. Each must still return a program object that can be asked whether it is
// supported, with the message in the console.
TEST_F(GfxDeviceMetalProgramTest, SourcesThatFailGiveUnsupportedProgramsWithTheirMessages)
{
    ConsoleCapture console;
    const std::string broken = std::string("fragment half4 f() {}\n") + mtl::kCompileFailureMarker + "\n";
    vertex = Create(23, broken.c_str());
    ASSERT_NE(vertex, nullptr);
    EXPECT_FALSE(vertex->IsSupported());
    EXPECT_EQ(static_cast<GpuProgramMetal*>(vertex)->Function(), nullptr);
    EXPECT_TRUE(console.Contains("Compilation failed\nprogram_source:2: error: compile failure\n\n"))
        << console.GetText();
    EXPECT_TRUE(console.Contains("fragment half4 f() {}")) << "the source follows";

    // This source compiles, but its function is called frag, so the failure comes from looking up
    // the entry point.
    fragment = Create(24, "fragment half4 frag() { return 1; }\n");
    ASSERT_NE(fragment, nullptr);
    EXPECT_FALSE(fragment->IsSupported());
    EXPECT_TRUE(console.Contains("Metal: Failed to get shader entry point 'xlatMtlMain'\n"));

    const std::string silent = std::string(mtl::kCompileFailureWithoutReasonMarker) + "\nsecond line\n";
    // Held in a local because both fixture fields are already in use, so the test has to destroy
    // it itself.
    GpuProgram* unexplained = Create(24, silent.c_str());
    ASSERT_NE(unexplained, nullptr);
    EXPECT_FALSE(unexplained->IsSupported());
    EXPECT_TRUE(console.Contains("Compilation failed\n\n\n")) << "two lines without a reason";
    EXPECT_TRUE(console.Contains("second line")) << "then the source";
    device->DestroyGpuProgram(unexplained);
}

TEST(MetalConstantValues, EachParameterIsStoredWithItsDeclaredType)
{
    // The second number is the byte offset in the block, the fourth the type, the fifth and sixth
    // the rows and columns, and the seventh is 1 for the matrix. A value in the chain refers to
    // its parameter by position in this list.
    const GpuProgramValueParam params[] = {
        {0, 0, 1, 2, 1, 4, 0, 0},  // bool4
        {0, 4, 1, 3, 4, 4, 1, 0},  // half4x4
        {0, 38, 1, 4, 1, 2, 0, 0}, // short2
        {0, 44, 1, 9, 1, 3, 0, 0}, // an unknown type writes ints
        {0, 57, 1, 0, 1, 4, 0, 0}, // float4, one byte past the block
    };
    // The input is a run of records, each a 4-byte index followed by floats, closed by the index
    // -1. Vectors take four floats in the chain even when fewer are stored: the short2 and the
    // three ints below are both followed by four.
    std::vector<uint8_t> chain;
    auto append = [&](int32_t index, const float* values, size_t count) {
        const uint8_t* i = reinterpret_cast<const uint8_t*>(&index);
        chain.insert(chain.end(), i, i + 4);
        const uint8_t* v = reinterpret_cast<const uint8_t*>(values);
        chain.insert(chain.end(), v, v + count * 4);
    };
    // Bools are stored as one byte each, and a value other than zero becomes 1, so 0.5 must not be
    // cut down to 0.
    const float boolValues[4] = {0.0f, 0.5f, 0.0f, 2.0f};
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    // 70000 does not fit into 16 bits and keeps its low half: 70000 - 65536 = 4464.
    const float shorts[4] = {-2.0f, 70000.0f, 0, 0};
    // Fractions are cut towards zero, so -3.9 becomes -3. A float of 1e20 is outside the int
    // range, where a plain C++ cast would be undefined.
    const float ints[4] = {-3.9f, 1e20f, 7.0f, 0};
    const float floats[4] = {1, 2, 3, 4};
    append(0, boolValues, 4);
    append(1, matrix, 16);
    append(2, shorts, 4);
    append(3, ints, 4);
    append(4, floats, 4);
    append(-1, nullptr, 0);
    // One byte longer than the size passed on, so a write of the last parameter would stay inside
    // this array: it would cover 57 to 72, and 57 + 16 = 73 exceeds 72. The 0xAB filling shows
    // which bytes were left alone.
    uint8_t block[73];
    std::memset(block, 0xAB, sizeof(block));
    const uint8_t* end = WriteMetalConstantValues(block, 72, params, 5, chain.data());
    // The returned pointer is just past the -1, so a caller can carry on with whatever follows the
    // list in the same buffer.
    EXPECT_EQ(end, chain.data() + chain.size());
    EXPECT_EQ(std::vector<int>(block, block + 4), (std::vector<int>{0, 1, 0, 1}));
    // The matrix fills bytes 4 to 35 with sixteen halves. The seventeenth entry reads bytes 36 and
    // 37, which lie before the next parameter at 38 and must keep their filling.
    uint16_t halves[17];
    std::memcpy(halves, block + 4, sizeof(halves));
    EXPECT_EQ(halves[0], 0x0000);
    EXPECT_EQ(halves[1], 0x3C00) << "1.0";
    // 15 is 1.875 × 2^3. The biased exponent 18 gives 0x4800 and the fraction 0.875 × 1024 = 896
    // adds 0x380.
    EXPECT_EQ(halves[15], 0x4B80) << "15.0";
    EXPECT_EQ(halves[16], 0xABAB) << "a half matrix writes 32 bytes";
    int16_t s[2];
    std::memcpy(s, block + 38, 4);
    EXPECT_EQ(s[0], -2);
    EXPECT_EQ(s[1], int16_t(uint16_t(70000)));
    int32_t i[3];
    std::memcpy(i, block + 44, 12);
    EXPECT_EQ(i[0], -3);
    EXPECT_EQ(i[1], INT32_MAX) << "a huge value saturates";
    EXPECT_EQ(i[2], 7);
    EXPECT_EQ(block[57], 0xAB) << "a value ending past the block is skipped";

    // The list has five parameters, so index 9 matches none. Without its declaration the reader
    // cannot tell how many floats to skip, and so it gives up with null.
    const int32_t stray[2] = {9, -1};
    EXPECT_EQ(WriteMetalConstantValues(block, 72, params, 5, reinterpret_cast<const uint8_t*>(stray)), nullptr)
        << "an index the list lacks stops the walk";
}

// Builds by hand the buffer that SetShadersThreadable reads for a stage: the global values, then
// the values of the constant buffer, then a texture count. Binding alone must put the values into
// the ring; no draw is needed.
TEST_F(GfxDeviceMetalProgramTest, BoundProgramsWriteTheirValuesIntoTheStageBlock)
{
    vertex = Create(23, kVertexSource);
    GpuProgramParameters params;
    GpuProgramParameters::NameList names;
    // The vector sits at offset 16 of 32 bytes, so a writer that ignored the offset would be
    // caught.
    const int cb = params.AddConstantBuffer("MetalTestValues", 0, 32);
    params.AddVectorParam(16, 0, 4, "_Tint", cb, &names);
    std::vector<uint8_t> buffer;
    auto appendInt = [&](int32_t v) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        buffer.insert(buffer.end(), p, p + 4);
    };
    appendInt(-1); // the global list is empty
    appendInt(0);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(tint), reinterpret_cast<const uint8_t*>(tint) + 16);
    appendInt(-1);
    appendInt(0); // no textures
    GpuProgramStages stages;
    stages.programs[kShaderVertex] = vertex;
    stages.params[kShaderVertex] = &params;
    const uint8_t* buffers[kShaderTypeCount] = {};
    buffers[kShaderVertex] = buffer.data();
    device->SetShadersThreadable(stages, buffers);
    // Nothing has been drawn since the programs were bound, so the ring still points at the block
    // that received the values.
    const uint8_t* block = device->ConstantRing().StagePointer(kShaderVertex);
    ASSERT_NE(block, nullptr);
    float written[4];
    std::memcpy(written, block + 16, sizeof(written));
    EXPECT_EQ(std::vector<float>(written, written + 4), std::vector<float>(tint, tint + 4));
    // Unbinds the stages before params and buffer go out of scope and before TearDown destroys the
    // program.
    device->SetShadersThreadable(GpuProgramStages(), nullptr);
}

// The depth-write flag is part of the pipeline key, so two draws that differ in nothing else build
// two pipelines. Going back to the first state must find the first pipeline in the cache.
TEST_F(GfxDeviceMetalProgramTest, DrawsDifferingInTheDepthWriteFlagMakeTwoPipelines)
{
    BindPrograms();
    GfxDepthState writes;
    GfxDepthState reads;
    reads.depthWrite = 0;
    const size_t before = device->StateCaches().PipelineCount();
    device->SetDepthState(device->CreateDepthState(writes));
    Draw();
    device->SetDepthState(device->CreateDepthState(reads));
    Draw();
    EXPECT_EQ(device->StateCaches().PipelineCount(), before + 2);
    const auto pipelines = BoundPipelines();
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_NE(pipelines[0], pipelines[1]);
    device->SetDepthState(device->CreateDepthState(writes));
    Draw();
    EXPECT_EQ(device->StateCaches().PipelineCount(), before + 2) << "the first is found again";
}

// Changes one part of the key per draw and counts the pipelines: one for the first two draws, then
// one more each for the missing colour input, the new stride and the absent bindings. Changing an
// object in place keeps its address, so comparing pointers would miss the second step.
TEST_F(GfxDeviceMetalProgramTest, TheDrawsPartOfThePipelineKeyIsComparedOnEveryDraw)
{
    BindPrograms();
    const size_t before = device->StateCaches().PipelineCount();
    Draw();
    Draw();
    EXPECT_EQ(device->StateCaches().PipelineCount(), before + 1);
    // The same bindings object changed in place: a colour input the mesh lacks reads the
    // default stream, which is another pipeline.
    bindings.Bind(kShaderChannelColor, 13);
    Draw();
    EXPECT_EQ(device->StateCaches().PipelineCount(), before + 2);
    // Three vertices at a stride of 16 need 48 bytes, exactly what the vertex buffer holds.
    VertexStreamSource wide{vertices, 16};
    DrawBuffersRange range;
    range.vertexCount = 3;
    device->DrawBuffers(nullptr, &wide, 1, &range, 1, declaration, &bindings);
    EXPECT_EQ(device->StateCaches().PipelineCount(), before + 3) << "another stride";
    device->DrawBuffers(nullptr, &wide, 1, &range, 1, declaration, nullptr);
    EXPECT_EQ(device->StateCaches().PipelineCount(), before + 4) << "no bindings";
    EXPECT_EQ(BoundPipelines().size(), 4u);
    // Makes the device forget what the encoder was last sent. The draw that follows equals the one
    // before it, so the fifth entry comes from the invalidation alone.
    device->InvalidateState();
    device->DrawBuffers(nullptr, &wide, 1, &range, 1, declaration, nullptr);
    EXPECT_EQ(BoundPipelines().size(), 5u) << "an invalidated state sends the pipeline again";
}

// Draws with three blend states. The default one, opaque and with full write mask, leaves blending
// off. A partial mask turns blending on with factors one and zero, which still gives the plain
// source colour.
TEST_F(GfxDeviceMetalProgramTest, BlendingIsEnabledUnlessOpaqueWithEveryChannel)
{
    BindPrograms();
    GfxBlendState opaque;
    GfxBlendState masked;
    masked.renderTargetWriteMask = 7;
    GfxBlendState alpha;
    // Colour and alpha get the same factors but different operations, so the checks below can tell
    // whether the two operations are translated separately.
    alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
    alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    alpha.blendOp = kBlendOpRevSub;
    alpha.blendOpAlpha = kBlendOpMultiply; // advanced operations fall back to Add
    for (const GfxBlendState* b : {&opaque, &masked, &alpha})
    {
        device->SetBlendState(device->CreateBlendState(*b));
        Draw();
    }
    const auto pipelines = BoundPipelines();
    ASSERT_EQ(pipelines.size(), 3u);
    const mtl::RenderPipelineColorAttachmentDescriptor& o = pipelines[0]->descriptor.colorAttachments[0];
    EXPECT_FALSE(o.blendingEnabled);
    const mtl::RenderPipelineColorAttachmentDescriptor& m = pipelines[1]->descriptor.colorAttachments[0];
    EXPECT_TRUE(m.blendingEnabled);
    EXPECT_EQ(m.sourceRGBBlendFactor, 1u);
    EXPECT_EQ(m.destinationRGBBlendFactor, 0u);
    EXPECT_EQ(m.writeMask, 7u);
    const mtl::RenderPipelineColorAttachmentDescriptor& a = pipelines[2]->descriptor.colorAttachments[0];
    EXPECT_EQ(a.sourceRGBBlendFactor, 4u);
    EXPECT_EQ(a.destinationAlphaBlendFactor, 5u);
    EXPECT_EQ(a.rgbBlendOperation, 2u);
    EXPECT_EQ(a.alphaBlendOperation, 0u);
    EXPECT_EQ(a.writeMask, 15u);
}

// Uses the fixture without programs, so creating the pipeline fails for lack of a vertex function.
// The nil result is cached under its key like a real pipeline. Otherwise both draws would try
// again and log again.
TEST_F(GfxDeviceMetalTest, AFailingPipelineIsLoggedOnceAndItsNilReused)
{
    ConsoleCapture console;
    const size_t before = device->StateCaches().PipelineCount();
    Draw();
    Draw();
    const std::string line = "Metal: Error creating pipeline state: Render pipeline state creation failed\n"
                             "vertex function is nil\n";
    EXPECT_EQ(console.Count(line), 1u) << console.GetText();
    EXPECT_EQ(device->StateCaches().PipelineCount(), before + 1);
    // Index 1 asks for the second draw call, so finding it shows that both draws were recorded.
    EXPECT_EQ(FindCall(MetalCurrentRenderEncoder(), "drawPrimitives:vertexStart:vertexCount:", 1) != nullptr, true)
        << "the draws still reach the encoder";
}

// A face whose function is disabled gets no stencil description. Here the front face is disabled
// and the back face tests for equality, so the two must come out differently.
TEST_F(GfxDeviceMetalTest, DepthStencilStatesTakeOnlyTheStencilFacesThatTest)
{
    GfxStencilState s;
    s.stencilFuncFront = kFuncDisabled;
    s.stencilFuncBack = kFuncEqual;
    s.stencilFailOpBack = kStencilOpIncrWrap;
    s.readMask = 0x0F;
    GfxDepthState depth;
    depth.depthFunc = kFuncGreater;
    DepthStencilKeyMetal key;
    key.depth = device->CreateDepthState(depth);
    key.stencil = device->CreateStencilState(s);
    // These flags say which attachments the current targets have. They are part of the key, so the
    // same engine states can lead to different Metal states.
    key.hasDepth = key.hasStencil = 1;
    StateCachesMetal& caches = device->StateCaches();
    const size_t before = caches.DepthStencilCount();
    const mtl::DepthStencilState* state = caches.GetDepthStencilState(device->MetalDevice(), key);
    ASSERT_NE(state, nullptr);
    // The label carries the number of states that were cached before this one was created, so it
    // also shows that a new entry was made.
    EXPECT_EQ(state->label, "DepthState_#" + std::to_string(before));
    EXPECT_FALSE(state->descriptor.hasFrontFaceStencil);
    ASSERT_TRUE(state->descriptor.hasBackFaceStencil);
    EXPECT_EQ(state->descriptor.backFaceStencil.stencilCompareFunction, 2u);
    EXPECT_EQ(state->descriptor.backFaceStencil.stencilFailureOperation, 6u);
    EXPECT_EQ(state->descriptor.backFaceStencil.readMask, 0x0Fu);
    EXPECT_EQ(state->descriptor.depthCompareFunction, 4u);
    EXPECT_TRUE(state->descriptor.depthWriteEnabled);
    EXPECT_EQ(caches.GetDepthStencilState(device->MetalDevice(), key), state);
    // Same depth and stencil settings, but without a stencil attachment: this must become a second
    // cache entry, hence the next number in its label.
    key.hasStencil = 0;
    const mtl::DepthStencilState* noStencil = caches.GetDepthStencilState(device->MetalDevice(), key);
    EXPECT_FALSE(noStencil->descriptor.hasBackFaceStencil) << "without a stencil texture there is no stencil test";
    EXPECT_EQ(noStencil->label, "DepthState_#" + std::to_string(before + 1));
}

// Anisotropy is held to the range 1 to 16 that Metal accepts: 32 comes out as 16 and 0 as 1. Equal
// keys return the same sampler object, and changing the key yields a sampler with its own filters
// and address modes.
TEST_F(GfxDeviceMetalTest, SamplersCapAnisotropyAndAreShared)
{
    SamplerKeyMetal key;
    key.filter = kSamplerFilterTrilinear;
    key.wrap = kSamplerWrapClamp;
    key.anisotropy = 32;
    StateCachesMetal& caches = device->StateCaches();
    const mtl::SamplerState* sampler = caches.GetSamplerState(device->MetalDevice(), key);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->label, "Sampler_flt2_wrap1");
    EXPECT_EQ(sampler->descriptor.maxAnisotropy, 16u);
    EXPECT_EQ(sampler->descriptor.minFilter, 1u);
    EXPECT_EQ(sampler->descriptor.mipFilter, 2u);
    EXPECT_EQ(sampler->descriptor.sAddressMode, 0u);
    EXPECT_EQ(caches.GetSamplerState(device->MetalDevice(), key), sampler) << "a second texture shares it";
    key.filter = kSamplerFilterPoint;
    key.wrap = kSamplerWrapRepeat;
    key.anisotropy = 0;
    const mtl::SamplerState* point = caches.GetSamplerState(device->MetalDevice(), key);
    EXPECT_EQ(point->descriptor.magFilter, 0u);
    EXPECT_EQ(point->descriptor.mipFilter, 1u);
    EXPECT_EQ(point->descriptor.maxAnisotropy, 1u);
    EXPECT_EQ(point->descriptor.tAddressMode, 2u);
}

// Spot checks of the translation tables against Metal's enum values. Some engine values have no
// direct match: a disabled comparison becomes "always" (7), and a logical blend operation falls
// back to add (0).
TEST(MetalTables, EngineValuesMapToMetalNumbers)
{
    struct Case
    {
        uint32_t (*table)(int);
        int engine;
        uint32_t metal;
    };
    const Case cases[] = {
        {MetalBlendFactor, kBlendDstColor, 6},      {MetalBlendFactor, kBlendOneMinusSrcColor, 3},
        {MetalBlendFactor, kBlendSrcAlphaSaturate, 10}, {MetalBlendOperation, kBlendOpMax, 4},
        {MetalBlendOperation, kBlendOpLogicalFirst, 0}, {MetalCompareFunction, kFuncDisabled, 7},
        {MetalCompareFunction, kFuncNever, 0},      {MetalCompareFunction, kFuncGEqual, 6},
        {MetalStencilOperation, kStencilOpDecrWrap, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table(c.engine), c.metal) << c.engine;
    EXPECT_EQ(MetalVertexFormat(kChannelFormatFloat, 1), 28u);
    EXPECT_EQ(MetalVertexFormat(kChannelFormatFloat16, 4), 27u);
    EXPECT_EQ(MetalVertexFormat(kChannelFormatColor, 4), 9u);
    EXPECT_EQ(MetalVertexFormat(kChannelFormatByte, 2), 1u);
    // Zero is Metal's invalid vertex format. It is the answer for combinations the table does not
    // cover, such as a single half.
    EXPECT_EQ(MetalVertexFormat(kChannelFormatFloat16, 1), 0u);
    EXPECT_EQ(MetalVertexFormat(kChannelFormatUInt32, 4), 0u);
}

// ---- Textures and render surfaces ------------------------------------------------------------

mtl::Texture* TextureOf(GfxDevice* device, int id)
{
    // Gives null when no texture is registered under the ID, which the tests use to check
    // deletion.
    return static_cast<mtl::Texture*>(device->GetNativeTexturePointer(TextureID(id)));
}

// Metal has no 24-bit pixel format, so 12 source bytes become 16 with an alpha of 255 after each
// triple. The colour space picks the plain or the sRGB format and leaves the bytes as they are.
TEST_F(GfxDeviceMetalTest, RGB24IsConvertedToRGBA32WithOpaqueAlpha)
{
    const uint8_t rgb[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    struct Case
    {
        int colorSpace;
        mtl::PixelFormat expected;
    };
    for (const Case c : {Case{0, mtl::PixelFormatRGBA8Unorm}, Case{1, mtl::PixelFormatRGBA8Unorm_sRGB}})
    {
        const int id = 32001 + c.colorSpace;
        device->UploadTexture2D(TextureID(id), kTexDim2D, rgb, sizeof(rgb), 2, 2, kTexFormatRGB24, 1, 0, 0,
                                c.colorSpace);
        mtl::Texture* t = TextureOf(device, id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetPixelFormat(), c.expected);
        const uint8_t* texels = t->Image(0, 0);
        EXPECT_EQ(std::vector<int>(texels, texels + 8), (std::vector<int>{10, 20, 30, 255, 40, 50, 60, 255}));
        device->DeleteTexture(TextureID(id));
        EXPECT_EQ(TextureOf(device, id), nullptr);
    }
}

// Covers two outcomes for formats the device cannot sample. ASTC is decoded on the CPU, while DXT5
// ends up as a zero-filled RGBA texture. Both log a warning.
TEST_F(GfxDeviceMetalTest, UnsampledCompressedFormatsAreDecodedOrLeftBlack)
{
    ConsoleCapture console;
    // 12 × 12 texels in 6 × 6 blocks are 2 × 2 blocks of 16 bytes. The pattern only has to vary;
    // what it decodes to does not matter.
    uint8_t astc[4 * 16];
    for (size_t i = 0; i < sizeof(astc); ++i)
        astc[i] = uint8_t(i * 37 + 11);
    device->UploadTexture2D(TextureID(32010), kTexDim2D, astc, sizeof(astc), 12, 12, kTexFormatASTC_RGBA_6x6, 1, 0,
                            0, 0);
    EXPECT_TRUE(console.Contains("WARNING: ASTC texture format is not supported, decompressing texture\n"));
    mtl::Texture* t = TextureOf(device, 32010);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelFormat(), mtl::PixelFormatRGBA8Unorm);
    std::vector<uint32_t> decoded(12 * 12);
    // The reference image comes from the engine's own decoder, so this checks that its output
    // reaches the texture unchanged, not that the decoding is right.
    ASSERT_TRUE(DecompressTextureImage(kTexFormatASTC_RGBA_6x6, 12, 12, astc, sizeof(astc), 12, 12, decoded.data()));
    EXPECT_EQ(std::memcmp(t->Image(0, 0), decoded.data(), decoded.size() * 4), 0);

    const std::vector<uint8_t> dxt(4 * 4, 0x5A);
    device->UploadTexture2D(TextureID(32011), kTexDim2D, dxt.data(), uint32_t(dxt.size()), 4, 4, kTexFormatDXT5, 1, 0,
                            0, 0);
    EXPECT_TRUE(console.Contains("WARNING: DXT texture format is not supported, decompressing texture\n"));
    t = TextureOf(device, 32011);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelFormat(), mtl::PixelFormatRGBA8Unorm);
    const uint8_t* texels = t->Image(0, 0);
    EXPECT_TRUE(std::all_of(texels, texels + 64, [](uint8_t b) { return b == 0; })) << "black, not stale memory";
}

// Nine levels are supplied, from 256 down to 1. The last one kept is level 5, 256 >> 5 = 8 texels
// wide; 4, 2 and 1 are dropped, and the texture is created with six levels. Metal requires zero
// row bytes for PVRTC uploads.
TEST_F(GfxDeviceMetalTest, PVRTCSkipsLevelsBelowItsMinimumAndPassesNoRowBytes)
{
    std::vector<uint8_t> data;
    // Adds up the size of each level as the engine computes it, so the data is complete and the
    // missing levels cannot be blamed on a short buffer.
    for (int s = 256; s >= 1; s >>= 1)
        data.resize(data.size() + size_t(CalculateImageSize(s, s, kTexFormatPVRTC_RGB4)));
    device->UploadTexture2D(TextureID(32020), kTexDim2D, data.data(), uint32_t(data.size()), 256, 256,
                            kTexFormatPVRTC_RGB4, 9, 0, 0, 0);
    mtl::Texture* t = TextureOf(device, 32020);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->MipmapLevelCount(), 6u);
    const auto& calls = t->Replacements();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls.back().level, 5u);
    EXPECT_EQ(calls.back().region.width, 8u);
    for (const auto& c : calls)
        EXPECT_EQ(c.bytesPerRow + c.bytesPerImage, 0u);
}

// Uploads to one ID three ways: the same shape twice, which keeps the texture, and another size,
// which replaces it. It then checks that data too short for a level or a region is refused.
TEST_F(GfxDeviceMetalTest, UploadsRecreateTexturesOfAnotherShapeAndStopAtAShortLevel)
{
    std::vector<uint8_t> pixels(8 * 8 * 4 + 4 * 4 * 4, 0x11);
    device->UploadTexture2D(TextureID(32030), kTexDim2D, pixels.data(), uint32_t(pixels.size()), 8, 8,
                            kTexFormatRGBA32, 2, 0, 0, 0);
    // Holds a reference of its own, so the old texture's address cannot be reused and the later
    // inequality means something.
    mtl::Ref<mtl::Texture> first(TextureOf(device, 32030));
    ASSERT_TRUE(first);
    device->UploadTexture2D(TextureID(32030), kTexDim2D, pixels.data(), uint32_t(pixels.size()), 8, 8,
                            kTexFormatRGBA32, 2, 0, 0, 0);
    EXPECT_EQ(TextureOf(device, 32030), first.Get()) << "the same shape reuses the texture";

    // Level 1 of 16 × 16 needs 256 bytes that are not there.
    std::vector<uint8_t> big(16 * 16 * 4 + 10, 0x22);
    device->UploadTexture2D(TextureID(32030), kTexDim2D, big.data(), uint32_t(big.size()), 16, 16, kTexFormatRGBA32,
                            2, 0, 0, 0);
    mtl::Texture* t = TextureOf(device, 32030);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, first.Get());
    EXPECT_EQ(t->Width(), 16u);
    ASSERT_EQ(t->Replacements().size(), 1u) << "the short level is refused";
    EXPECT_EQ(t->Image(0, 0)[16 * 16 * 4 - 1], 0x22);
    // 16 × 16 × 4 = 1024 bytes fill level 0 and leave 10 for level 1, so that level stays at zero
    // and is not partly written.
    EXPECT_EQ(t->Image(0, 1)[0], 0);

    const uint8_t patch[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Writes a 2 × 2 patch at (1, 1) of level 1, which is 8 texels wide, so its first byte is at
    // (1 × 8 + 1) × 4 = 36. The matching place in level 0 must not change.
    device->UploadTextureSubData2D(TextureID(32030), patch, sizeof(patch), 1, 1, 1, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_EQ(t->Image(0, 1)[(1 * 8 + 1) * 4], 1) << "the given level is written";
    EXPECT_EQ(t->Image(0, 0)[(1 * 16 + 1) * 4], 0x22);
    // 15 bytes are one short of the 16 that 2 × 2 texels need, and the whole update is dropped.
    device->UploadTextureSubData2D(TextureID(32030), patch, sizeof(patch) - 1, 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_EQ(t->Image(0, 0)[0], 0x22) << "too few bytes write nothing";
}

// Two textures with equal sampling settings must share one sampler, and binding the same IDs again
// must send nothing. Binding also opens the pass, as no draw comes before the encoder is read.
TEST_F(GfxDeviceMetalTest, TexturesBindWithTheirCachedSampler)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    GfxTextureSamplingParams params;
    params.filterMode = 2;
    params.anisoLevel = 32;
    for (int id : {32040, 32041})
    {
        device->UploadTexture2D(TextureID(id), kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
        device->SetTextureParams(TextureID(id), kTexDim2D, params);
    }
    // Hides the fixture's channel bindings of the same name within this test.
    const GfxTextureBinding bindings[2] = {{0, 0, TextureID(32040)}, {1, 1, TextureID(32041)}};
    device->SetTextures(kShaderFragment, 2, bindings);
    device->SetTextures(kShaderFragment, 2, bindings);
    const mtl::RenderCommandEncoder* e = MetalCurrentRenderEncoder();
    ASSERT_NE(e, nullptr);
    const mtl::Call* t0 = FindCall(e, "setFragmentTexture:atIndex:");
    const mtl::Call* s0 = FindCall(e, "setFragmentSamplerState:atIndex:");
    const mtl::Call* s1 = FindCall(e, "setFragmentSamplerState:atIndex:", 1);
    ASSERT_TRUE(t0 && s0 && s1);
    EXPECT_EQ(t0->object, TextureOf(device, 32040));
    EXPECT_EQ(s0->object, s1->object) << "one sampler for equal settings";
    EXPECT_EQ(static_cast<const mtl::SamplerState*>(s0->object)->descriptor.maxAnisotropy, 16u);
    EXPECT_EQ(FindCall(e, "setFragmentTexture:atIndex:", 2), nullptr) << "bound IDs are not sent again";

    mtl::TextureDescriptor desc;
    mtl::Ref<mtl::Texture> native = mtl::Ref<mtl::Texture>::Adopt(mtl::GetSystemMetalDevice()->NewTextureWithDescriptor(desc));
    device->RegisterNativeTexture(TextureID(32042), native.Get());
    EXPECT_EQ(TextureOf(device, 32042), native.Get());
    device->UnregisterNativeTexture(TextureID(32042));
    EXPECT_EQ(TextureOf(device, 32042), nullptr);
    // Registering and unregistering must balance: after both, the reference held by native is the
    // only one left.
    EXPECT_EQ(native->RetainCount(), 1);
}

// The second texture has two meanings. A multisampled colour surface uses it as the single-sample
// resolve target, while a depth surface uses it for stencil. Resolving hands that texture to the
// other surface and registers it under the surface's ID, with no further copy.
TEST_F(GfxDeviceMetalTest, MultisampledColourSurfacesResolveIntoTheirSecondTexture)
{
    RenderSurfaceMetal color = {};
    color.width = 32;
    color.height = 16;
    color.samples = 4;
    color.dim = kTexDim2D;
    color.colorSurface = 1;
    ASSERT_TRUE(device->CreateColorRenderSurfacePlatform(&color, 0));
    ASSERT_TRUE(color.texture && color.secondTexture);
    EXPECT_EQ(color.texture->GetTextureType(), mtl::TextureType2DMultisample);
    EXPECT_EQ(color.texture->SampleCount(), 4u);
    EXPECT_EQ(color.texture->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm);
    EXPECT_EQ(color.secondTexture->GetTextureType(), mtl::TextureType2D);
    EXPECT_EQ(color.secondTexture->SampleCount(), 1u);

    RenderSurfaceMetal resolved = {};
    resolved.textureID = TextureID(32050);
    device->ResolveColorSurface(&color, &resolved);
    EXPECT_EQ(resolved.texture, color.secondTexture);
    EXPECT_EQ(TextureOf(device, 32050), color.secondTexture);

    RenderSurfaceMetal depth = {};
    depth.width = 32;
    depth.height = 16;
    depth.samples = 1;
    depth.dim = kTexDim2D;
    ASSERT_TRUE(device->CreateDepthRenderSurfacePlatform(&depth, 2));
    ASSERT_TRUE(depth.texture && depth.secondTexture);
    EXPECT_EQ(depth.texture->GetPixelFormat(), mtl::PixelFormatDepth32Float);
    EXPECT_EQ(depth.secondTexture->GetPixelFormat(), mtl::PixelFormatStencil8);
    // A name has to reach both textures of the surface, or the stencil part would go unlabelled in
    // GPU tools.
    device->SetRenderSurfaceName(&depth, "ShadowMap");
    EXPECT_EQ(depth.texture->label, "ShadowMap");
    EXPECT_EQ(depth.secondTexture->label, "ShadowMap");
    for (RenderSurfaceMetal* s : {&color, &resolved, &depth})
        device->DestroyRenderSurfacePlatform(s);
    EXPECT_EQ(TextureOf(device, 32050), nullptr);
}

// Fills the back buffer with a gradient and reads parts of it back. Results come bottom row first
// and as RGBA, though the texture is top row first and BGRA.
TEST_F(GfxDeviceMetalTest, ScreenshotsReturnTheBackBufferBottomRowFirst)
{
    const int w = MetalTestShell::kWidth, h = MetalTestShell::kHeight;
    // x stays below 64, y below 32 and their sum below 95, so no byte wraps and no two texels look
    // alike.
    std::vector<uint8_t> gradient(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &gradient[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x); // BGRA
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            p[3] = 255;
        }
    device->UploadTexture2D(TextureID(32060), kTexDim2D, gradient.data(), uint32_t(gradient.size()), w, h,
                            kTexFormatBGRA32, 1, 0, 0, 0);
    Draw(); // an open pass, which the read-back must end and keep
    mtl::Ref<mtl::BlitCommandEncoder> blit(CurrentCommandBuffer()->NewBlitCommandEncoder());
    blit->CopyFromTexture(TextureOf(device, 32060), 0, 0, mtl::Region::Make2D(0, 0, w, h), shell->colorTexture, 0, 0,
                          0, 0);
    blit->EndEncoding();

    // The lower-left 3 × 2 pixels: screen rows count from the bottom, texture rows from the top.
    std::vector<uint8_t> shot(3 * 2 * 4);
    ASSERT_TRUE(device->CaptureScreenshot(1, 0, 3, 2, shot.data()));
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
        {
            // Row 0 of the shot is the last texture row, 31. For its first pixel, x = 1, the texel
            // holds blue 1, green 31 and red 32, so the shot must hold 32, 31, 1, 255.
            const uint8_t* texel = &gradient[(size_t(h - 1 - row) * w + 1 + x) * 4];
            const uint8_t* got = &shot[(size_t(row) * 3 + x) * 4];
            EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int>{texel[2], texel[1], texel[0], 255}))
                << row << "," << x;
        }
    EXPECT_NE(OrvexCurrentMTLCommandBuffer(), nullptr) << "a new command buffer follows";
    // The rectangle starts at x = 63 and is two wide, so it ends at 65 on a 64-wide surface. It is
    // refused, not clipped.
    EXPECT_FALSE(device->CaptureScreenshot(w - 1, 0, 2, 1, shot.data())) << "outside the surface";

    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
    ImageBuffer image(4, 4, kTexFormatRGBA32);
    // Uses the image's own row size, as rows may be padded beyond four pixels of four bytes.
    std::memset(image.GetImageData(), 0, size_t(image.GetRowBytes()) * 4);
    // Reads a 2 × 2 area into the image at (1, 1), so its first pixel lands in row 1 at byte 4.
    // Green 0.5 is stored as 128.
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 2, 2, 1, 1));
    EXPECT_EQ(std::vector<int>(image.GetRowPtr(1) + 4, image.GetRowPtr(1) + 8), (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ(image.GetRowPtr(0)[0], 0) << "outside the destination region";
}

// Scales an 8 × 6 engine surface to the 64 × 32 drawable and compares each pixel with the nearest
// source texel. A second round with a freshly cleared source checks that rendering recorded just
// before the blit is visible to it.
TEST_F(GfxDeviceMetalTest, TheFinalBlitScalesTheEngineColourBufferIntoTheDrawable)
{
    const int w = 8, h = 6;
    std::vector<uint8_t> gradient(size_t(w) * h * 4);
    for (size_t i = 0; i < gradient.size(); i += 4)
    {
        const int x = int(i / 4) % w, y = int(i / 4) / w;
        gradient[i] = uint8_t(x * 30);
        gradient[i + 1] = uint8_t(y * 40);
        gradient[i + 2] = uint8_t(x * 7 + y);
        gradient[i + 3] = 255;
    }
    device->UploadTexture2D(TextureID(32070), kTexDim2D, gradient.data(), uint32_t(gradient.size()), w, h,
                            kTexFormatRGBA32, 1, 0, 0, 0);
    RenderSurfaceMetal engine = {};
    engine.textureID = TextureID(32071);
    engine.width = w;
    engine.height = h;
    engine.samples = 1;
    engine.dim = kTexDim2D;
    engine.colorSurface = 1;
    ASSERT_TRUE(device->CreateColorRenderSurfacePlatform(&engine, 7));
    mtl::Ref<mtl::BlitCommandEncoder> copy(CurrentCommandBuffer()->NewBlitCommandEncoder());
    copy->CopyFromTexture(TextureOf(device, 32070), 0, 0, mtl::Region::Make2D(0, 0, w, h), engine.texture, 0, 0, 0, 0);
    copy->EndEncoding();

    FinalBlitMetal blit;
    ASSERT_TRUE(PrepareFinalBlitMetal(blit, *device, &shell->displayColor));
    ASSERT_TRUE(blit.pipeline);
    EXPECT_EQ(blit.pipeline->label, "Final Blit");
    DrawFinalBlitMetal(blit, *device, engine.textureID);

    const int tw = MetalTestShell::kWidth, th = MetalTestShell::kHeight;
    std::vector<uint8_t> shot(size_t(tw) * th * 4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, tw, th, shot.data()));
    // Captures shot and gradient by reference, so the same check serves both rounds with new
    // contents. It counts mismatches because one assertion per pixel could print 2048 failures.
    auto expectScaled = [&](const char* what) {
        int wrong = 0;
        for (int row = 0; row < th; ++row)
            for (int x = 0; x < tw; ++x)
            {
                const int ty = th - 1 - row; // the shot starts at the bottom row
                // Maps pixel centres in whole numbers: x = 7 gives 15 × 8 / 128 = 0 and x = 8
                // gives 17 × 8 / 128 = 1, so eight pixels share a column. 32 rows do not divide
                // evenly by 6: ty = 4 still gives 0, and ty = 5 gives 66 / 64 = 1.
                const int sx = (x * 2 + 1) * w / (tw * 2), sy = (ty * 2 + 1) * h / (th * 2);
                wrong += std::memcmp(&shot[(size_t(row) * tw + x) * 4], &gradient[(size_t(sy) * w + sx) * 4], 4) != 0;
            }
        EXPECT_EQ(wrong, 0) << what;
    };
    expectScaled("the scaled gradient, bottom row first");

    GfxRenderTargetSetup setup = BackBufferSetup();
    setup.color[0] = &engine;
    // The back buffer's depth surface is 64 × 32 and does not go with an 8 × 6 colour target.
    setup.depth = nullptr;
    device->SetRenderTargets(setup);
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_TRUE(PrepareFinalBlitMetal(blit, *device, &shell->displayColor));
    DrawFinalBlitMetal(blit, *device, engine.textureID);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, tw, th, shot.data()));
    // Rewrites the reference image as opaque green for the second check. The bytes contain zeros,
    // so the length is given instead of relying on a string end.
    for (size_t i = 0; i < gradient.size(); i += 4)
        std::memcpy(&gradient[i], "\x00\xff\x00\xff", 4);
    expectScaled("the clear colour");
    device->DestroyRenderSurfacePlatform(&engine);
}

// Grabs a red back buffer into three formats, one for each outcome: equal formats are copied, a
// half-float target is converted, and a single-channel target is refused.
TEST_F(GfxDeviceMetalTest, GrabbingCopiesOrConvertsIntoTheRenderTexturesFormat)
{
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    struct Case
    {
        int renderTextureFormat;
        std::vector<uint8_t> expected; // the first texel's bytes
    };
    const uint16_t one = 0x3C00;
    // Eight bytes per texel: red in the first two, alpha in the last two, both 1.0 as a half, with
    // green and blue zero between them.
    std::vector<uint8_t> halfRed(8, 0);
    std::memcpy(&halfRed[0], &one, 2);
    std::memcpy(&halfRed[6], &one, 2);
    const Case cases[] = {
        {0, {0, 0, 255, 255}},      // BGRA8Unorm like the back buffer: a GPU copy
        {2, halfRed},               // RGBA16Float: converted on the CPU
        {16, {0x77}},               // R8Unorm: refused, left as it was
    };
    for (const Case& c : cases)
    {
        RenderSurfaceMetal rt = {};
        rt.width = 4;
        rt.height = 4;
        rt.samples = 1;
        rt.dim = kTexDim2D;
        rt.colorSurface = 1;
        ASSERT_TRUE(device->CreateColorRenderSurfacePlatform(&rt, c.renderTextureFormat));
        // 128 bytes are enough for 4 × 4 texels of the widest format here. The known filling is
        // what shows that the refused case wrote nothing.
        const std::vector<uint8_t> fill(4 * 4 * 8, 0x77);
        rt.texture->ReplaceRegion(mtl::Region::Make2D(0, 0, 4, 4), 0, fill.data(), 4 * mtl::BytesPerPixel(rt.texture->GetPixelFormat()));
        // Opens a pass first, so the grab has to cope with an encoder in progress, as it would in
        // the middle of a frame.
        Draw();
        device->GrabIntoRenderTexture(&rt, nullptr, 2, 3, 4, 4);
        const uint8_t* texel = rt.texture->Image(0, 0);
        ASSERT_NE(texel, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + c.expected.size()), c.expected) << c.renderTextureFormat;
        device->DestroyRenderSurfacePlatform(&rt);
    }
}

// The records live in blocks that outlast the textures. Uploading 300 textures, deleting them and
// uploading again must not add a block.
TEST_F(GfxDeviceMetalTest, TextureRecordsComeFromReusedBlocks)
{
    const uint8_t pixel[4] = {};
    auto uploadAll = [&] {
        for (int i = 0; i < 300; ++i)
            device->UploadTexture2D(TextureID(32100 + i), kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    };
    // The count is shared by the whole process and earlier tests may have left blocks behind, so
    // growth is measured from here.
    const size_t before = MetalTextureRecordBlockCount();
    uploadAll();
    const size_t filled = MetalTextureRecordBlockCount();
    EXPECT_GE(filled, 2u) << "300 records need two blocks";
    EXPECT_LE(filled, before + 2);
    for (int i = 0; i < 300; ++i)
        device->DeleteTexture(TextureID(32100 + i));
    uploadAll();
    EXPECT_EQ(MetalTextureRecordBlockCount(), filled) << "freed records are reused";
    for (int i = 0; i < 300; i += 7)
        EXPECT_NE(TextureOf(device, 32100 + i), nullptr);
}

// ---- Buffers ---------------------------------------------------------------------------------

TEST_F(GfxDeviceMetalTest, ImmutableUpdatesOfOneSizeReuseTheBuffer)
{
    // An immutable buffer uses a single sub-buffer; the other three stay empty. An update of the
    // same size writes into it in place, and another size replaces it.
    BufferMetal* b = static_cast<BufferMetal*>(vertices);
    mtl::Buffer* first = b->Current();
    const float next[12] = {7, 8, 9};
    const int uploads = device->GetFrameStats().GetDevice().vertexBufferUploads;
    device->UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, sizeof(next), next);
    EXPECT_EQ(b->Current(), first);
    EXPECT_EQ(static_cast<float*>(first->Contents())[1], 8.0f);
    EXPECT_EQ(device->GetFrameStats().GetDevice().vertexBufferUploads, uploads + 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(b->Sub(i).buffer);
    // Null data asks for storage without filling it. 96 bytes differ from the present 48, which
    // forces a new buffer.
    device->UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, 96, nullptr);
    EXPECT_NE(b->Current(), first) << "a new size is a new buffer";
    EXPECT_EQ(b->GetBufferSize(), 96u);
}

TEST_F(GfxDeviceMetalTest, ModeChangesRecreateAllFourSubBuffers)
{
    // Modes other than immutable keep four sub-buffers, so that the CPU can write one while the
    // GPU still reads others. They are kept for as long as mode and size stay the same.
    BufferMetal* b = static_cast<BufferMetal*>(vertices);
    device->UpdateBuffer(vertices, kGfxBufferModeDynamic, 0, 64, nullptr);
    mtl::Buffer* before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = b->Sub(i).buffer.Get();
    device->UpdateBuffer(vertices, kGfxBufferModeDynamic, 0, 64, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b->Sub(i).buffer.Get(), before[i]) << "same dynamic mode, same size: kept";
    // Held so that a freed buffer's address cannot come back as a "new" one.
    std::vector<mtl::Ref<mtl::Buffer>> held(before, before + 4);
    device->UpdateBuffer(vertices, kGfxBufferModeStreamOut, 0, 64, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(b->Sub(i).buffer);
        EXPECT_NE(b->Sub(i).buffer.Get(), before[i]) << i;
    }
}

// The first write in a frame moves to the next of the four sub-buffers, and later writes in that
// frame stay there, so data already written for the frame is not lost. Five frames are enough to
// see the index wrap from 3 to 0.
TEST_F(GfxDeviceMetalTest, DynamicWritesRotateOncePerFrame)
{
    device->UpdateBuffer(vertices, kGfxBufferModeDynamic, 0, 64, nullptr);
    BufferMetal* b = static_cast<BufferMetal*>(vertices);
    std::vector<int> indices;
    for (int frame = 0; frame < 5; ++frame)
    {
        MetalStartFrame(&shell->displayColor, &shell->displayDepth);
        void* first = device->BeginBufferWrite(vertices, 0, 16);
        device->EndBufferWrite(vertices, 16);
        void* second = device->BeginBufferWrite(vertices, 16, 16);
        device->EndBufferWrite(vertices, 16);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(first) + 16) << "one sub-buffer per frame";
        // -1 marks a sub-buffer that is not locked; EndBufferWrite must restore it before the next
        // write begins.
        EXPECT_EQ(b->Sub(b->CurrentIndex()).lockedOffset, -1);
        indices.push_back(b->CurrentIndex());
    }
    for (size_t i = 1; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], (indices[i - 1] + 1) % 4);
    // 60 + 16 = 76 goes beyond the 64 bytes, so no pointer is returned and there is no write to
    // end.
    EXPECT_EQ(device->BeginBufferWrite(vertices, 60, 16), nullptr) << "past the end";
}

TEST_F(GfxDeviceMetalTest, AFailedAllocationIsReportedAndNothingIsWritten)
{
    ConsoleCapture console;
    mtl::GetSystemMetalDevice()->FailNextBufferAllocations(1);
    // 64 bytes, unlike the 48 the buffer has now. An equal size would reuse the buffer, and the
    // injected failure would not be met.
    const float data[16] = {1};
    device->UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, sizeof(data), data);
    EXPECT_TRUE(console.Contains("Metal: failed to allocate a buffer of 64 bytes"));
    // After the failure the buffer is empty and not left with its old contents: no Metal buffer,
    // size 0, and writes refused.
    EXPECT_EQ(static_cast<BufferMetal*>(vertices)->Current(), nullptr);
    EXPECT_EQ(vertices->GetBufferSize(), 0u);
    EXPECT_EQ(device->BeginBufferWrite(vertices, 0, 16), nullptr);
}

// A layout is declared in a fixed order: BeginBlock, the stages, then CloseLayout. 100 bytes round
// up to 256 and 300 to 512, so stage 2 starts at 256 and the block is 768 bytes.
TEST_F(GfxDeviceMetalTest, ConstantBlocksMoveToTheNextBufferWithTheirValues)
{
    ConstantBufferRingMetal& ring = device->ConstantRing();
    ring.BeginBlock();
    ring.ReserveStage(1, 100);
    ring.ReserveStage(2, 300);
    ring.CloseLayout();
    EXPECT_EQ(ring.StageOffset(2), 256u);
    EXPECT_EQ(ring.BlockSize(), 768u) << "each stage's part a multiple of 256";
    // Walk the block to the last place that fits, then commit once more.
    while (ring.BlockStart() + 2 * ring.BlockSize() <= ConstantBufferRingMetal::kBufferSize)
        ring.CommitBlock();
    mtl::Buffer* full = ring.CurrentBuffer();
    // Ten bytes take in the terminating zero, so the copy can be compared as a string after the
    // move.
    std::memcpy(ring.StagePointer(2), "constants", 10);
    ring.CommitBlock();
    // The block after this one does not fit, so the commit goes on at offset 0 of another buffer
    // and takes the values along. Without that copy, a draw that changed nothing would read stale
    // constants.
    EXPECT_NE(ring.CurrentBuffer(), full);
    EXPECT_EQ(ring.BlockStart(), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(ring.StagePointer(2)), "constants") << "copied forward";
}

// Drives the completed-frame counter by hand to play a GPU that keeps up and then one that lags.
// The ring has four slots, and a slot's buffer may be reused only once the frame that last used it
// has completed.
TEST_F(GfxDeviceMetalTest, FrameStartsTakeNewConstantBuffersWhileTheGpuIsBehind)
{
    mtl::Device* metal = mtl::GetSystemMetalDevice();
    // Four frames with the GPU keeping up fill the ring; then it is reused.
    for (int i = 0; i < 4; ++i)
    {
        MetalStartFrame(&shell->displayColor, &shell->displayDepth);
        // Claims that the GPU has finished the frame just started.
        MetalCompletedFrame().store(MetalFrameCounter().load());
    }
    int allocated = metal->BuffersAllocated();
    MetalStartFrame(&shell->displayColor, &shell->displayDepth);
    EXPECT_EQ(metal->BuffersAllocated(), allocated) << "the GPU finished with it";
    // Now the GPU stays behind, still on the frame that last used the slot coming up: every
    // start needs a fresh buffer instead of waiting.
    for (int i = 0; i < 4; ++i)
    {
        // With the counter at 10 this reports frame 6 as done. The next start is frame 11, whose
        // slot was last used by frame 7, still unfinished, so a new buffer has to be allocated.
        MetalCompletedFrame().store(MetalFrameCounter().load() - 4);
        allocated = metal->BuffersAllocated();
        MetalStartFrame(&shell->displayColor, &shell->displayDepth);
        EXPECT_EQ(metal->BuffersAllocated(), allocated + 1) << i;
        EXPECT_EQ(device->ConstantRing().CurrentBuffer()->label,
                  "ConstBuffer_" + std::to_string(MetalFrameCounter().load()));
    }
}

// ---- Capabilities ----------------------------------------------------------------------------

TEST(GfxDeviceMetalCaps, FixedValuesAndFormats)
{
    // The caps are filled from the Metal device, so the shell has to exist first.
    MetalTestShell shell;
    for (const auto& [physical, video] : {std::pair{1000, 256.0f}, std::pair{2048, 512.0f}})
    {
        // Static, because the query is a plain function and a lambda with captures could not be
        // passed for it. Both rounds share the one variable, so it is assigned anew each time.
        static int s_Physical;
        s_Physical = physical;
        SetGraphicsCapsMemoryQuery([] { return s_Physical; });
        GraphicsCaps caps;
        FillGraphicsCapsMetal(caps);
        // The reported video memory is a fixed step derived from physical memory: 1000 MB gives
        // 256 and 2048 MB gives 512.
        EXPECT_EQ(caps.videoMemoryMB, video) << physical;
    }
    // The query is global and would outlive this test, so it is dropped before the shared caps are
    // filled.
    SetGraphicsCapsMemoryQuery(nullptr);
    GraphicsCaps& caps = GetGraphicsCaps();
    FillGraphicsCapsMetal(caps);
    EXPECT_FALSE(caps.isDesktopGL);
    EXPECT_EQ(caps.versionString, "Metal");
    EXPECT_EQ(caps.maxMRTs, 4);
    EXPECT_TRUE(caps.usesMetalInputSlots);
    EXPECT_TRUE(MetalTextureNeedsDecompression(kTexFormatETC_RGB4));
    // Formats that need decoding are uploaded as RGBA8, so these two answers have to agree for a
    // given format.
    EXPECT_EQ(MetalUploadPixelFormat(kTexFormatETC_RGB4, false), mtl::PixelFormatRGBA8Unorm);
    EXPECT_FALSE(MetalTextureNeedsDecompression(kTexFormatPVRTC_RGBA4));
    EXPECT_EQ(MetalUploadPixelFormat(kTexFormatPVRTC_RGBA4, false), mtl::PixelFormatPVRTC_RGBA_4BPP);
    EXPECT_EQ(MetalUploadPixelFormat(kTexFormatBGRA32, true), mtl::PixelFormatBGRA8Unorm_sRGB);
    EXPECT_TRUE(MetalTextureNeedsDecompression(kTexFormatDXT1));
    EXPECT_TRUE(caps.SupportsRenderTextureFormat(11));
    EXPECT_FALSE(caps.SupportsRenderTextureFormat(10));
    // Tries five formats with both values of the flag and with 1, 2 and 4 samples. Eight samples
    // are refused below, even for format 11, which passes here.
    for (int f : {0, 6, 8, 11, 19})
        for (int samples : {1, 2, 4})
        {
            EXPECT_TRUE(caps.SupportsRenderTextureSamples(f, false, samples)) << f << " " << samples;
            EXPECT_TRUE(caps.SupportsRenderTextureSamples(f, true, samples)) << f << " " << samples;
        }
    EXPECT_FALSE(caps.SupportsRenderTextureSamples(11, false, 8));
    EXPECT_FALSE(caps.SupportsRenderTextureFormat(20));
}
} // namespace
