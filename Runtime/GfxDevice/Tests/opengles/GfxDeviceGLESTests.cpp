// The OpenGL ES device on FakeGL: interned state objects and the double filter, the bias,
// forced-cull and front-face rules, the matrices and the built-in slots a draw uploads, the
// draw path's base vertex and statistics, render-target changes, texture deletion, the
// frame's invalidation, and the factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Shaders/ComputeShaderResources.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
using Calls = std::vector<std::string>;

// A program of two empty stages, which FakeGL compiles and links.
GlslGpuProgramGLES* NewFakeGlslProgram()
{
    // Both stages come from one source, so the single object serves vertex and fragment. The
    // caller owns it and releases it with DestroyGpuProgram() or, if the device never used it,
    // with ORVEX_DELETE.
    GpuProgramCreationHolder holder;
    return ORVEX_NEW(GlslGpuProgramGLES, kMemGfxDevice)(
        "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n", holder);
}

// Runs a real GfxDeviceGLES on FakeGL, which records each GL call as text with decimal enums. A
// test sets states, targets or resources through the device and compares the recorded calls, or
// the device's cached state where no call is expected. Many tests call ClearCalls() between steps,
// so a comparison covers the last step alone. The device is also registered globally, because code
// outside it looks it up there.
class GfxDeviceGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeGraphicsCaps();
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
        // The limits and the script have to be in the fake before Init(), which reads them while
        // probing. The GL entry points likewise must point at the fake before Init() makes its
        // first call.
        Script();
        device = NewGfxDevice<GfxDeviceGLES>();
        device->Api().SetProcSource(fake.Source());
        ConsoleCapture console;
        ASSERT_TRUE(device->Init(kGfxLevelES3));
        initText = console.GetText();
        // Registered as start-up registers a direct device: statistics go to the real device.
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // Initialisation leaves many calls in the log; the tests compare against an empty start.
        fake.ClearCalls();
    }
    void TearDown() override
    {
        // The global pointers are cleared before the device is deleted, so nothing can reach it
        // through them during or after its destruction.
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        ORVEX_DELETE(device, kMemGfxDevice);
        InitializeGraphicsCaps();
    }
    /// Scripts the fake before the device probes it.
    virtual void Script() {}
    CapsGLES& Caps() { return GetGraphicsCaps().gles; }
    const DeviceBlendState* Blend(uint8_t src, uint8_t dst, uint32_t mask = kColorWriteAll)
    {
        // Colour and alpha take the same factors, which is why the expected glBlendFuncSeparate
        // calls show each pair twice. Equal descriptions return the same interned object, so the
        // tests may compare pointers.
        GfxBlendState desc;
        desc.srcBlend = desc.srcBlendAlpha = src;
        desc.dstBlend = desc.dstBlendAlpha = dst;
        desc.renderTargetWriteMask = mask;
        return device->CreateBlendState(desc);
    }
    const DeviceRasterState* Raster(int cull, int bias, float slope = 0.0f)
    {
        GfxRasterState desc;
        desc.cullMode = cull;
        desc.depthBias = bias;
        desc.slopeScaledDepthBias = slope;
        return device->CreateRasterState(desc);
    }
    static GLESRenderSurface Surface(bool color, uint32_t flags = 0)
    {
        // The surface is backed by a made-up renderbuffer name, 901 for colour and 902 for depth,
        // and so needs no texture record. The surface is a local of the test, and the device gets
        // its address.
        GLESRenderSurface s = {};
        s.width = s.height = 32;
        s.depth = s.samples = 1;
        s.dim = kTexDim2D;
        s.colorSurface = color ? 1 : 0;
        s.flags = flags;
        s.renderbuffer = color ? 901 : 902;
        return s;
    }
    static GfxRenderTargetSetup Targets(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t flags = 0)
    {
        GfxRenderTargetSetup setup;
        // The structure is zeroed as a whole, so unused colour slots are null. The cube face then
        // has to be set to -1 by hand, since 0 would name a real face.
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubemapFace = -1;
        setup.flags = flags;
        return setup;
    }

    FakeGL fake;
    TestShellGLES shell{nullptr};
    GfxDeviceGLES* device = nullptr;
    std::string initText;
};

TEST_F(GfxDeviceGLESTest, InitPrintsTheDeviceLineAndSetsTheRenderer)
{
    EXPECT_NE(initText.find("OPENGL LOG: Creating OpenGL ES "), std::string::npos) << initText;
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(device->GetAPILevel(), kGfxLevelES3);
    // Code outside the device reaches its state and its context cache through published pointers,
    // so they must refer to this very device and not to one of an earlier test.
    EXPECT_EQ(GetPublishedDeviceStateGLES(), &device->State());
    EXPECT_TRUE(device->IsThreadable());
    EXPECT_EQ(device->GetBackBufferColorSurface(), device->Framebuffers().BackBufferColor());
    EXPECT_EQ(GetPublishedContextCacheGLES(), device->Contexts()) << "the shell's surfaces find the caches";
}

TEST_F(GfxDeviceGLESTest, EqualBlendDescriptorsShareOneObjectAndApplyOnce)
{
    const DeviceBlendState* alpha = Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha), alpha);
    device->SetBlendState(alpha);
    // 770 is GL_SRC_ALPHA, 771 is GL_ONE_MINUS_SRC_ALPHA and 3042 is GL_BLEND. Setting the same
    // object again must send nothing.
    EXPECT_EQ(fake.CallsTo("glBlendFuncSeparate"),
              Calls{"glBlendFuncSeparate(770, 771, 770, 771)"});
    EXPECT_EQ(fake.CallsTo("glEnable"), Calls{"glEnable(3042)"});
    fake.ClearCalls();
    device->SetBlendState(alpha);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GfxDeviceGLESTest, WriteMaskZeroAndSurfacesWithoutStorageApplyNoColourWrites)
{
    device->SetBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, 0));
    // With a write mask of 0 the result of blending could not be seen, so the device takes its
    // default state in place of the requested one and only closes the colour mask.
    EXPECT_EQ(device->CurrentBlendState(), device->State().defaultBlendState);
    EXPECT_EQ(fake.CallsTo("glColorMask"), Calls{"glColorMask(0, 0, 0, 0)"});
    EXPECT_TRUE(fake.CallsTo("glBlendFuncSeparate").empty()) << "the default state does not blend";

    // The colour target has no storage behind it. A blend state set while it is bound is replaced
    // by a variant whose mask is 0, while the blend factors are those requested.
    GLESRenderSurface color = Surface(true, kSurfaceCreateNoPlatformObject), depth = Surface(false);
    device->SetRenderTargets(Targets(&color, &depth));
    const DeviceBlendState* alpha = Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    device->SetBlendState(alpha);
    EXPECT_EQ(device->CurrentBlendState()->sourceState.renderTargetWriteMask, 0u);
    EXPECT_EQ(device->CurrentBlendState()->srcFactor, GL_SRC_ALPHA) << "the fields stay, the mask goes";
}

TEST_F(GfxDeviceGLESTest, BlendingTurnsOffWithoutFactorsAndBackOnWithThem)
{
    device->SetBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    fake.ClearCalls();
    // One and zero simply replace the target's colour, so blending can be off. The factors are not
    // sent, as GL ignores them meanwhile; turning blending on again sends factors and equations
    // anew. 32774 is GL_FUNC_ADD.
    device->SetBlendState(Blend(kBlendOne, kBlendZero));
    EXPECT_EQ(fake.Calls(), Calls{"glDisable(3042)"});
    fake.ClearCalls();
    device->SetBlendState(Blend(kBlendOne, kBlendOne));
    EXPECT_EQ(fake.Calls(), (Calls{"glEnable(3042)", "glBlendFuncSeparate(1, 1, 1, 1)",
                                   "glBlendEquationSeparate(32774, 32774)"}));
}

TEST_F(GfxDeviceGLESTest, TheBlitProgramDrawsThroughTheDevicesStates)
{
    const DeviceBlendState* alpha = Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    device->SetBlendState(alpha);
    // Both states are ones the blit has to override: blending is on and front faces are culled.
    // 2884 in the calls below is GL_CULL_FACE.
    device->SetRasterState(Raster(kCullFront, 0));
    BlitProgramGLES blit;
    ASSERT_TRUE(blit.Create(device->Api(), 0));
    fake.ClearCalls();
    blit.DrawWhole(device->Api(), 5);
    EXPECT_EQ(fake.CallsTo("glDisable"), (Calls{"glDisable(3042)", "glDisable(2884)"}));
    EXPECT_EQ(device->CurrentRasterState()->sourceState.cullMode, kCullOff);
    fake.ClearCalls();
    // If the blit had changed GL behind the device's back, the cache would still hold this state
    // and skip it, leaving blending off. The new glEnable shows that the cache followed.
    device->SetBlendState(alpha);
    EXPECT_EQ(fake.CallsTo("glEnable"), Calls{"glEnable(3042)"}) << "the device knows blending went off";
    blit.Destroy(device->Api());
}

