// Metal frames through the shell in a process of its own (the rendering API is chosen once):
// our Metal installed as the system's, build settings that list Metal (16) first, the view's
// Metal layer, the display manager's surface rebuilt through the view with a render delegate
// that sets the surface settings, and frames driven as the frame driver does on the real Metal
// device: frame start, the device's frame, present, frame end and commit. Also the engine's
// Metal surface wraps and the CoreVideo cache on Metal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Orvex/CameraCapture.h"
#include "Classes/Tests/HeadlessApplicationRun.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/OrvexView.h"
#include "Classes/Orvex/CVTextureCache.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/Orvex/MetalHelper.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Platform/Host/HostCoreVideo.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostVideoClip.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/CameraCaptureRecord.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"

// Declared here because the suite registers these classes itself before it produces a camera.
void RegisterClass_GameObject();
void RegisterClass_Transform();
void RegisterClass_Camera();

namespace metalshell
{
/// Sets the surface settings of every rebuild.
class SettingsDelegate : public RenderPluginDelegate
{
public:
    bool RespondsToBeforeMainDisplaySurfaceRecreate() const override { return true; }
    // Copies over all the settings, so whatever params held on entry is lost and the rebuild
    // depends on wanted alone.
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override { *params = wanted; }
    // In order: samples, width, height, sRGB, no depth, and the video texture cache. A size of -1
    // by -1 gives the screen size.
    RenderingSurfaceParams wanted = {0, -1, -1, 0, 0, 0};
};

// The cast is unchecked, so s has to be a surface of the Metal device. Null gives null, which
// Frame needs because systemColorBuffer is null when the engine renders straight into the
// drawable.
mtl::Texture* TextureOf(const RenderSurfaceBase* s)
{
    return s ? static_cast<const RenderSurfaceMetal*>(s)->texture : nullptr;
}

// The second texture is the resolve texture of a colour buffer and the stencil texture of a depth
// buffer.
mtl::Texture* SecondOf(const RenderSurfaceBase* s)
{
    return s ? static_cast<const RenderSurfaceMetal*>(s)->secondTexture : nullptr;
}

// Reads one pixel of a four-byte format, in the texture's own byte order: opaque red in a BGRA
// texture comes back as {0, 0, 255, 255}.
std::vector<uint8_t> PixelOf(mtl::Texture* t, uint32_t x, uint32_t y)
{
    std::vector<uint8_t> p(4);
    t->GetBytes(p.data(), 4, mtl::Region::Make2D(x, y, 1, 1), 0);
    return p;
}

/// What one frame left: its drawable's texture, the engine's buffers while it ran, and the
/// committed command buffer.
struct FrameRecord
{
    // Held by a reference, because the tests read its pixels after the surface has let go of the
    // drawable.
    mtl::Ref<mtl::Texture> drawableTexture;
    // This and the next two are plain pointers that hold nothing alive; the tests compare them by
    // address and do not read through them.
    mtl::Texture* engineColorTexture = nullptr;
    mtl::Texture* engineColorResolve = nullptr;
    mtl::Texture* systemColorTexture = nullptr;
    mtl::Ref<mtl::CommandBuffer> commandBuffer;
    uint32_t completedFrame = 0;
};

// SetUpTestSuite settles what can be chosen only once per process, the API and the controller.
// SetUp then builds the screen manager, display, view and device for each test, and TearDown takes
// them down again. A test that draws calls Rebuild first, to give the surface its settings, and
// then Frame or ThreeFrames.
class MetalShell : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Once per process: the build settings list Metal first, and the choice takes it.
        g_OrvexShellFlags.ios80 = true;
        mtl::InstallSystemMetal("Shell Metal");
        InitializeObjectStatics();
        // The lookup keeps a class from being registered twice in one process.
        if (!Object::GetClassRTTI(ClassID(BuildSettings)))
            RegisterClass_BuildSettings();
        if (!Object::GetClassRTTI(ClassID(Camera)))
        {
            RegisterClass_GameObject();
            RegisterClass_Transform();
            RegisterClass_Camera();
        }
        // Built once the classes above are registered and before the first object is produced.
        Object::BuildDerivationTable();
        auto* settings = static_cast<BuildSettings*>(
            Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault));
        // The order is the preference: 16, Metal, stands before 11, and SetUp's check for apiMetal
        // depends on that.
        settings->m_GraphicsAPIs = {16, 11};
        SetManagerByIndex(ManagerContext::kBuildSettings, settings);
        s_Controller = new OrvexAppController();
        s_Controller->SelectRenderingAPI();
        OrvexRenderingView::InitializeForAPI(s_Controller->RenderingAPI());
    }

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test's body but still runs TearDown, which therefore
        // has to cope with a view and a device that were not made.
        ASSERT_EQ(OrvexSelectedRenderingAPI(), apiMetal);
        OrvexRegisterShellWithEngine();
        InitializeGraphicsCaps();
        InstallIPhoneScreenManager();
        ASSERT_TRUE(CreateScreenManager());
        // Starting from a new manager keeps the display connection of an earlier test out of this
        // one.
        DisplayManager::Destroy();
        DisplayManager::Initialize();
        HostScreen* screen = HostScreen::GetMainScreen();
        view = std::make_unique<OrvexView>(screen->GetBounds(), OrvexScreenScale(screen));
        main = DisplayManager::Instance()->MainDisplay();
        main->CreateWithWindow(nullptr, view.get());
        // The downcast is unchecked and relies on the apiMetal assertion at the top.
        device = static_cast<GfxDeviceMetal*>(InitializeGfxDevice(0));
        ASSERT_NE(device, nullptr);
        s_Controller->CallbackGfxInited();
        delegate = std::make_shared<SettingsDelegate>();
        s_Controller->SetRenderDelegate(delegate);
        // Both counters are shared by the whole process, so they restart here; ThreeFrames expects
        // its frames to complete as 1, 2 and 3.
        MetalFrameCounter() = 0;
        MetalCompletedFrame() = 0;
    }

    void TearDown() override
    {
        // The controller outlives the test, so it must not keep this test's delegate for the next
        // one.
        s_Controller->SetRenderDelegate(nullptr);
        // A test that stopped in the middle of a frame can leave a command buffer behind. Taking
        // it passes its reference to this code, which has to release it.
        if (mtl::CommandBuffer* left = MetalTakeFrameCommandBuffer())
            left->Release();
        // The display goes first, while the view and the device that its surface was built on
        // still exist.
        DisplayManager::Destroy();
        view.reset();
        DestroyRealGfxDevice();
        SetGfxDevice(nullptr);
        ReleaseScreenManager();
        // These flags belong to the process and not to the device, so they are put back by hand
        // for the next SetUp to start from the same state.
        GetSurfaceSupportFlags() = {};
        g_OrvexShellFlags.graphicsInitialised = false;
    }

    /// The rebuild the view runs, with these settings from the render delegate.
    void Rebuild(int samples, int width, int height, bool srgb = false, bool noDepth = false)
    {
        // Must be set before the view's call, which reads it through the delegate. Rebuild(4, 375,
        // 667, true) gives {4, 375, 667, 1, 0, 0}; the last 0 leaves the video texture cache off.
        delegate->wanted = {samples, width, height, srgb ? 1 : 0, noDepth ? 1 : 0, 0};
        view->RecreateGLESSurface();
    }

    OrvexDisplaySurfaceMTL* Surface() const { return main->SurfaceMTL(); }
    mtl::MetalLayer* Layer() const { return view->GetMetalLayer(); }

    /// One frame as the frame driver runs it; the engine clears its target to red.
    FrameRecord Frame()
    {
        FrameRecord r;
        const OrvexDisplaySurfaceMTL* s = Surface();
        OrvexStartFrameRendering(s->engineColorBuffer, s->engineDepthBuffer);
        device->BeginFrame();
        // Read in the middle of the frame, because the surface holds neither the drawable nor its
        // texture once the frame has ended. Both checks are needed, as a drawable can come without
        // a texture.
        if (s->drawable && s->drawable->GetTexture())
            r.drawableTexture = mtl::Ref<mtl::Texture>(s->drawable->GetTexture());
        r.engineColorTexture = TextureOf(s->engineColorBuffer);
        r.engineColorResolve = SecondOf(s->engineColorBuffer);
        r.systemColorTexture = TextureOf(s->systemColorBuffer);
        device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        device->EndFrame();
        device->PresentFramePlatform();
        DisplayManager::Instance()->EndFrameRendering();
        // Taken before the commit, so that the record has a reference of its own and the buffer's
        // status and presents can still be read afterwards.
        r.commandBuffer = mtl::Ref<mtl::CommandBuffer>(static_cast<mtl::CommandBuffer*>(OrvexCurrentMTLCommandBuffer()));
        OrvexCommitFrameMTL();
        // Read straight after the commit, so the tests also require that the frame has completed
        // by then.
        r.completedFrame = MetalCompletedFrame().load();
        return r;
    }

    /// Three frames, each presenting one drawable of its own in its committed command buffer,
    /// completed as frames 1, 2 and 3; nothing is held between frames.
    std::vector<FrameRecord> ThreeFrames()
    {
        std::vector<FrameRecord> frames;
        for (uint32_t n = 1; n <= 3; ++n)
        {
            frames.push_back(Frame());
            const FrameRecord& f = frames.back();
            EXPECT_EQ(f.completedFrame, n);
            EXPECT_TRUE(f.drawableTexture);
            // The checks below go through the command buffer, so a frame without one is reported
            // and passed over. An ASSERT macro cannot do this here, since it needs a function that
            // returns void.
            if (!f.commandBuffer)
            {
                ADD_FAILURE() << "no command buffer in frame " << n;
                continue;
            }
            EXPECT_EQ(f.commandBuffer->Status(), mtl::CommandBufferStatusCompleted);
            EXPECT_EQ(f.commandBuffer->PresentedDrawables().size(), 1u) << "frame " << n;
            if (!f.commandBuffer->PresentedDrawables().empty())
                EXPECT_EQ(f.commandBuffer->PresentedDrawables()[0]->GetTexture(), f.drawableTexture.Get());
            EXPECT_EQ(Surface()->drawable, nullptr);
            EXPECT_EQ(Surface()->systemColorTexture, nullptr);
        }
        // The layer's list has to hold three presents in all, so a test can call this only once
        // and without presenting a frame before it.
        const std::vector<mtl::MetalLayer::Present> presents = Layer()->Presents();
        EXPECT_EQ(presents.size(), 3u);
        // Bounded by both lists, so a wrong number of presents fails the size check above and does
        // not read past an end.
        for (size_t i = 0; i < presents.size() && i < frames.size(); ++i)
        {
            EXPECT_EQ(presents[i].commandBuffer, frames[i].commandBuffer.Get());
            EXPECT_EQ(presents[i].texture, frames[i].drawableTexture.Get());
        }
        // Both records hold their textures, so equal addresses could not come from memory that was
        // freed and used again.
        if (frames.size() == 3)
            EXPECT_NE(frames[0].drawableTexture.Get(), frames[1].drawableTexture.Get()) << "the ring turns";
        return frames;
    }

    // Counts encoders, one to a pass: a frame that goes straight to the drawable or resolves into
    // it has 1, and a frame that ends with a blit has 2.
    static size_t RenderPasses(const mtl::CommandBuffer& b) { return b.Encoders().size(); }

    // One controller serves every test, as the API is chosen once per process. What a test changes
    // on it, such as the render delegate, is put back in TearDown.
    static inline OrvexAppController* s_Controller = nullptr;
    std::unique_ptr<OrvexView> view;
    DisplayConnection* main = nullptr;
    GfxDeviceMetal* device = nullptr;
    std::shared_ptr<SettingsDelegate> delegate;
};