TEST_F(GfxDeviceGLESTest, DepthAndStencilStatesApplyWhatChanged)
{
    GfxDepthState lequal; // write, LEqual
    GfxDepthState noTest = lequal;
    noTest.depthFunc = kFuncDisabled;
    device->SetDepthState(device->CreateDepthState(lequal));
    // 2929 is GL_DEPTH_TEST and 515 is GL_LEQUAL. The state without a test differs from this one
    // in the function alone, so going to it takes a single glDisable.
    EXPECT_EQ(fake.Calls(), (Calls{"glEnable(2929)", "glDepthFunc(515)", "glDepthMask(1)"}));
    fake.ClearCalls();
    device->SetDepthState(device->CreateDepthState(noTest));
    EXPECT_EQ(fake.Calls(), Calls{"glDisable(2929)"}) << "the write flag stayed";
    // The depth surface has no storage here, so whichever depth state is asked for, the default
    // one is applied.
    GLESRenderSurface color = Surface(true), depth = Surface(false, kSurfaceCreateNoPlatformObject);
    device->SetRenderTargets(Targets(&color, &depth));
    device->SetDepthState(device->CreateDepthState(lequal));
    EXPECT_EQ(device->CurrentDepthState(), device->State().defaultDepthState) << "no depth storage, no depth test";

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    const DeviceStencilState* on = device->CreateStencilState(stencil);
    fake.ClearCalls();
    // The reference value is passed beside the state object, so it is part of what is compared: 3
    // again sends nothing, while 4 sends the function once for front faces and once for back
    // faces. 2960 is GL_STENCIL_TEST.
    device->SetStencilState(on, 3);
    EXPECT_EQ(fake.CallsTo("glEnable"), Calls{"glEnable(2960)"});
    fake.ClearCalls();
    device->SetStencilState(on, 3);
    EXPECT_TRUE(fake.Calls().empty());
    device->SetStencilState(on, 4);
    EXPECT_EQ(fake.CallsTo("glStencilFuncSeparate").size(), 2u) << "a new reference applies";
}

TEST_F(GfxDeviceGLESTest, DepthBiasAddsTheGlobalBiasAndTurnsOffAtZero)
{
    device->SetGlobalDepthBias(1.0f, 0.0f);
    // The state's bias of 2 and the global 1 make 3 units, and the slope is 0.5 plus 0.
    // glPolygonOffset takes the slope factor first, then the units. 32823 is
    // GL_POLYGON_OFFSET_FILL.
    device->SetRasterState(Raster(kCullBack, 2, 0.5f));
    EXPECT_EQ(fake.CallsTo("glPolygonOffset"), Calls{"glPolygonOffset(0.5, 3)"});
    EXPECT_EQ(fake.CallsTo("glEnable"), Calls{"glEnable(32823)"});
    EXPECT_EQ(device->CurrentRasterState()->sourceState.depthBias, 3);
    fake.ClearCalls();
    device->SetGlobalDepthBias(0.0f, 0.0f);
    // Both sums are now zero, so the offset is reset and the feature is turned off.
    device->SetRasterState(Raster(kCullFront, 0));
    EXPECT_EQ(fake.CallsTo("glPolygonOffset"), Calls{"glPolygonOffset(0, 0)"});
    EXPECT_EQ(fake.CallsTo("glDisable"), Calls{"glDisable(32823)"});
}

TEST_F(GfxDeviceGLESTest, AForcedCullModeOverridesEveryRasterStateAtOnce)
{
    device->SetGlobalDepthBias(1.0f, 0.0f);
    device->SetRasterState(Raster(kCullFront, 2));
    fake.ClearCalls();
    // The raster state in use is applied again at once, without the caller setting it. The bias
    // must come out as 2 + 1 = 3; adding the global bias to a state that already contains it would
    // give 4.
    device->SetForceCullMode(kCullOff);
    EXPECT_EQ(fake.CallsTo("glDisable"), Calls{"glDisable(2884)"}) << "re-applied at once";
    EXPECT_EQ(device->CurrentRasterState()->sourceState.depthBias, 3) << "the global bias is added once";
    // While the mode is forced, the caller's state is remembered but its culling is replaced.
    // kCullUnknown ends the forcing, and the back-face culling asked for in between takes effect
    // without being set again.
    device->SetRasterState(Raster(kCullBack, 0));
    EXPECT_EQ(device->CurrentRasterState()->sourceState.cullMode, kCullOff);
    device->SetForceCullMode(kCullUnknown);
    EXPECT_EQ(device->CurrentRasterState()->sourceState.cullMode, kCullBack);
}

TEST_F(GfxDeviceGLESTest, FrontFaceFollowsInvertCullingAgainstOddNegativeScale)
{
    struct Case
    {
        bool invert, odd;
        GLenum face;
    };
    // The face is counter-clockwise when exactly one of the two flags is set. The cases are
    // ordered so that the expected face changes from one to the next.
    for (const Case& c : {Case{true, false, GL_CCW}, Case{true, true, GL_CW}, Case{false, true, GL_CCW},
                          Case{false, false, GL_CW}})
    {
        device->SetOddNegativeScale(c.odd);
        device->SetInvertCulling(c.invert);
        GLint face = 0;
        // Setting the two flags can send the face more than once, so the last call counts, as it
        // is the one GL would be left with. The log is not emptied between cases.
        for (const std::string& call : fake.CallsTo("glFrontFace"))
            face = std::stoi(call.substr(std::string("glFrontFace(").size()));
        EXPECT_EQ(GLenum(face), c.face) << c.invert << c.odd;
    }
    fake.ClearCalls();
    // The flag already has this value from the last case, so no call may follow.
    device->SetInvertCulling(false);
    EXPECT_TRUE(fake.CallsTo("glFrontFace").empty()) << "only a change sets the face";
}

TEST_F(GfxDeviceGLESTest, TheViewMatrixResetsTheWorldMatrix)
{
    Matrix4x4f world, view, out;
    world.Get(0, 3) = 5.0f;
    view.Get(1, 3) = -2.0f;
    // The order matters to callers: setting the view puts the world matrix back to identity, so a
    // world matrix set first is lost. The x offset of 5 is gone afterwards, and world times view
    // holds the view's -2 alone.
    device->SetWorldMatrix(world);
    device->SetViewMatrix(view);
    device->GetWorldMatrix(out);
    EXPECT_EQ(out.Get(0, 3), 0.0f);
    device->GetWorldViewMatrix(out);
    EXPECT_EQ(out.Get(1, 3), -2.0f);
    EXPECT_EQ(out.Get(0, 3), 0.0f);
}

TEST_F(GfxDeviceGLESTest, DrawsUploadTheBuiltinMatricesTheirDirtyBitsName)
{
    const char* const names[] = {"glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World",
                                 "_World2Object", "glstate_matrix_transpose_modelview0",
                                 "glstate_matrix_invtrans_modelview0"};
    GpuProgramParameters params;
    // Each matrix gets its own location, 10 to 15 in the order of names, so an upload can be
    // recognised by the location in its call.
    for (int i = 0; i < 6; ++i)
        params.AddMatrixParam(10 + i, 0, names[i], 4, 4, -1, nullptr);
    GlslGpuProgramGLES* program = NewFakeGlslProgram();
    GpuProgramStages stages;
    stages.programs[kShaderVertex] = program;
    stages.params[kShaderVertex] = &params;
    device->SetShadersThreadable(stages, nullptr);
    EXPECT_EQ(device->State().program, program);
    EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
    // The one program sits in the vertex slot, yet the fragment stage counts as active too,
    // because the GLSL program contains both.
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment));
    EXPECT_FALSE(device->IsShaderActive(kShaderGeometry));
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 0);
    // Returns the locations in upload order and empties the log, so each use covers the draws
    // since the one before.
    auto locations = [&] {
        std::vector<int> out;
        for (const std::string& call : fake.CallsTo("glUniformMatrix4fv"))
            out.push_back(std::stoi(call.substr(std::string("glUniformMatrix4fv(").size())));
        fake.ClearCalls();
        return out;
    };
    // Discards the uploads of the first draw, for which the matrices are new.
    locations();
    Matrix4x4f world;
    world.Get(0, 3) = 1.0f;
    device->SetWorldMatrix(world);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 0);
    // A new world matrix touches all six. They go out as mvp, modelview, its transpose, its
    // inverse transpose, then object-to-world and its inverse, which is not the order in which
    // they were declared.
    EXPECT_EQ(locations(), (std::vector<int>{10, 11, 14, 15, 12, 13}));
    // Nothing changed since the last draw, but the mvp also depends on the projection, whose dirty
    // bit stays set, so location 10 is sent with each draw.
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 0);
    EXPECT_EQ(locations(), std::vector<int>{10}) << "the projection bit is never cleared";

    device->DestroyGpuProgram(program);
    GlslGpuProgramGLES* owned = NewFakeGlslProgram();
    stages.programs[kShaderVertex] = owned;
    device->SetShadersThreadable(stages, nullptr);
    // The program is destroyed while it is current. The device has to drop its pointer, or the
    // next draw would upload matrices to a deleted program; the draw below must upload none.
    device->DestroyGpuProgram(owned);
    EXPECT_EQ(device->State().program, nullptr) << "the destroyed program is no longer current";
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
    fake.ClearCalls();
    device->SetWorldMatrix(world);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 0);
    EXPECT_TRUE(fake.CallsTo("glUniformMatrix4fv").empty());
}

// Adds a vertex and an index buffer and one stream with a stride of 16 bytes, so that
// DrawBuffers() can run. The contents are all zero, since the tests look at calls and counters.
// The buffers are created after the base SetUp and deleted before the base TearDown, while the
// device exists.
class GfxDeviceGLESDrawTest : public GfxDeviceGLESTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        const std::vector<uint8_t> bytes(4096, 0);
        vertices = device->CreateVertexBuffer();
        device->UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, uint32_t(bytes.size()), bytes.data());
        indices = device->CreateIndexBuffer();
        device->UpdateBuffer(indices, kGfxBufferModeImmutable, 0, 256, bytes.data());
        streams[0].buffer = vertices;
        streams[0].stride = 16;
        bindings.Bind(kShaderChannelVertex, 0);
        // Position alone is declared, with three components, and it is read from stream 0. The
        // 16-byte stride leaves the last four bytes of each vertex unused.
        declaration.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        fake.ClearCalls();
    }
    void TearDown() override
    {
        device->DeleteBuffer(vertices);
        device->DeleteBuffer(indices);
        GfxDeviceGLESTest::TearDown();
    }
    static DrawBuffersRange Range(GfxPrimitiveType topology, uint32_t indexCount, uint32_t baseVertex)
    {
        DrawBuffersRange r;
        r.topology = topology;
        r.indexCount = indexCount;
        r.baseVertex = baseVertex;
        // 20 vertices of 16 bytes are 320 bytes, well inside the 4096-byte buffer even with the
        // base vertices the tests use.
        r.vertexCount = 20;
        return r;
    }

    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexStreamSource streams[1];
    ShaderChannelBindings bindings;
    VertexDeclarationGLES declaration{};
};

TEST_F(GfxDeviceGLESDrawTest, WithoutBaseVertexDrawsTheFirstRangesBaseVertexShiftsTheAttributes)
{
    Caps().hasDrawBaseVertex = false;
    const DrawBuffersRange ranges[] = {Range(kPrimitiveTriangles, 30, 5), Range(kPrimitiveTriangles, 30, 9)};
    device->DrawBuffers(indices, streams, 1, ranges, 2, &declaration, &bindings);
    // The base vertex goes into the attribute pointer: 5 times 16 gives the offset 80. The pointer
    // is set once for the whole call, and both ranges are then drawn with plain glDrawElements.
    // 5126 is GL_FLOAT.
    EXPECT_EQ(fake.CallsTo("glVertexAttribPointer"), Calls{"glVertexAttribPointer(0, 3, 5126, 0, 16, 80)"})
        << "5 vertices of 16 bytes, for both draws";
    EXPECT_EQ(fake.CallsTo("glDrawElements").size(), 2u);
    EXPECT_TRUE(fake.CallsTo("glDrawElementsBaseVertex").empty());
}

TEST_F(GfxDeviceGLESDrawTest, StatisticsCountOneBatchAndEachRangesPrimitives)
{
    const GfxDeviceStats::DrawCounters before = device->GetFrameStats().GetDraw();
    // 30 indices make 10 triangles, and a strip of 10 indices makes 9 lines. The one DrawBuffers()
    // call is one batch with two draw calls, and the triangle counter takes the primitives of both
    // topologies, 19 in all.
    const DrawBuffersRange ranges[] = {Range(kPrimitiveTriangles, 30, 0), Range(kPrimitiveLineStrip, 10, 0)};
    device->DrawBuffers(indices, streams, 1, ranges, 2, &declaration, &bindings);
    const GfxDeviceStats::DrawCounters& after = device->GetFrameStats().GetDraw();
    EXPECT_EQ(after.drawBatches - before.drawBatches, 1);
    EXPECT_EQ(after.drawCalls - before.drawCalls, 2);
    EXPECT_EQ(after.drawPrimitives - before.drawPrimitives, 10 + 9);
    EXPECT_EQ(after.drawTriangles - before.drawTriangles, 10 + 9);
    // A quad counts as two triangles, so 8 vertices make 4 primitives. In a strip each vertex
    // after the second adds one, so 5 make 3.
    EXPECT_EQ(PrimitiveCountGLES(kPrimitiveQuads, 8), 4);
    EXPECT_EQ(PrimitiveCountGLES(kPrimitiveTriangleStrip, 5), 3);
    device->DrawBuffers(indices, streams, 1, ranges, 2, nullptr, &bindings);
    EXPECT_EQ(device->GetFrameStats().GetDraw().drawCalls, after.drawCalls) << "no declaration, no draw";
}

TEST_F(GfxDeviceGLESDrawTest, AGeometryProgramWarnsOnceOfAnotherTopology)
{
    Caps().hasGeometryShader = true;
    // The fake answers the query for the program's geometry input with triangles, so the draw with
    // triangles matches and the one with lines does not.
    fake.integers[GL_GEOMETRY_INPUT_TYPE] = GL_TRIANGLES;
    GpuProgramCreationHolder holder;
    GpuProgram* program = device->CreateGpuProgram(
        5, "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef GEOMETRY\ng\n#endif\n", &holder);
    ASSERT_NE(program, nullptr);
    GpuProgramStages stages;
    stages.programs[kShaderVertex] = program;
    stages.params[kShaderVertex] = &holder.GetParams();
    device->SetShadersThreadable(stages, nullptr);
    EXPECT_TRUE(device->IsShaderActive(kShaderGeometry));
    const char* warning = "The given primitive topology does not match with the topology expected by the geometry shader";
    // Messages logged once are remembered for the whole process. Emptying that memory keeps an
    // earlier test from having used up this warning.
    ClearLogMessageOnceSet();
    ConsoleCapture console;
    const DrawBuffersRange triangles = Range(kPrimitiveTriangles, 3, 0);
    device->DrawBuffers(indices, streams, 1, &triangles, 1, &declaration, &bindings);
    EXPECT_EQ(console.GetText().find(warning), std::string::npos);
    const DrawBuffersRange lines = Range(kPrimitiveLines, 2, 0);
    device->DrawBuffers(indices, streams, 1, &lines, 1, &declaration, &bindings);
    device->DrawBuffers(indices, streams, 1, &lines, 1, &declaration, &bindings);
    const std::string text = console.GetText();
    ASSERT_NE(text.find(warning), std::string::npos);
    // Searches again from just past the first hit, so a second copy of the warning would be found.
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << "once";
    EXPECT_EQ(fake.CallsTo("glDrawElements").size(), 3u) << "the draws still happen";

    device->DestroyGpuProgram(program);
}

TEST_F(GfxDeviceGLESDrawTest, EndFrameInvalidatesDepthAndStencilOfTheBoundFramebuffer)
{
    Caps().hasInvalidateFramebuffer = true;
    GLESRenderSurface color = Surface(true), depth = Surface(false);
    device->SetBackBufferColorDepthSurface(&color, &depth); // the shell's display buffers
    device->BeginFrame();
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3, 0);
    // The draw binds the back buffer's framebuffer; the invalidate at the end of the frame applies
    // to what is bound. The list is emptied after it, so that only EndFrame() is measured.
    device->DrawBuffers(indices, streams, 1, &range, 1, &declaration, &bindings);
    fake.invalidations.clear();
    device->EndFrame();
    ASSERT_EQ(fake.invalidations.size(), 1u);
    // Colour is missing from the list because it is still needed for the present. The attachment
    // enums are used here, as the display buffers given above are attached to a framebuffer
    // object.
    EXPECT_EQ(fake.invalidations[0], (std::vector<GLenum>{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}));
    EXPECT_FALSE(device->IsInsideFrame());
}