TEST_F(MetalShell, TheLayerIsTheViewsAndTheSurfaceSetsIt)
{
    mtl::MetalLayer* layer = Layer();
    ASSERT_NE(layer, nullptr) << "\"CAMetalLayer\" of the QuartzCore bundle";
    // The view itself, before any surface: not framebuffer-only, the drawable at the pixel size.
    EXPECT_FALSE(layer->FramebufferOnly());
    const HostScreen* screen = HostScreen::GetMainScreen();
    // Bounds are in points and the drawable is in pixels: a width of 375 points at scale 2 would
    // give 750.
    EXPECT_EQ(layer->DrawableWidth(), uint32_t(screen->GetBounds().size.width * OrvexScreenScale(screen)));
    EXPECT_EQ(layer->DrawableHeight(), uint32_t(screen->GetBounds().size.height * OrvexScreenScale(screen)));
    Rebuild(0, -1, -1);
    // The rebuild has to keep this off, because the textures of a framebuffer-only layer cannot be
    // read back as PixelOf does.
    EXPECT_FALSE(layer->FramebufferOnly());
    EXPECT_FALSE(layer->PresentsWithTransaction());
    EXPECT_TRUE(layer->DrawsAsynchronously());
    EXPECT_EQ(layer->BackgroundColor().alpha, 1.0);
    // One sum covers three components: with none of them negative, zero means black.
    EXPECT_EQ(layer->BackgroundColor().red + layer->BackgroundColor().green + layer->BackgroundColor().blue, 0.0);
    EXPECT_EQ(layer->GetDevice(), mtl::GetSystemMetalDevice());
    EXPECT_EQ(layer->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm);
    EXPECT_EQ(layer->DrawableWidth(), Surface()->systemWidth);
    EXPECT_EQ(layer->DrawableHeight(), Surface()->systemHeight);
    EXPECT_EQ(OrvexGetMainDisplayCommandQueueMTL(), Surface()->commandQueue) << "the surface's own queue";
    // Without this, the comparison above would also hold for two null queues.
    EXPECT_NE(Surface()->commandQueue, nullptr);
}