TEST_F(GfxDeviceGLESTest, SetRenderTargetsSkipsTheBoundAndActiveSetupUnlessForced)
{
    GLESRenderSurface color = Surface(true), depth = Surface(false);
    device->SetRenderTargets(Targets(&color, &depth));
    // Activation alone is not enough for the shortcut: the setup has to be bound as well, and that
    // happens before a draw.
    device->BeforeDrawCall(); // binds it
    const int switches = device->GetFrameStats().GetDevice().renderTargetSwitches;
    fake.ClearCalls();
    device->SetRenderTargets(Targets(&color, &depth));
    EXPECT_EQ(device->GetFrameStats().GetDevice().renderTargetSwitches, switches);
    EXPECT_TRUE(device->Framebuffers().LoadActionsApplied()) << "nothing was activated";
    // The force flag makes the same targets count as a new switch. The load actions become due
    // again, which is what a caller needs who wants them applied to targets already bound.
    device->SetRenderTargets(Targets(&color, &depth, kFlagForceSetRT));
    EXPECT_EQ(device->GetFrameStats().GetDevice().renderTargetSwitches, switches + 1);
    EXPECT_FALSE(device->Framebuffers().LoadActionsApplied()) << "activated again";
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), &color);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), &depth);
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 1);
}

TEST_F(GfxDeviceGLESTest, TheHDRFormatNeedsFormatTwo)
{
    for (bool supported : {true, false})
        for (int backBuffer : {0, 4})
        {
            // The value is a bit set per format, and 2 is the bit for one sample. If it is
            // missing, the HDR default falls back to the back buffer's format; the ordinary
            // default follows the back buffer in both cases.
            GetGraphicsCaps().supportsRenderTextureFormat[2] = supported ? 2 : 0; // the one-sample bit
            Caps().backBufferFormat = backBuffer;
            EXPECT_EQ(device->GetDefaultHDRRTFormat(), supported ? 2 : backBuffer);
            EXPECT_EQ(device->GetDefaultRTFormat(), backBuffer);
        }
}

TEST_F(GfxDeviceGLESTest, DeletingATextureResetsEveryUnitThatHeldIt)
{
    const TextureID id(77);
    const std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    device->UploadTexture2D(id, kTexDim2D, pixels.data(), uint32_t(pixels.size()), 16, 16, kTexFormatRGBA32, 1, 0,
                            0, 0);
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)));
    ASSERT_NE(name, 0u);
    GfxTextureBinding bindings[2];
    // The same texture sits in units 0 and 3 with others between them, so the delete has to search
    // the units and cannot stop at the first hit.
    bindings[0].textureUnit = 0;
    bindings[1].textureUnit = 3;
    bindings[0].texID = bindings[1].texID = id;
    device->SetTextures(kShaderFragment, 2, bindings);
    ASSERT_EQ(device->State().textures.units[3].name, name);
    device->DeleteTexture(id);
    // GL may hand out a deleted name again. A unit that still cached the old name would then skip
    // binding the new texture, so each unit that held it must forget it.
    EXPECT_NE(device->State().textures.units[0].name, name);
    EXPECT_NE(device->State().textures.units[3].name, name);
    EXPECT_EQ(GetTextureIDMap().Find(id), nullptr);
    EXPECT_EQ(fake.CallsTo("glDeleteTextures").size(), 1u);
    // The ID has no record any more. Binding it sets name 0 but records the 2D dimension, so the
    // units are in a known state instead of keeping another texture.
    device->SetTextures(kShaderFragment, 2, bindings);
    for (int unit : {0, 3})
    {
        EXPECT_EQ(device->State().textures.units[unit].name, 0u) << unit;
        EXPECT_EQ(device->State().textures.units[unit].dimension, kTexDim2D) << unit;
    }
    device->DeleteTexture(id); // no record: nothing
}

TEST_F(GfxDeviceGLESTest, ResolvesRefuseOtherSurfacesWithTheirMessages)
{
    GLESRenderSurface color = Surface(true), depth = Surface(false), other = Surface(true);
    ConsoleCapture console;
    // The first call fails on the kind of the destination, the second on the missing texture
    // behind it. The surfaces are renderbuffers, which have no texture record, so each message is
    // expected exactly once.
    device->ResolveColorSurface(&color, &depth);
    device->ResolveColorSurface(&color, &other); // the destination's texture has no record
    EXPECT_EQ(console.Count("RenderTexture: Resolving non-color surfaces."), 1u) << console.GetText();
    EXPECT_EQ(console.Count("RenderTexture: Resolving NULL buffers."), 1u) << console.GetText();
}

TEST_F(GfxDeviceGLESTest, DynamicVerticesShareBuffersWhereRangesMap)
{
    for (bool ranges : {true, false})
    {
        Caps().hasMapBufferRange = ranges;
        // Where ranges can be mapped, the dynamic buffer works in mode 2 with shared buffers of 1
        // MiB for vertices and 64 KiB for indices. Without that it uses mode 1 and keeps no shared
        // storage, so both sizes are 0.
        DynamicVBO* made = device->CreateDynamicVBO();
        auto* vbo = dynamic_cast<GenericDynamicVBO*>(made);
        ASSERT_NE(vbo, nullptr);
        EXPECT_EQ(vbo->GetMode(), ranges ? 2 : 1);
        EXPECT_EQ(vbo->GetVertexBufferSize(), ranges ? 1048576u : 0u);
        EXPECT_EQ(vbo->GetIndexBufferSize(), ranges ? 65536u : 0u);
        ORVEX_DELETE(made, kMemGfxDevice);
    }
}

TEST_F(GfxDeviceGLESTest, AnInvalidStateOnlyInvalidatesWhereTheContextStaysUsable)
{
    device->SetBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    // The flags are zeroed first, so whatever is set afterwards was raised by
    // HandleInvalidState().
    device->State().dirtyFlags = 0;
    EXPECT_TRUE(device->IsValidState());
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(device->State().dirtyFlags, kGLESDirtyProgramAndInputs);
    EXPECT_EQ(device->CurrentBlendState()->srcFactor, GL_ONE) << "back to the reset state";
    // No real reference is negative, so -1 makes sure that the next stencil state is sent,
    // whatever its reference is.
    EXPECT_EQ(device->State().stencilReference, -1);
}

TEST_F(GfxDeviceGLESTest, RecreatingAfterAContextLossForgetsFramebuffersAndTheBlitProgram)
{
    GLESRenderSurface color = Surface(true), depth = Surface(false);
    device->SetRenderTargets(Targets(&color, &depth));
    device->BeforeDrawCall();
    ASSERT_EQ(device->Framebuffers().FramebufferCount(), 2u) << "the back buffer's and the target's";
    ASSERT_TRUE(GetGLESBlitProgram().Create(device->Api(), 0));
    // The back buffer is made active before the loss, so the target's setup is no longer in use
    // when its framebuffer is forgotten.
    device->SetRenderTargets(Targets(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));

    fake.ClearCalls();
    device->RecreateDeviceObjects();
    // The names belonged to the lost context. Deleting them now could hit objects of the new
    // context that happen to have the same numbers, so the entries are dropped without a GL call.
    EXPECT_EQ(fake.CallsTo("glDeleteFramebuffers"), Calls{}) << "they died with the context";
    EXPECT_EQ(device->Framebuffers().FramebufferCount(), 1u) << "only the shell's back buffer is kept";
    EXPECT_FALSE(GetGLESBlitProgram().Exists());

    fake.ClearCalls();
    // The surfaces themselves survive, and the cache has no entry for them, so the next bind has
    // to create exactly one framebuffer.
    device->SetRenderTargets(Targets(&color, &depth));
    device->BeforeDrawCall();
    EXPECT_EQ(fake.CallsTo("glGenFramebuffers").size(), 1u) << "the target's framebuffer is made anew";
}

class GfxDeviceGLESLabelTest : public GfxDeviceGLESTest
{
protected:
    // Appends to the extensions the fake already offers, so the device is otherwise probed as in
    // the base fixture.
    void Script() override { fake.extensions.push_back("GL_EXT_debug_label"); }
};

TEST_F(GfxDeviceGLESLabelTest, LabelsNameTheGLObjectsInTheirNamespaces)
{
    ASSERT_TRUE(Caps().hasDebugLabel);
    const TextureID id(91);
    // Registers GL name 500 as if another owner had created it. The device may label and use it
    // but must not delete it, which the last check confirms.
    device->RegisterNativeTexture(id, reinterpret_cast<void*>(uintptr_t(500)));
    EXPECT_EQ(device->GetNativeTexturePointer(id), reinterpret_cast<void*>(uintptr_t(500)));
    device->SetTextureName(id, "albedo");
    device->SetTextureName(TextureID(92), "no record"); // nothing
    GLESRenderSurface renderbuffer = Surface(true), dummy = Surface(true, kSurfaceCreateNoPlatformObject);
    device->SetRenderSurfaceName(&renderbuffer, "target");
    device->SetRenderSurfaceName(&dummy, "no storage");
    GfxBuffer* buffer = device->CreateVertexBuffer();
    const uint8_t bytes[16] = {};
    device->UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, sizeof(bytes), bytes);
    device->SetBufferName(buffer, "vertices");
    const GLuint bufferName = GetDrawBufferNameGLES(buffer);
    GlslGpuProgramGLES* program = NewFakeGlslProgram();
    device->SetGpuProgramName(program, "pass");
    // The map is compared as a whole, so it also shows that the unknown texture ID and the surface
    // without storage left no entry. Each kind of object is labelled under its own enum, since
    // equal numbers may exist in several namespaces.
    EXPECT_EQ(fake.labels, (std::map<std::pair<GLenum, GLuint>, std::string>{
                               {{GL_TEXTURE, 500}, "albedo"},
                               {{GL_RENDERBUFFER, 901}, "target"},
                               {{GL_BUFFER_OBJECT_EXT, bufferName}, "vertices"},
                               {{GL_PROGRAM_OBJECT_EXT, program->GetGLName()}, "pass"}}));
    device->DestroyGpuProgram(program);
    device->DeleteBuffer(buffer);
    device->UnregisterNativeTexture(id);
    EXPECT_EQ(device->GetNativeTexturePointer(id), nullptr);
    EXPECT_TRUE(fake.CallsTo("glDeleteTextures").empty()) << "a native texture stays its owner's";
}

TEST_F(GfxDeviceGLESTest, TheScissorFlagFiltersTheCachedEnable)
{
    const RectInt rect = {1, 2, 3, 4};
    device->SetScissorRect(rect);
    device->SetScissorRect(rect);
    // 3089 is GL_SCISSOR_TEST. The second call with the same rectangle finds the flag set and
    // sends no further enable; disabling twice works the same way.
    EXPECT_EQ(fake.CallsTo("glEnable"), Calls{"glEnable(3089)"});
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(device->GetScissorRect(), rect);
    device->DisableScissor();
    device->DisableScissor();
    EXPECT_EQ(fake.CallsTo("glDisable"), Calls{"glDisable(3089)"});
}
TEST_F(GfxDeviceGLESTest, RandomWriteSlotsHoldATextureOrABufferUpToTheHighestSet)
{
    GetGraphicsCaps().hasComputeShaders = true;
    {
        ConsoleCapture console;
        // The slots run from 0 to 7, so 8 is the first index refused. It logs the message and
        // leaves the state empty.
        device->SetRandomWriteTargetTexture(8, TextureID(5));
        EXPECT_NE(console.GetText().find("Random write target index out of bounds"), std::string::npos);
    }
    EXPECT_FALSE(device->HasRandomWriteTargets());
    device->SetRandomWriteTargetTexture(7, TextureID(5));
    EXPECT_EQ(device->State().randomWriteMaxIndex, 7);
    device->SetRandomWriteTargetTexture(2, TextureID(6));
    // A slot holds one kind of resource, so the buffer pushes out the texture set just before. The
    // highest index stays 7, because it covers all slots and slot 7 is still in use.
    device->SetRandomWriteTargetBuffer(2, ComputeBufferID(9));
    EXPECT_EQ(device->State().randomWriteTextures[2], 0);
    EXPECT_EQ(device->State().randomWriteBuffers[2], 9);
    EXPECT_EQ(device->State().randomWriteMaxIndex, 7);
    EXPECT_TRUE(device->HasRandomWriteTargets());
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasRandomWriteTargets());
    // Clearing must empty the entries as well as the highest index, or an old entry would come
    // back once a higher slot is set.
    EXPECT_EQ(device->State().randomWriteBuffers[2], 0);
    EXPECT_EQ(device->State().randomWriteTextures[7], 0);

    // Without compute shaders the slots stay empty.
    GetGraphicsCaps().hasComputeShaders = false;
    device->SetRandomWriteTargetBuffer(1, ComputeBufferID(3));
    EXPECT_FALSE(device->HasRandomWriteTargets());
}
TEST_F(GfxDeviceGLESTest, ComputeProgramsAreNullWhenTheyFailToLinkAndDispatchTheirProgram)
{
    const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    const auto* code = reinterpret_cast<const uint8_t*>(source);
    EXPECT_EQ(device->CreateComputeProgram(code, sizeof(source) - 1), nullptr); // no compute shaders
    GetGraphicsCaps().hasComputeShaders = true;
    // The fake now reports a failed link. The caller gets null and a message, so a program that
    // cannot run is never handed out.
    fake.linkStatus = GL_FALSE;
    {
        ConsoleCapture console;
        EXPECT_EQ(device->CreateComputeProgram(code, sizeof(source) - 1), nullptr);
        EXPECT_NE(console.GetText().find("ERROR: Unable to link compute shader!"), std::string::npos);
    }
    fake.linkStatus = GL_TRUE;
    void* program = device->CreateComputeProgram(code, sizeof(source) - 1);
    ASSERT_NE(program, nullptr);
    fake.ClearCalls();
    device->DispatchComputeProgram(program, 4, 2, 1);
    EXPECT_EQ(fake.CallsTo("glDispatchCompute"), Calls{"glDispatchCompute(4, 2, 1)"});
    // The pointer is taken by reference and set to null. Dispatching null is allowed and does
    // nothing, so the count stays at the one real dispatch.
    device->DestroyComputeProgram(program);
    EXPECT_EQ(program, nullptr);
    device->DispatchComputeProgram(nullptr, 1, 1, 1);
    EXPECT_EQ(fake.CallsTo("glDispatchCompute").size(), 1u);
}

// Compute buffers, the lazy memory barriers, atomic counters and compute uniforms.
class GfxDeviceGLESComputeTest : public GfxDeviceGLESTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        // The cap is set by hand after the device has been initialised, and has to be on before
        // the program is created, which would otherwise return null.
        GetGraphicsCaps().hasComputeShaders = true;
        const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
        program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1);
        ASSERT_NE(program, nullptr);
    }
    void TearDown() override
    {
        // The program belongs to the device and has to go first, as the base TearDown deletes the
        // device.
        device->DestroyComputeProgram(program);
        GfxDeviceGLESTest::TearDown();
    }
    /// A dispatch whose kernel writes the buffer at binding 0.
    void DispatchWriting(ComputeBufferID id)
    {
        // Passed as the one written buffer, with no textures and no read buffers. The two -1
        // values stand for no atomic counter. The dispatch is what marks the buffer as written by
        // the GPU, which later readers have to wait for.
        const GfxComputeBufferBinding write = {id.m_ID, 0, -1, -1};
        device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &write);
        device->DispatchComputeProgram(program, 1, 1, 1);
    }
    Calls BarriersOf(const std::function<void()>& step)
    {
        // Empties the log before the step, so calls made by earlier steps do not count and the
        // result holds the step's own barriers.
        fake.ClearCalls();
        step();
        return fake.CallsTo("glMemoryBarrier");
    }
    void* program = nullptr;
};