TEST_F(MetalShell, AtScreenSizeWithoutMSAATheEngineRendersIntoEachNewDrawable)
{
    Rebuild(0, -1, -1);
    const OrvexDisplaySurfaceMTL* s = Surface();
    // At screen size and without samples nothing stands between the engine and the drawable, so
    // there is no target to blit from and no system buffer to blit into.
    EXPECT_EQ(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetAAColorRT, nullptr);
    EXPECT_EQ(s->systemColorBuffer, nullptr);
    EXPECT_EQ(s->systemDepthBuffer, nullptr);
    for (const FrameRecord& f : ThreeFrames())
    {
        EXPECT_EQ(f.engineColorTexture, f.drawableTexture.Get()) << "the engine colour buffer wraps the drawable";
        EXPECT_EQ(f.engineColorResolve, nullptr);
        EXPECT_EQ(RenderPasses(*f.commandBuffer), 1u) << "the engine's pass only: no blit";
        EXPECT_EQ(PixelOf(f.drawableTexture.Get(), 3, 3), (std::vector<uint8_t>{0, 0, 255, 255})) << "BGRA red";
    }
}

TEST_F(MetalShell, MSAA4AtScreenSizeRendersIntoTheAATargetAndResolvesIntoTheDrawable)
{
    Rebuild(4, -1, -1);
    const OrvexDisplaySurfaceMTL* s = Surface();
    ASSERT_NE(s->targetAAColorRT, nullptr);
    // The multisampled target resolves straight into the drawable at this size, so a
    // single-sampled target has no use.
    EXPECT_EQ(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetAAColorRT->label, "targetAAColorRT");
    EXPECT_EQ(s->targetAAColorRT->GetTextureType(), mtl::TextureType2DMultisample);
    EXPECT_EQ(s->targetAAColorRT->SampleCount(), 4u);
    // The attachments of one Metal pass must have the same sample count, so depth follows the
    // colour target.
    EXPECT_EQ(s->depthTexture->SampleCount(), 4u);
    EXPECT_EQ(s->engineColorBuffer->samples, 4);
    for (const FrameRecord& f : ThreeFrames())
    {
        EXPECT_EQ(f.engineColorTexture, s->targetAAColorRT);
        EXPECT_EQ(f.engineColorResolve, f.drawableTexture.Get());
        // The resolve belongs to the end of the engine's own pass, so it adds no second one.
        EXPECT_EQ(RenderPasses(*f.commandBuffer), 1u);
        EXPECT_EQ(PixelOf(f.drawableTexture.Get(), 3, 3), (std::vector<uint8_t>{0, 0, 255, 255})) << "resolved";
    }
}