TEST_F(GfxDeviceGLESComputeTest, ComputeBuffersStartZeroedKeepTheirDataAndGrowForLargerUploads)
{
    const ComputeBufferID id(3);
    device->CreateComputeBuffer(id, 4, 8, 0);
    uint8_t bytes[32];
    // The array is filled with another value first, so the zeros found afterwards must have come
    // from the buffer: 4 elements of 8 bytes, 32 in all.
    std::memset(bytes, 0xAB, sizeof(bytes));
    device->GetComputeBufferData(id, bytes, sizeof(bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 32), std::vector<uint8_t>(32, 0));

    uint32_t words[16];
    for (uint32_t i = 0; i < 16; ++i)
        words[i] = i + 1;
    // 64 bytes go into a buffer of 32. The upload replaces the storage, and the full 64 bytes can
    // be read back.
    device->SetComputeBufferData(id, words, sizeof(words)); // twice the buffer: new storage
    uint32_t back[16] = {};
    device->GetComputeBufferData(id, back, sizeof(back));
    EXPECT_EQ(std::vector<uint32_t>(back, back + 16), std::vector<uint32_t>(words, words + 16));

    // Unknown IDs, reads past the end, destroyed buffers and sizes that overflow leave the
    // caller's bytes alone.
    uint32_t untouched[32];
    std::fill(std::begin(untouched), std::end(untouched), 7u);
    device->GetComputeBufferData(ComputeBufferID(99), untouched, 4);
    // The buffer holds 64 bytes by now, so a read of 128 is refused as a whole instead of being
    // cut short.
    device->GetComputeBufferData(id, untouched, 128);
    device->DestroyComputeBuffer(id);
    device->GetComputeBufferData(id, untouched, 4);
    {
        ConsoleCapture console;
        // 2^40 elements of 16 bytes ask for 2^44 bytes. The creation is refused with a message and
        // leaves no buffer behind, so the later read of ID 4 finds nothing to copy.
        device->CreateComputeBuffer(ComputeBufferID(4), size_t(1) << 40, 16, 0);
        EXPECT_NE(console.GetText().find("too large"), std::string::npos);
    }
    device->GetComputeBufferData(ComputeBufferID(4), untouched, 4);
    EXPECT_EQ(std::count(std::begin(untouched), std::end(untouched), 7u), 32);

    // Without compute shaders nothing is made.
    GetGraphicsCaps().hasComputeShaders = false;
    device->CreateComputeBuffer(ComputeBufferID(5), 1, 4, 0);
    uint32_t word = 9;
    device->GetComputeBufferData(ComputeBufferID(5), &word, 4);
    EXPECT_EQ(word, 9u);
}

TEST_F(GfxDeviceGLESComputeTest, AReaderOfAWrittenBufferWaitsOnceForItsKindOfBarrier)
{
    const ComputeBufferID id(3);
    device->CreateComputeBuffer(id, 4, 4, 0);
    EXPECT_EQ(BarriersOf([&] { DispatchWriting(id); }), Calls{}) << "nothing was written before";

    // A dispatch reading it as storage waits once; a second read finds the barrier issued.
    const GfxComputeBufferBinding read = {id.m_ID, 1, -1, -1};
    // The same ID is passed as a read buffer this time, at binding 1. 8192 is
    // GL_SHADER_STORAGE_BARRIER_BIT, the barrier for access as a storage buffer.
    const auto dispatchReading = [&] {
        device->UpdateComputeResources(0, nullptr, 1, &read, 0, nullptr);
        device->DispatchComputeProgram(program, 1, 1, 1);
    };
    EXPECT_EQ(BarriersOf(dispatchReading), Calls{"glMemoryBarrier(8192)"});
    EXPECT_EQ(BarriersOf(dispatchReading), Calls{});

    // A CPU read after a GPU write takes the buffer-update barrier, once.
    DispatchWriting(id);
    uint32_t word;
    EXPECT_EQ(BarriersOf([&] { device->GetComputeBufferData(id, &word, 4); }), Calls{"glMemoryBarrier(512)"});
    EXPECT_EQ(BarriersOf([&] { device->GetComputeBufferData(id, &word, 4); }), Calls{});

    // A draw with the buffer as a random-write target waits for the dispatch's write, and
    // writes it itself: the next draw waits for that one.
    DispatchWriting(id);
    device->SetRandomWriteTargetBuffer(0, id);
    EXPECT_EQ(BarriersOf([&] { device->DrawNullGeometry(kPrimitiveTriangles, 3, 1); }),
              Calls{"glMemoryBarrier(8192)"});
    // Unlike the repeated reads above, the same step needs its barrier again, because the draw
    // before it wrote the buffer.
    EXPECT_EQ(BarriersOf([&] { device->DrawNullGeometry(kPrimitiveTriangles, 3, 1); }),
              Calls{"glMemoryBarrier(8192)"});
    // The log was emptied before the last draw, so this covers that draw alone. The buffer is
    // already at its binding point from the draw before.
    EXPECT_EQ(fake.CallsTo("glBindBufferBase").size(), 0u) << "the binding is cached";
}

// Render textures bound as images: the texture library answers each ID's format.
class GfxDeviceGLESImageTest : public GfxDeviceGLESComputeTest
{
protected:
    // The hook that names a texture's format is global, so the old one is saved here and put back
    // in TearDown.
    void SetUp() override
    {
        GfxDeviceGLESComputeTest::SetUp();
        // What the probe allows once compute shaders are reported.
        for (int format : {0, 2, 11, 14, 17, 19})
            GetGraphicsCaps().supportsRandomWriteFormat[format] = true;
        s_Formats.clear();
        savedFormatOf = GetGfxDeviceResourceHooks().renderTextureFormatOf;
        // The hook is a plain function pointer, so the lambda cannot capture anything. That is why
        // the format table is static, and why it is emptied before each test.
        GetGfxDeviceResourceHooks().renderTextureFormatOf = [](TextureID id) {
            const auto it = s_Formats.find(id.m_ID);
            return it == s_Formats.end() ? -1 : it->second;
        };
    }
    void TearDown() override
    {
        GetGfxDeviceResourceHooks().renderTextureFormatOf = savedFormatOf;
        // The targets are cleared and the textures deleted while the device and the compute
        // program still exist; the base TearDown removes both.
        device->ClearRandomWriteTargets();
        for (const auto& [id, format] : m_Textures)
            device->DeleteTexture(TextureID(id));
        GfxDeviceGLESComputeTest::TearDown();
    }
    /// A texture with GL storage, registered as a render texture of the format (-1: not one).
    GLuint MakeTexture(TextureID id, int renderTextureFormat)
    {
        Upload(id);
        // Each texture is noted for deletion, but only a format of 0 or more enters the table the
        // hook reads. For a plain texture the hook then answers -1.
        m_Textures[id.m_ID] = renderTextureFormat;
        if (renderTextureFormat >= 0)
            s_Formats[id.m_ID] = renderTextureFormat;
        return GLuint(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)));
    }
    void Upload(TextureID id)
    {
        const std::vector<uint8_t> pixels(4 * 4 * 4, 9);
        device->UploadTexture2D(id, kTexDim2D, pixels.data(), uint32_t(pixels.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0,
                                0);
    }
    static inline std::map<int32_t, int> s_Formats;
    std::map<int32_t, int> m_Textures; ///< every texture made, deleted at the end
    int (*savedFormatOf)(TextureID) = nullptr;
};

TEST_F(GfxDeviceGLESImageTest, ADrawBindsRandomWriteTexturesOfWritableFormatsAsImages)
{
    const GLuint argb = MakeTexture(TextureID(11), 0), floats = MakeTexture(TextureID(12), 11);
    MakeTexture(TextureID(13), 1);  // depth: not an image format
    MakeTexture(TextureID(14), -1); // a plain texture
    device->SetRandomWriteTargetTexture(1, TextureID(11));
    device->SetRandomWriteTargetTexture(2, TextureID(12));
    device->SetRandomWriteTargetTexture(3, TextureID(13));
    device->SetRandomWriteTargetTexture(4, TextureID(14));
    device->SetRandomWriteTargetTexture(5, TextureID(99)); // no GL texture: skipped silently
    fake.ClearCalls();
    ConsoleCapture console;
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // The slot number becomes the image unit. The further values are level 0, layered, layer 0 and
    // 35001, which is GL_WRITE_ONLY.
    EXPECT_EQ(fake.CallsTo("glBindImageTexture"),
              (Calls{"glBindImageTexture(1, " + std::to_string(argb) + ", 0, 1, 0, 35001, 32856)", // GL_RGBA8
                     "glBindImageTexture(2, " + std::to_string(floats) + ", 0, 1, 0, 35001, 34836)"})); // GL_RGBA32F
    // The two messages come from the depth format and the plain texture. The ID without a GL
    // texture is passed over before its format is looked at.
    EXPECT_EQ(console.Count("Bad render texture format for random writes: Not supported as GL image unit format."), 2u);

    // Without the texture library's answer no format is known.
    GetGfxDeviceResourceHooks().renderTextureFormatOf = nullptr;
    device->ClearRandomWriteTargets();
    device->SetRandomWriteTargetTexture(0, TextureID(11));
    fake.ClearCalls();
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(fake.CallsTo("glBindImageTexture"), Calls{});
    EXPECT_EQ(console.Count("Bad render texture format for random writes"), 3u);
}