TEST_F(MetalShell, ASmallerRenderSizeRendersIntoTheTargetAndBlitsIntoTheDrawable)
{
    const HostSize screen = main->GetScreenSize();
    // Half the screen in whole pixels, for example 375 by 667 for 750 by 1334. A size other than
    // the screen's is what makes the surface use a target of its own.
    const int w = int(screen.width) / 2, h = int(screen.height) / 2;
    Rebuild(0, w, h);
    const OrvexDisplaySurfaceMTL* s = Surface();
    ASSERT_NE(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetColorRT->label, "targetColorRT");
    EXPECT_EQ(s->targetColorRT->Width(), uint32_t(w));
    EXPECT_EQ(s->targetColorRT->Height(), uint32_t(h));
    EXPECT_EQ(s->depthTexture->Width(), uint32_t(w)) << "depth at the render size";
    ASSERT_NE(s->systemColorBuffer, nullptr);
    ASSERT_NE(s->systemDepthBuffer, nullptr);
    for (const FrameRecord& f : ThreeFrames())
    {
        EXPECT_EQ(f.engineColorTexture, s->targetColorRT);
        EXPECT_EQ(f.systemColorTexture, f.drawableTexture.Get()) << "the system colour buffer wraps the drawable";
        EXPECT_EQ(RenderPasses(*f.commandBuffer), 2u) << "the engine's pass, then the blit";
        mtl::Texture* d = f.drawableTexture.Get();
        // The far corner lies outside a half-size image copied without scaling, so red here shows
        // that the blit stretches to the full drawable.
        EXPECT_EQ(PixelOf(d, d->Width() - 1, d->Height() - 1), (std::vector<uint8_t>{0, 0, 255, 255}))
            << "copied over the whole drawable";
    }
    const LowerResBlitTexture* blit = GetScreenManager().GetLowerResBlitTexture();
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->GetDataWidth(), w);
    EXPECT_FLOAT_EQ(blit->GetTexelSizeX(), 1.0f / float(w));
    // Only the vertical texel size is negative: for a height of 667 it is -1/667, about -0.0015.
    EXPECT_FLOAT_EQ(blit->GetTexelSizeY(), -1.0f / float(h));
    EXPECT_EQ(device->GetNativeTexturePointer(TextureID(blit->GetTextureID())), s->targetColorRT)
        << "the blit source is registered for the target";
}