TEST_F(GfxDeviceGLESImageTest, AnImageWriteIsWaitedForByTheNextUploadReaderAndWriterOnce)
{
    const TextureID id(11);
    MakeTexture(id, 0);
    device->SetRandomWriteTargetTexture(0, id);
    EXPECT_EQ(BarriersOf([&] { device->DrawNullGeometry(kPrimitiveTriangles, 3, 1); }), Calls{}) << "nothing written yet";
    // The next draw writes it again after the first one's writes: image access.
    EXPECT_EQ(BarriersOf([&] { device->DrawNullGeometry(kPrimitiveTriangles, 3, 1); }), Calls{"glMemoryBarrier(32)"});
    device->ClearRandomWriteTargets();

    // An upload after the image write takes the texture-update barrier, the next upload none.
    EXPECT_EQ(BarriersOf([&] { Upload(id); }), Calls{"glMemoryBarrier(256)"});
    EXPECT_EQ(BarriersOf([&] { Upload(id); }), Calls{});

    // A dispatch's image entry (top bit set, the unit in the rest) writes it too; a draw
    // sampling it then waits for texture fetches.
    const GfxComputeBufferBinding image = {id.m_ID, int32_t(0x80000000u | 3u), -1, -1};
    fake.ClearCalls();
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &image);
    device->DispatchComputeProgram(program, 1, 1, 1);
    ASSERT_EQ(fake.CallsTo("glBindImageTexture").size(), 1u);
    EXPECT_EQ(fake.CallsTo("glBindImageTexture")[0].rfind("glBindImageTexture(3, ", 0), 0u);
    GfxTextureBinding sampled;
    sampled.textureUnit = 0;
    sampled.texID = id;
    const auto drawSampling = [&] {
        device->SetTextures(kShaderFragment, 1, &sampled);
        device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    };
    // 8 is GL_TEXTURE_FETCH_BARRIER_BIT: the texture is now read through a sampler and not as an
    // image. The second draw only samples, so the barrier already issued still holds.
    EXPECT_EQ(BarriersOf(drawSampling), Calls{"glMemoryBarrier(8)"});
    EXPECT_EQ(BarriersOf(drawSampling), Calls{});
}

TEST_F(GfxDeviceGLESComputeTest, AnIndirectDrawWaitsForTheDispatchThatWroteItsArguments)
{
    const ComputeBufferID args(6);
    device->CreateComputeBuffer(args, 4, 4, 256);
    DispatchWriting(args);
    fake.ClearCalls();
    // The arguments are read by the GPU's command stage, which has its own barrier: 64 is
    // GL_COMMAND_BARRIER_BIT. In the draw call, 4 is GL_TRIANGLES and 8 is the byte offset into
    // the argument buffer.
    device->DrawNullGeometryIndirect(kPrimitiveTriangles, args, 8);
    EXPECT_EQ(fake.CallsTo("glMemoryBarrier"), Calls{"glMemoryBarrier(64)"});
    EXPECT_EQ(fake.CallsTo("glDrawArraysIndirect"), Calls{"glDrawArraysIndirect(4, 8)"});
    EXPECT_EQ(BarriersOf([&] { device->DrawNullGeometryIndirect(kPrimitiveTriangles, args, 8); }), Calls{});
    fake.ClearCalls();
    // No buffer exists under this ID, so the draw is dropped instead of reading arguments from
    // whatever is bound.
    device->DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(77), 0);
    EXPECT_EQ(fake.CallsTo("glDrawArraysIndirect"), Calls{});
}

TEST_F(GfxDeviceGLESComputeTest, AtomicCountersAreClearedBoundAndCopiedIntoAnotherBuffer)
{
    const ComputeBufferID appendBuffer(3), countBuffer(4);
    device->CreateComputeBuffer(appendBuffer, 4, 4, 0);
    device->CreateComputeBuffer(countBuffer, 4, 4, 0);
    // No counter yet: the copy does nothing.
    fake.ClearCalls();
    device->CopyComputeBufferCount(appendBuffer, countBuffer, 4);
    EXPECT_EQ(fake.CallsTo("glCopyBufferSubData"), Calls{});

    // The last two fields give the buffer an atomic counter at binding 2, stored at byte offset 8
    // of its counter storage. Binding therefore takes two calls, the storage buffer first and then
    // the counter.
    const GfxComputeBufferBinding write = {appendBuffer.m_ID, 0, 2, 8};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &write);
    const Calls bases = fake.CallsTo("glBindBufferBase");
    ASSERT_EQ(bases.size(), 2u);
    EXPECT_EQ(bases[1].rfind("glBindBufferBase(37568, 2, ", 0), 0u) << bases[1]; // GL_ATOMIC_COUNTER_BUFFER
    device->DispatchComputeProgram(program, 1, 1, 1);

    fake.ClearCalls();
    device->CopyComputeBufferCount(appendBuffer, countBuffer, 4);
    // The copy waits for two things: 512 orders buffer copies and 4096,
    // GL_ATOMIC_COUNTER_BARRIER_BIT, the counter writes of the dispatch.
    EXPECT_EQ(fake.CallsTo("glMemoryBarrier"), (Calls{"glMemoryBarrier(512)", "glMemoryBarrier(4096)"}));
    const Calls copies = fake.CallsTo("glCopyBufferSubData");
    ASSERT_EQ(copies.size(), 1u);
    // The end of the call reads source offset 8, destination offset 4 and size 4: the counter's
    // place, the caller's offset and one 32-bit count.
    EXPECT_NE(copies[0].find(", 8, 4, 4)"), std::string::npos) << copies[0];
    // An offset whose 4 bytes would end past the destination copies nothing.
    fake.ClearCalls();
    // 13 + 4 is 17, one byte past the 16-byte destination. The largest offset that fits is 12.
    device->CopyComputeBufferCount(appendBuffer, countBuffer, 13);
    EXPECT_EQ(fake.CallsTo("glCopyBufferSubData"), Calls{});
}

TEST_F(GfxDeviceGLESComputeTest, AGlslProgramBindsTheStorageBuffersOfItsValueBuffer)
{
    const ComputeBufferID particles(3), counted(4);
    device->CreateComputeBuffer(particles, 4, 4, 0);
    device->CreateComputeBuffer(counted, 4, 4, 0);
    GlslGpuProgramGLES* glsl = NewFakeGlslProgram();
    GpuProgramParameters params;
    params.AddBufferParam(2, "_Particles", nullptr, -1, -1);
    // The last two arguments are the counter's binding and offset, as in the compute bindings.
    // This buffer is therefore bound twice, as storage at 5 and as a counter at 1.
    params.AddBufferParam(5, "_Counted", nullptr, 1, 8);
    params.AddBufferParam(6, "_Unset", nullptr, -1, -1);
    // No values, no textures, then the buffer records: ID 0 binds nothing.
    const int32_t words[] = {-1, 0, 2, int32_t(particles.m_ID), 5, int32_t(counted.m_ID), 6, 0, -1};
    fake.ClearCalls();
    ApplyGpuProgramGLES(*glsl, params, reinterpret_cast<const uint8_t*>(words));
    const Calls bases = fake.CallsTo("glBindBufferBase");
    ASSERT_EQ(bases.size(), 3u) << "two storage buffers and one atomic counter";
    EXPECT_EQ(bases[0].rfind("glBindBufferBase(37074, 2, ", 0), 0u) << bases[0]; // GL_SHADER_STORAGE_BUFFER
    EXPECT_EQ(bases[1].rfind("glBindBufferBase(37074, 5, ", 0), 0u) << bases[1];
    EXPECT_EQ(bases[2].rfind("glBindBufferBase(37568, 1, ", 0), 0u) << bases[2];
    // The program was applied directly and never became the device's current one, so it can be
    // deleted without going through the device.
    ORVEX_DELETE(glsl, kMemGfxDevice);
}