TEST_F(MetalShell, SRGBMakesTheLayerAndTheTargetsFormat81)
{
    const HostSize screen = main->GetScreenSize();
    // Half size together with 4 samples makes both colour targets exist, so one rebuild checks the
    // format of each.
    Rebuild(4, int(screen.width) / 2, int(screen.height) / 2, true);
    const OrvexDisplaySurfaceMTL* s = Surface();
    EXPECT_EQ(Layer()->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm_sRGB);
    EXPECT_EQ(s->colorFormat, uint32_t(mtl::PixelFormatBGRA8Unorm_sRGB));
    ASSERT_NE(s->targetColorRT, nullptr);
    ASSERT_NE(s->targetAAColorRT, nullptr);
    EXPECT_EQ(s->targetColorRT->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm_sRGB);
    EXPECT_EQ(s->targetAAColorRT->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm_sRGB);
    for (const FrameRecord& f : ThreeFrames())
        EXPECT_EQ(f.drawableTexture->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm_sRGB);

    // Back to linear without another change: the targets follow.
    Rebuild(4, int(screen.width) / 2, int(screen.height) / 2, false);
    // Size and samples equal those of the first rebuild, so the format alone has to be enough to
    // renew the targets.
    EXPECT_EQ(Surface()->targetColorRT->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm);
}

TEST_F(MetalShell, NoDepthStencilStillMakesBothDepthTextures)
{
    Rebuild(0, -1, -1, false, true);
    const OrvexDisplaySurfaceMTL* s = Surface();
    ASSERT_NE(s->depthTexture, nullptr);
    ASSERT_NE(s->stencilTexture, nullptr);
    EXPECT_EQ(s->depthTexture->GetPixelFormat(), mtl::PixelFormatDepth32Float);
    EXPECT_EQ(s->stencilTexture->GetPixelFormat(), mtl::PixelFormatStencil8);
    // One engine buffer carries both textures, depth as the first and stencil as the second.
    EXPECT_EQ(TextureOf(s->engineDepthBuffer), s->depthTexture);
    EXPECT_EQ(SecondOf(s->engineDepthBuffer), s->stencilTexture);
    // The result is dropped on purpose: the checks inside show that frames still run and present
    // with this setting.
    ThreeFrames();
}

TEST_F(MetalShell, AFrameWithoutADrawablePresentsAndHoldsNothing)
{
    Rebuild(0, -1, -1);
    // Only the next request fails, which is why the second Frame below gets a drawable again.
    Layer()->FailNextDrawable(mtl::MetalLayer::kNoDrawable);
    const FrameRecord f = Frame();
    EXPECT_FALSE(f.drawableTexture);
    ASSERT_TRUE(f.commandBuffer);
    EXPECT_TRUE(f.commandBuffer->PresentedDrawables().empty());
    EXPECT_EQ(Layer()->PresentCount(), 0u);
    EXPECT_EQ(Surface()->drawable, nullptr);
    EXPECT_EQ(Surface()->systemColorTexture, nullptr);
    EXPECT_EQ(f.completedFrame, 1u) << "the frame is committed all the same";
    EXPECT_TRUE(Frame().drawableTexture) << "the next frame has one again";
    // Two frames ran: the first added 0 presents and the second 1.
    EXPECT_EQ(Layer()->PresentCount(), 1u);
}

TEST_F(MetalShell, ADrawableWithoutATextureResetsTheCamerasOfTheEngineBuffers)
{
    Rebuild(0, -1, -1);
    auto* camera = static_cast<Camera*>(Object::Produce(ClassID(Camera), 0, kMemBaseObject, kCreateObjectDefault));
    RenderSurfaceBase* color = Surface()->engineColorBuffer;
    // The camera is given the engine's own buffers, the ones that the failing frame has to take
    // away from it.
    camera->SetTargetSurfaces(nullptr, 1, &color, Surface()->engineDepthBuffer, nullptr);
    ASSERT_EQ(camera->GetTargetColorSurface(0), color);
    // Unlike kNoDrawable, this hands out a drawable, but one whose texture is missing.
    Layer()->FailNextDrawable(mtl::MetalLayer::kDrawableNoTexture);
    Frame();
    EXPECT_NE(camera->GetTargetColorSurface(0), color) << "back to the back buffer";
    EXPECT_EQ(Surface()->systemColorTexture, nullptr);
    // The camera goes before TearDown destroys the display whose buffers it was given.
    DeleteObject(camera);
}

TEST_F(MetalShell, APendingScreenshotIsTheEnginesFrameTakenAtPresentOnlyWhereAllowed)
{
    CreateFileSystem(); // the writer writes through the engine's files
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char folder[] = "/tmp/orvex-metal-shot-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/shot.png";
    const HostSize screen = main->GetScreenSize();
    // A tenth of the screen makes the render size differ from the drawable's, so the size of the
    // image tells which of the two was captured.
    const int w = int(screen.width) / 10, h = int(screen.height) / 10;
    Rebuild(0, w, h);
    RequestScreenshot(path, 1);
    Frame();
    EXPECT_TRUE(IsScreenshotPending()) << "the surface does not allow one yet";
    // The first frame left the request pending and did not drop it, so allowing it now lets the
    // same request be met by the next frame.
    Surface()->screenshotAllowed = 1;
    Frame();
    // Waits for the writer to finish, so that the pending flag and the file are final before they
    // are read.
    WaitForScreenshotWriter();
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_EQ(Layer()->PresentCount(), 2u) << "both frames presented all the same";

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngDecoder decoder;
    ASSERT_TRUE(!bytes.empty() && decoder.OpenMemory(bytes.data(), bytes.size())) << path;
    EXPECT_EQ(decoder.GetWidth(), w) << "the engine's frame, at the rendering size";
    EXPECT_EQ(decoder.GetHeight(), h);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    ASSERT_TRUE(decoder.Decode(pixels.data(), w * 4, 1, kTexFormatRGBA32));
    // Decoded as RGBA, so red is {255, 0, 0, 255} here, while the BGRA drawables of the other
    // tests give {0, 0, 255, 255}.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The file goes first, since rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder);
    DestroyFileSystem();
}