TEST_F(GfxDeviceGLESComputeTest, ComputeUniformsTakeTheSetterOfTheirShapeAndTheExpectedCount)
{
    struct Case
    {
        int valueType, rows, cols, arraySize;
        size_t bytes;
        const char* setter; ///< null: nothing is set
        const char* message;
    };
    // The expected size is rows x columns x array size x 4 bytes. For four floats that is 16: with
    // 20 bytes the fifth value is dropped with a message, with 12 nothing is set. GL names a
    // matrix by columns first, so 2 rows and 3 columns take the 3x2 setter.
    const Case cases[] = {
        {0, 4, 1, 1, 20, "glProgramUniform4fv", "whereas only 4 were expected. The excess data is being discarded."},
        {0, 4, 1, 1, 12, nullptr, "with 3 elements whereas 4 were expected. Could not set uniform."},
        {0, 1, 1, 3, 12, "glProgramUniform1fv", nullptr},
        {0, 2, 3, 1, 24, "glProgramUniformMatrix3x2fv", nullptr},
        {0, 4, 4, 2, 128, "glProgramUniformMatrix4fv", nullptr},
        {0, 4, 2, 1, 32, "glProgramUniformMatrix2x4fv", nullptr},
        {1, 2, 1, 1, 8, "glProgramUniform2iv", nullptr},
        {3, 3, 1, 1, 12, "glProgramUniform3uiv", nullptr},
        {0, 1, 2, 1, 8, nullptr, nullptr}, // a row of columns has no setter
    };
    const float data[32] = {};
    for (const Case& c : cases)
    {
        // The order is name, value type, location, array size, rows and columns. The location is 5
        // in each case, and the check below looks for it followed by the array size.
        const ComputeShaderParam uniform = {1, c.valueType, 5, c.arraySize, c.rows, c.cols};
        fake.ClearCalls();
        ConsoleCapture console;
        device->SetComputeUniform(program, uniform, c.bytes, data);
        Calls sets;
        // Keeps just the function name, up to the bracket. An unexpected second setter would also
        // land in the list and fail the comparison.
        for (const std::string& call : fake.Calls())
            if (call.rfind("glProgramUniform", 0) == 0)
                sets.push_back(call.substr(0, call.find('(')));
        EXPECT_EQ(sets, c.setter ? Calls{c.setter} : Calls{}) << c.rows << "x" << c.cols;
        if (c.setter)
        {
            const std::string location = ", 5, " + std::to_string(c.arraySize) + ", ";
            EXPECT_NE(fake.Calls().back().find(location), std::string::npos) << fake.Calls().back();
        }
        if (c.message) {
            EXPECT_NE(console.GetText().find(c.message), std::string::npos) << console.GetText();
        }
    }
}

TEST_F(GfxDeviceGLESComputeTest, AResolveFillsTheKernelsTablesAndAnUpdateKeepsOnlyReflectedTextures)
{
    // Each entry gives name, array size, type and location. There is one of each kind: a plain
    // vector, a sampler and an image, which end up in three different tables.
    fake.uniforms = {{"_Scale", 1, GL_FLOAT_VEC4, 3}, {"_Input", 1, GL_SAMPLER_2D, 0}, {"_Result", 1, GL_IMAGE_2D, 6}};
    // The image's unit is not part of the reflection entry. It is the uniform's current value, so
    // the fake stores it under the image's location, 6.
    fake.uniformValues[6] = 2; // layout(binding = 2)
    ComputeShaderResources resources;
    resources.buffers.push_back({FastPropertyName("_Stale").index, -1, 0, -1, -1});
    device->ResolveComputeProgramResources(program, resources, false);
    const int scale = FastPropertyName("_Scale").index, input = FastPropertyName("_Input").index;
    ASSERT_EQ(resources.uniforms.size(), 1u);
    const ComputeShaderParam& uniform = resources.uniforms[0];
    // A vec4 is recorded as float type 0 at location 3, one element of 4 rows and 1 column. These
    // are the same fields that SetComputeUniform() uses to choose its setter.
    EXPECT_EQ(std::vector<int>({uniform.nameID, uniform.valueType, uniform.location, uniform.arraySize, uniform.rows,
                                uniform.cols}),
              std::vector<int>({scale, 0, 3, 1, 4, 1}));
    EXPECT_TRUE(resources.buffers.empty()) << "a resolve without update starts the tables afresh";
    ASSERT_EQ(resources.textures.size(), 1u);
    EXPECT_EQ(resources.textures[0].nameID, input);
    EXPECT_EQ(resources.textures[0].secondWord, -1);
    ASSERT_EQ(resources.samplers.size(), 1u);
    EXPECT_EQ(resources.samplers[0].samplerKind, 4);
    // The texture unit is assigned by the resolve, so the test takes it from the result and
    // compares the update against it.
    const int unit = resources.textures[0].bindPoint;
    const int result = FastPropertyName("_Result").index;
    ASSERT_EQ(resources.images.size(), 1u);
    EXPECT_EQ(std::vector<int>({resources.images[0].nameID, resources.images[0].secondWord, resources.images[0].bindPoint}),
              std::vector<int>({result, -1, 2}));

    // With update: the reflected texture keeps its entry and high word, an unknown one goes
    // with its sampler entry.
    resources.textures[0].bindPoint = 0x00050007;
    resources.textures.push_back({FastPropertyName("_Gone").index, -1, 2, -1, -1});
    resources.samplers.push_back({1, 2});
    // A changed image binding must move the existing entry from 2 to 5. The same name a second
    // time would leave the old unit in the table.
    fake.uniformValues[6] = 5;
    device->ResolveComputeProgramResources(program, resources, true);
    ASSERT_EQ(resources.images.size(), 1u) << "an update moves the image, it appends none";
    EXPECT_EQ(resources.images[0].bindPoint, 5);
    ASSERT_EQ(resources.textures.size(), 1u);
    EXPECT_EQ(resources.textures[0].nameID, input);
    EXPECT_EQ(resources.textures[0].bindPoint, 0x00050000 | unit);
    ASSERT_EQ(resources.samplers.size(), 1u);
    EXPECT_EQ(resources.samplers[0].unit, unit);

    // The resolved uniform sets through its own shape.
    const float values[4] = {1, 2, 3, 4};
    fake.ClearCalls();
    // Passes the table entry on unchanged, which shows that what the resolve writes is what the
    // setter expects: location 3 and one element.
    device->SetComputeUniform(program, resources.uniforms[0], sizeof(values), values);
    const Calls sets = fake.CallsTo("glProgramUniform4fv");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find(", 3, 1, "), std::string::npos) << sets[0];
}

TEST_F(GfxDeviceGLESComputeTest, KernelConstantBuffersUploadWhenDirtyAndBindWhenTheyHaveABinding)
{
    // The three sizes add up to 64 bytes, matching data, and the offsets 0, 16 and 48 place them
    // one after the other.
    const uint32_t sizes[3] = {16, 32, 16};
    void* buffers[3];
    device->CreateComputeConstantBuffers(3, sizes, buffers);
    ASSERT_NE(buffers[0], nullptr);
    uint8_t data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = uint8_t(i);
    const uint32_t offsets[3] = {0, 16, 48};
    const int32_t bindings[3] = {2, 3, -1};
    fake.ClearCalls();
    // The mask 0x1 | 0x4 marks the first and third buffer as dirty. The second has a binding but
    // was never filled, and the third is dirty but has binding -1, so the first alone is uploaded
    // and bound.
    device->UpdateComputeConstantBuffers(3, buffers, 0x1 | 0x4, data, sizes, offsets, bindings);
    const GLuint first = static_cast<DataBufferGLES*>(buffers[0])->GetName();
    EXPECT_EQ(fake.buffers[first], std::vector<uint8_t>(data, data + 16));
    const Calls bases = fake.CallsTo("glBindBufferBase");
    ASSERT_EQ(bases.size(), 1u) << "the clean second one has no storage yet, the third no binding";
    EXPECT_EQ(bases[0], "glBindBufferBase(35345, 2, " + std::to_string(first) + ")"); // GL_UNIFORM_BUFFER
    EXPECT_TRUE(fake.buffers[static_cast<DataBufferGLES*>(buffers[2])->GetName()].empty()) << "nor an upload";

    // Bound for this frame's dispatch: a dirty buffer takes new storage rather than being overwritten.
    device->UpdateComputeConstantBuffers(3, buffers, 0x1, data + 16, sizes, offsets, bindings);
    // The GPU may still read the old contents, so the upload goes into a buffer with a new name.
    // The source starts at data + 16 this time, and the new storage has to hold bytes 16 to 31.
    EXPECT_NE(static_cast<DataBufferGLES*>(buffers[0])->GetName(), first);
    EXPECT_EQ(fake.buffers[static_cast<DataBufferGLES*>(buffers[0])->GetName()],
              std::vector<uint8_t>(data + 16, data + 32));
    // Destroying sets the entries of the caller's array to null, including the one for the buffer
    // that never received data.
    device->DestroyComputeConstantBuffers(3, buffers);
    EXPECT_EQ(buffers[1], nullptr);

    GetGraphicsCaps().hasComputeShaders = false;
    // Without compute shaders the array is still written, with null, so a caller can test the
    // entries without having cleared them.
    device->CreateComputeConstantBuffers(3, sizes, buffers);
    EXPECT_EQ(buffers[0], nullptr);
}
} // namespace