TEST_F(MetalShell, MissingSystemBuffersWithATargetStopTheProcess)
{
    // This style starts the test program again for the child instead of only forking it, so the
    // set-up above also runs in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const HostSize screen = main->GetScreenSize();
    Rebuild(0, int(screen.width) / 2, int(screen.height) / 2);
    OrvexDisplaySurfaceMTL* s = Surface();
    OrvexDestroyRenderSurface(s->systemDepthBuffer);
    // Cleared after the destroy, both to bring about the state that the assertion looks for and to
    // keep TearDown from destroying the buffer a second time.
    s->systemDepthBuffer = nullptr;
    EXPECT_DEATH(PreparePresentMTL(s), "Assertion failed: surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
}

// ---- the engine's wraps ----

TEST_F(MetalShell, AWrapClampsItsSamplesAndKeepsItsIDWhenWrappedAgain)
{
    mtl::Device* d = mtl::GetSystemMetalDevice();
    mtl::TextureDescriptor desc;
    desc.width = desc.height = 8;
    mtl::Ref<mtl::Texture> a = mtl::Ref<mtl::Texture>::Adopt(d->NewTextureWithDescriptor(desc));
    mtl::Ref<mtl::Texture> resolveA = mtl::Ref<mtl::Texture>::Adopt(d->NewTextureWithDescriptor(desc));
    mtl::Ref<mtl::Texture> resolveB = mtl::Ref<mtl::Texture>::Adopt(d->NewTextureWithDescriptor(desc));
    const SurfaceBufferDesc eight = {8, 8, 1, 8, 1};
    // A null first argument makes a new wrap; passing s back, as below, changes that one in place.
    // The fourth field of the description is the sample count, 8 here.
    RenderSurfaceBase* s = OrvexCreateColorSurfaceMTL(nullptr, a.Get(), resolveA.Get(), &eight);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->samples, 4) << "clamped to 1..4";
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->dim, kTexDim2D);
    const TextureID id = s->textureID;
    ASSERT_TRUE(id.IsValid());
    EXPECT_EQ(device->GetNativeTexturePointer(id), a.Get()) << "registered with the Metal device";
    // One reference is the test's own and the other is the wrap's.
    EXPECT_EQ(resolveA->RetainCount(), 2);

    const SurfaceBufferDesc zero = {8, 8, 1, 0, 1};
    EXPECT_EQ(OrvexCreateColorSurfaceMTL(s, a.Get(), resolveB.Get(), &zero), s);
    EXPECT_EQ(s->textureID.m_ID, id.m_ID) << "the ID is reused";
    // The range is held at its lower end too: 0 samples become 1, as 8 became 4.
    EXPECT_EQ(s->samples, 1);
    EXPECT_EQ(resolveA->RetainCount(), 1) << "the old resolve texture is released";
    EXPECT_EQ(SecondOf(s), resolveB.Get());

    // A nil texture: no ID and no storage.
    EXPECT_EQ(OrvexCreateColorSurfaceMTL(s, nullptr, nullptr, &zero), s);
    EXPECT_FALSE(s->textureID.IsValid());
    EXPECT_EQ(TextureOf(s), nullptr);
    // The old ID must no longer lead to the texture, which the wrap has let go of.
    EXPECT_EQ(device->GetNativeTexturePointer(id), nullptr);
    EXPECT_EQ(a->RetainCount(), 1);

    // A wrap made a dummy again lets its textures go.
    OrvexCreateColorSurfaceMTL(s, a.Get(), resolveA.Get(), &zero);
    // The wrap was filled again just above, so the dummy has two textures to release; both counts
    // then fall back to the test's single reference.
    EXPECT_EQ(OrvexCreateDummySurface(s, true, &zero), s);
    EXPECT_EQ(s->flags, 64u);
    EXPECT_EQ(a->RetainCount(), 1);
    EXPECT_EQ(resolveA->RetainCount(), 1);
    OrvexDestroyRenderSurface(s);
}

// ---- the CoreVideo cache on Metal ----

TEST_F(MetalShell, AMetalCacheTextureIsThePixelBuffersMemory)
{
    void* cache = CreateVideoTextureCache();
    ASSERT_NE(cache, nullptr);
    void* buffer = nullptr;
    void* texture = CreateCacheTextureWithPixelBuffer(cache, 4, 2, &buffer);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(buffer, nullptr);
    auto* metal = static_cast<mtl::Texture*>(GetMetalTextureFromCVTextureCache(texture));
    ASSERT_NE(metal, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetNativeTextureFromCacheTexture(texture)), metal);
    EXPECT_EQ(metal->GetPixelFormat(), mtl::PixelFormatBGRA8Unorm);
    // The void pointer holds a HostCVObject, so it is cast back to that type first and then down.
    // A direct cast could give a wrong address if the base did not lie at the start of the object.
    auto* pixels = static_cast<HostPixelBuffer*>(static_cast<HostCVObject*>(buffer));
    EXPECT_TRUE(pixels->Attributes().metalCompatible);
    EXPECT_FALSE(pixels->Attributes().openGLESCompatible);
    EXPECT_EQ(pixels->PixelFormat(), 1111970369u);
    // 4 pixels of 4 bytes make a row of 16 bytes, with no padding.
    EXPECT_EQ(pixels->BytesPerRow(), 16u);
    ASSERT_EQ(pixels->Lock(), 0);
    // Row 1 starts at byte 16 and pixel 1 lies 4 bytes further on, so this is byte 20, the first
    // of its pixel.
    static_cast<uint8_t*>(pixels->BaseAddress())[16 + 4] = 200; // pixel (1, 1), blue
    ASSERT_EQ(pixels->Unlock(), 0);
    EXPECT_EQ(PixelOf(metal, 1, 1)[0], 200) << "no copy: the texture reads the buffer";
    const uint8_t green[4] = {0, 90, 0, 255};
    metal->ReplaceRegion(mtl::Region::Make2D(3, 0, 1, 1), 0, green, 4);
    // Pixel 3 of row 0 starts at byte 12, and green is the second byte in BGRA order, hence 13.
    EXPECT_EQ(static_cast<uint8_t*>(pixels->Memory()->Contents())[13], 90) << "and the buffer the texture";
    FlushVideoTextureCache(cache);
    // A reference of the test's own, which lets the texture outlive the three releases that
    // follow; the Release at the end pairs with it.
    metal->Retain();
    ReleaseCVObject(texture);
    ReleaseCVObject(buffer);
    ReleaseCVObject(cache);
    EXPECT_EQ(PixelOf(metal, 1, 1)[0], 200) << "a texture still held keeps the memory";
    metal->Release();
}

TEST_F(MetalShell, MetalCacheFailuresPrintTheOpenGLESNamesAndTheTargetFallsBack)
{
    const HostSize screen = main->GetScreenSize();
    // Filled in directly because Rebuild sets the last field to 0; the 1 here turns the video
    // texture cache on.
    delegate->wanted = {0, int(screen.width) / 2, int(screen.height) / 2, 0, 0, 1};
    view->RecreateGLESSurface();
    ASSERT_NE(Surface()->videoCacheTexture, nullptr) << "useVideoTextureCache from the delegate";
    EXPECT_EQ(Surface()->targetColorRT, GetMetalTextureFromCVTextureCache(Surface()->videoCacheTexture));
    EXPECT_EQ(Surface()->targetColorRT->label, "targetColorRT");
    ThreeFrames();

    struct Case
    {
        HostCVCall call;
        int32_t status;
        const char* line;
    } cases[] = {
        {kHostCVTextureCacheCreate, -6661, "Error at CVOpenGLESTextureCacheCreate: -6661\n"},
        {kHostCVTextureCreate, -6683, "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6683\n"},
    };
    // The first case fails the making of the cache and the second that of the texture from it, so
    // the second also shows that an earlier step is undone.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Set right before the call, as it affects only the next call of that kind; the status
        // comes back in the printed line.
        HostCVFailNext(c.call, c.status);
        testing::internal::CaptureStdout();
        // Called directly and not through the view, so the settings of the rebuild above stay in
        // force.
        SetupTargetSurfaceMTL(Surface());
        // Pushes out what stdio still buffers before the captured text is taken.
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        const OrvexDisplaySurfaceMTL* s = Surface();
        EXPECT_EQ(s->videoTextureCache, nullptr);
        EXPECT_EQ(s->videoCacheTexture, nullptr);
        EXPECT_EQ(s->videoPixelBuffer, nullptr);
        ASSERT_NE(s->targetColorRT, nullptr) << "an ordinary texture instead";
        EXPECT_EQ(s->targetColorRT->label, "targetColorRT");
    }
}

TEST_F(MetalShell, TheGLGetterStopsOnMetal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is matched as a regular expression, so the parentheses of the call are escaped.
    EXPECT_DEATH(GetGLTextureFromCVTextureCache(nullptr), "Assertion failed: OrvexSelectedRenderingAPI\\(\\) != apiMetal");
}

// ---- camera frames on Metal ----

TEST_F(MetalShell, ACameraFrameIsAMetalTextureOfTheFramesBytesUnderTheRecordsID)
{
    char root[] = "/tmp/orvexcamera.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    // An ASSERT inside the function leaves only that function, so the exit code check and the
    // removal of the folder still run.
    const int code = RunHeadlessApplication(root, "", [&](HostApplication& app) {
        CameraCaptureRecord record;
        InitCameraCaptureRecord(&record);
        CameraCaptureController* capture = OrvexStartCameraCapture(352, 288, 30, &record);
        ASSERT_NE(capture, nullptr);
        // Three frame intervals at 30 a second: 3 times 33333333 ns, just under a tenth of a
        // second on the application's clock.
        RunUntilClock(app, app.GetClock().NowNanoseconds() + 3 * (kHostNanosecondsPerSecond / 30));
        ASSERT_TRUE(record.newFrame);
        auto* texture = static_cast<mtl::Texture*>(record.nativeTexture);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(device->GetNativeTexturePointer(record.textureID), record.nativeTexture);
        std::vector<uint8_t> bytes(352 * 288 * 4);
        texture->GetBytes(bytes.data(), 352 * 4, mtl::Region::Make2D(0, 0, 352, 288), 0);
        // The pattern's frame 3 at rate 30 matches the three intervals run above; a late or
        // repeated frame would differ in its bytes.
        EXPECT_EQ(bytes, HostVideoTestPatternFrame(352, 288, 3, 30));
        OrvexStopCameraCapture(capture);
        // Stopping has to take the registration away too, so the ID left in the record leads to no
        // texture.
        EXPECT_EQ(device->GetNativeTexturePointer(record.textureID), nullptr);
    });
    EXPECT_EQ(code, 0);
    // With an error code remove_all reports a failure there and does not throw, so leftovers in
    // the folder do not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
} // namespace metalshell
