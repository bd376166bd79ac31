// The framebuffer cache on FakeGL: one framebuffer per attachment combination, the load and
// store actions of setups (cleared by the setup bound before, as the engine has always done),
// the tile-GPU clear and invalidate paths, and depth-only framebuffers.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// Fixture for one FramebufferCacheGLES on the faked API layer. A test builds surfaces with
// Surface(), joins them into setups with Setup(), activates them, and then reads either the GL
// calls that FakeGL recorded or the action fields the cache wrote back into the surfaces.
// Activating a setup does not bind it: ApplyLoadActions() or a clear does that later, so the tests
// step through the two separately. The caps and the texture records live outside the fixture and
// are put back in TearDown.
class FramebufferCacheGLESTest : public FakeGLDeviceTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it resets the caps and lets the layer probe the fake, which
        // would overwrite the caps set below. Both on-load paths start switched off, so a test
        // that wants a clear or a discard on load turns on its own cap.
        FakeGLDeviceTest::SetUp();
        GetGraphicsCaps().clearDepthFlagA = true;
        Caps().hasClearOnLoad = false;
        Caps().hasDiscardOnLoad = false;
        cache.InitBackBuffer(0, nullptr, nullptr);
        // Setting up the back buffer may itself reach GL, so the log is emptied again and call
        // counts in the tests start at zero.
        fake.ClearCalls();
    }
    void TearDown() override
    {
        // Texture records are found by ID alone, outside the fixture, and IDs such as 23 and 30
        // recur in several tests. A record left behind would hand the next test an old GL name.
        for (TextureID id : ids)
            ForgetTextureRecordGLES(id);
        FakeGLDeviceTest::TearDown();
    }
    GLESRenderSurface Surface(int id, bool color, int width = 64, int height = 64)
    {
        // The surface gets a real texture record, because attaching it needs a GL texture name.
        // The ID is remembered for TearDown, so a test that destroys the surface itself has to
        // empty the list.
        GLESRenderSurface s = TestSurfaceGLES(id, color, width, height);
        s.format = color ? api.GetEnumTables().FormatOf(kTexFormatRGBA32, false)
                         : api.GetEnumTables().depthFormats[2];
        EnsureTextureRecordGLES(api, s.textureID, kTexDim2D);
        ids.push_back(s.textureID);
        return s;
    }
    static FramebufferSetupGLES Setup(GLESRenderSurface* color, GLESRenderSurface* depth, uint32_t mip = 0)
    {
        // The setup holds pointers to the caller's surfaces. They must outlive its use, and a load
        // action changed after ActivateSetup() is still seen by the cache; several tests rely on
        // that. Without a colour surface the count is 0, which makes a depth-only setup.
        FramebufferSetupGLES setup;
        setup.color[0] = color;
        setup.colorCount = color ? 1 : 0;
        setup.depth = depth;
        setup.mipLevel = mip;
        return setup;
    }
    size_t Clears() const { return fake.CallsTo("glClear").size(); }

    // Declared in the derived class, so it is constructed after the base's api and destroyed
    // before it.
    FramebufferCacheGLES cache{api};
    std::vector<TextureID> ids;
};

TEST_F(FramebufferCacheGLESTest, OneFramebufferPerSurfacesAndMipLevel)
{
    GLESRenderSurface color = Surface(10, true), other = Surface(11, true);
    // The cache may already hold the back buffer's entry, so the test measures growth from here.
    // Four keys are new: mip 0, mip 1, the pair, and the swapped pair; the repeated lookups must
    // add nothing.
    const size_t before = cache.FramebufferCount();
    const GLuint mip0 = cache.GetFramebuffer(Setup(&color, nullptr, 0));
    const GLuint mip1 = cache.GetFramebuffer(Setup(&color, nullptr, 1));
    EXPECT_NE(mip0, mip1);
    EXPECT_EQ(cache.GetFramebuffer(Setup(&color, nullptr, 0)), mip0);
    FramebufferSetupGLES two = Setup(&color, nullptr);
    two.color[1] = &other;
    two.colorCount = 2;
    FramebufferSetupGLES swapped = two;
    // The order of colour attachments is part of the key, since it decides which shader output
    // lands in which texture. The same two surfaces swapped need a framebuffer of their own.
    std::swap(swapped.color[0], swapped.color[1]);
    const GLuint ab = cache.GetFramebuffer(two);
    EXPECT_EQ(cache.GetFramebuffer(two), ab);
    EXPECT_NE(cache.GetFramebuffer(swapped), ab);
    EXPECT_EQ(cache.FramebufferCount(), before + 4);
    EXPECT_EQ(fake.CallsTo("glGenFramebuffers").size(), 4u);
    // The draw binding is left as it was.
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), 0u);
}

TEST_F(FramebufferCacheGLESTest, DummyColourMakesADepthOnlyFramebufferWithoutDrawBuffers)
{
    GLESRenderSurface dummy = Surface(12, true), depth = Surface(13, false);
    // The dummy has a texture record like any other surface, so it is the flag alone that keeps it
    // from being attached.
    dummy.flags = kGLESSurfaceDummy;
    cache.GetFramebuffer(Setup(&dummy, &depth));
    EXPECT_TRUE(fake.CallsTo("glDrawBuffers").empty());
    // The log holds GL enums as decimals: 36160 is GL_FRAMEBUFFER and 36064 is
    // GL_COLOR_ATTACHMENT0. The list must not be empty, or the loop below would pass without
    // having looked at the depth attachment.
    const std::vector<std::string> attachments = fake.CallsTo("glFramebufferTexture2D");
    ASSERT_FALSE(attachments.empty());
    for (const std::string& call : attachments)
        EXPECT_EQ(call.find("glFramebufferTexture2D(36160, 36064"), std::string::npos) << call; // no colour 0
    // The same pair keys like a setup without colour.
    EXPECT_EQ(cache.GetFramebuffer(Setup(&dummy, &depth)), cache.FramebufferForDepth(&depth));
}

TEST_F(FramebufferCacheGLESTest, DiscardContentsSetsLoadAndStoreByTheActiveSetup)
{
    ASSERT_TRUE(Caps().hasInvalidateFramebuffer);
    GLESRenderSurface color = Surface(14, true), depth = Surface(15, false), elsewhere = Surface(16, true);
    cache.ActivateSetup(Setup(&color, &depth));
    // A surface outside the active setup gets load action 2 but keeps store action 0, as there is
    // no bound content of it to invalidate when the setup is left. The depth surface is in the
    // active setup and so gets store action 1 as well.
    cache.DiscardContents(&elsewhere);
    EXPECT_EQ(elsewhere.loadAction, 2);
    EXPECT_EQ(elsewhere.storeAction, 0);
    cache.DiscardContents(&depth);
    EXPECT_EQ(depth.loadAction, 2);
    EXPECT_EQ(depth.storeAction, 1);
    // The colour surface is in the active setup too, so the missing cap is the one difference from
    // the depth case, and the store action stays 0.
    Caps().hasInvalidateFramebuffer = false;
    cache.DiscardContents(&color);
    EXPECT_EQ(color.storeAction, 0);
}

TEST_F(FramebufferCacheGLESTest, LoadActionsFollowTheSetupBoundBefore)
{
    Caps().hasClearOnLoad = true;
    GLESRenderSurface a = Surface(17, true), b = Surface(18, true);
    cache.ActivateSetup(Setup(&a, nullptr));
    cache.ApplyLoadActions(); // A is bound
    fake.ClearCalls();

    // The load actions consulted are those of the setup being left, here A with 0. B's own value
    // of 2 has no effect on the switch to B.
    b.loadAction = 2; // only B wants a clear: nothing is cleared
    cache.ActivateSetup(Setup(&b, nullptr));
    cache.ApplyLoadActions();
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), cache.ActiveFramebuffer());
    EXPECT_EQ(Clears(), 0u);

    // B still carries load action 2 and is now the setup being left, so this switch may clear.
    // That is why the log is emptied only after it.
    cache.ActivateSetup(Setup(&a, nullptr));
    cache.ApplyLoadActions(); // A bound again
    // The values are now reversed: A, which is bound, has 2 and B has 0. Leaving A therefore
    // clears, although B asks for nothing. The mask 16384 is GL_COLOR_BUFFER_BIT alone, because A
    // has no depth surface.
    a.loadAction = 2;
    b.loadAction = 0;
    fake.ClearCalls();
    cache.ActivateSetup(Setup(&b, nullptr));
    cache.ApplyLoadActions();
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), cache.ActiveFramebuffer());
    EXPECT_EQ(fake.CallsTo("glClear"), std::vector<std::string>{"glClear(16384)"});
    // Applied once per setup.
    cache.ApplyLoadActions();
    EXPECT_EQ(Clears(), 1u);
}

TEST_F(FramebufferCacheGLESTest, TileClearAfterResetForFrameAndItsReplacementByAFullClear)
{
    Caps().hasClearOnLoad = true;
    GLESRenderSurface color = Surface(19, true), depth = Surface(20, false);
    color.loadAction = depth.loadAction = 2;
    cache.ActivateSetup(Setup(&color, &depth));
    cache.BindSetup(kGLESActiveSetup);
    // The setup is already bound, so without the reset ApplyLoadActions() would have nothing left
    // to do. The reset makes the load actions due again for the new frame, this time from the
    // bound setup's own surfaces.
    cache.ResetForFrame();
    fake.ClearCalls();
    cache.ApplyLoadActions();
    EXPECT_EQ(fake.CallsTo("glClearColor"), std::vector<std::string>{"glClearColor(0, 0, 0, 1)"});
    EXPECT_EQ(fake.CallsTo("glClearDepthf"), std::vector<std::string>{"glClearDepthf(1)"});
    EXPECT_EQ(fake.CallsTo("glClearStencil"), std::vector<std::string>{"glClearStencil(0)"});
    // One call covers all three buffers: 16384 for colour, 256 for depth and 1024 for stencil add
    // up to 17664.
    EXPECT_EQ(fake.CallsTo("glClear"), std::vector<std::string>{"glClear(17664)"});

    cache.ResetForFrame();
    fake.ClearCalls();
    // The load clear is due again, but the explicit clear arrives first and takes its place. A
    // single glClear with the caller's colour and mask shows that the two were not both issued.
    cache.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(fake.CallsTo("glClearColor"), std::vector<std::string>{"glClearColor(1, 0, 0, 1)"});
    EXPECT_EQ(fake.CallsTo("glClear"), std::vector<std::string>{"glClear(16384)"});
}

TEST_F(FramebufferCacheGLESTest, AWholeClearSettlesTheDontCareOfWhatItCleared)
{
    // The deferred geometry pass discards and clears its target and the camera's depth; the
    // next setup over that depth must not clear the depth and stencil drawn in between.
    Caps().hasClearOnLoad = true;
    GLESRenderSurface color = Surface(23, true), depth = Surface(24, false);
    cache.ActivateSetup(Setup(&color, &depth));
    // The actions are set after activation, so the clear below finds them pending on the active
    // surfaces. Once it has written colour, depth and stencil, both must be 0, otherwise the
    // switch to the depth-only setup would clear, since it follows the surfaces being left.
    color.loadAction = depth.loadAction = 2;
    cache.Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(color.loadAction, 0);
    EXPECT_EQ(depth.loadAction, 0);

    fake.ClearCalls();
    cache.ActivateSetup(Setup(nullptr, &depth));
    cache.ApplyLoadActions();
    EXPECT_EQ(Clears(), 0u);
}

TEST_F(FramebufferCacheGLESTest, DiscardOnLoadInvalidatesByAttachmentKind)
{
    Caps().hasDiscardOnLoad = true;
    GLESRenderSurface* color = cache.BackBufferColor();
    GLESRenderSurface* depth = cache.BackBufferDepth();
    color->width = depth->width = 64;
    color->height = depth->height = 64;
    // With discard on load, action 2 leads to an invalidate instead of a clear. For the default
    // framebuffer GL names the buffers GL_COLOR, GL_DEPTH and GL_STENCIL; a framebuffer object, as
    // in the second half, takes the attachment enums.
    color->loadAction = depth->loadAction = 2;
    cache.ActivateSetupIndex(kGLESBackBufferSetup, false);
    cache.ResetForFrame();
    cache.ApplyLoadActions();
    ASSERT_EQ(fake.invalidations.size(), 1u);
    EXPECT_EQ(fake.invalidations[0], (std::vector<GLenum>{GL_COLOR, GL_DEPTH, GL_STENCIL}));
    EXPECT_EQ(Clears(), 0u);

    GLESRenderSurface target = Surface(21, true), targetDepth = Surface(22, false);
    target.storeAction = targetDepth.storeAction = 1;
    cache.ActivateSetup(Setup(&target, &targetDepth));
    cache.ApplyLoadActions();
    fake.invalidations.clear();
    // The store side acts at activation, without waiting for ApplyLoadActions(), because the
    // target must still be bound to be invalidated. Its store action then returns to 0, so the
    // invalidate is not repeated.
    cache.ActivateSetupIndex(kGLESBackBufferSetup, false); // leaving the target stores nothing
    ASSERT_EQ(fake.invalidations.size(), 1u);
    EXPECT_EQ(fake.invalidations[0],
              (std::vector<GLenum>{GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}));
    EXPECT_EQ(target.storeAction, 0);
}

TEST_F(FramebufferCacheGLESTest, ViewportWaitsForTheBindAndIsSentOnlyWhenChanged)
{
    GLESRenderSurface color = Surface(23, true, 128, 32);
    cache.ActivateSetup(Setup(&color, nullptr));
    cache.SetViewport({0, 0, 64, 16});
    // The new framebuffer is not bound yet, so the rectangle is held back and goes out with the
    // bind. After that the first repeat is dropped as equal and the changed one is sent at once,
    // making two calls in all.
    EXPECT_TRUE(fake.CallsTo("glViewport").empty());
    cache.ApplyLoadActions();
    EXPECT_EQ(fake.CallsTo("glViewport"), std::vector<std::string>{"glViewport(0, 0, 64, 16)"});
    cache.SetViewport({0, 0, 64, 16});
    cache.SetViewport({1, 2, 3, 4});
    EXPECT_EQ(fake.CallsTo("glViewport").size(), 2u);
}
} // namespace

namespace
{
TEST_F(FramebufferCacheGLESTest, DestroyedSurfaceLeavesEachContextWhenItIsCurrent)
{
    ContextCacheGLES contexts;
    FramebufferCacheGLES other(api);
    int mainKey = 0, otherKey = 0;
    {
        ConsoleCapture quiet;
        // The context keys are just the addresses of two locals. The main one is made current
        // last, so cache belongs to the current context and other to the one in the background.
        contexts.MakeContextCurrent(api, &otherKey);
        contexts.Current()->framebufferCache = &other;
        contexts.MakeContextCurrent(api, &mainKey);
        contexts.Current()->framebufferCache = &cache;
    }
    GLESRenderSurface color = Surface(30, true);
    other.FramebufferForSurface(&color);
    cache.FramebufferForSurface(&color);
    const size_t mainCount = cache.FramebufferCount(), otherCount = other.FramebufferCount();
    fake.ClearCalls();
    // Framebuffer objects are not shared between GL contexts. The current context's one is deleted
    // at once, while the other cache only queues its own, and its count stays the same until
    // ProcessDeferredDeletions() runs. The texture is deleted once for both.
    cache.DestroySurface(&color, &contexts);
    EXPECT_EQ(cache.FramebufferCount(), mainCount - 1);
    EXPECT_EQ(other.FramebufferCount(), otherCount);
    EXPECT_EQ(fake.CallsTo("glDeleteFramebuffers").size(), 1u);
    EXPECT_EQ(fake.CallsTo("glDeleteTextures").size(), 1u);
    ids.clear(); // the record went with the texture

    other.ProcessDeferredDeletions();
    EXPECT_EQ(other.FramebufferCount(), otherCount - 1);
    EXPECT_EQ(fake.CallsTo("glDeleteFramebuffers").size(), 2u);
    EXPECT_NE(fake.Calls().back().find("glDeleteFramebuffers"), std::string::npos);
    contexts.Current()->framebufferCache = nullptr;
    contexts.Destroy(api);
}

TEST_F(FramebufferCacheGLESTest, DestroyingTheActiveSurfaceFallsBackToTheBackBuffer)
{
    GLESRenderSurface color = Surface(31, true);
    cache.ActivateSetup(Setup(&color, nullptr));
    cache.ApplyLoadActions();
    ConsoleCapture console;
    cache.DestroySurface(&color, nullptr);
    ids.clear();
    EXPECT_NE(console.GetText().find("RenderTexture warning: Destroying active render texture. Switching to main context."),
              std::string::npos);
    // The cache must not keep pointing at a surface that is going away, so the bound setup itself
    // changes to the back buffer, along with the GL binding.
    EXPECT_EQ(cache.Setup(kGLESBoundSetup).color[0], cache.BackBufferColor());
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), cache.DefaultFramebuffer());
}

TEST_F(FramebufferCacheGLESTest, ScaledMultisampleBlitWithoutScaledResolveGoesThroughTheIntermediate)
{
    Caps().hasScaledMultisampleBlit = false;
    // Four samples make the source count as multisampled. Such a blit may not scale in plain ES,
    // so the first call resolves 64 x 64 to 64 x 64 with GL_NEAREST (9728), and the second scales
    // to 32 x 32 with GL_LINEAR (9729).
    fake.integers[GL_SAMPLES] = 4;
    cache.Blit(5, GL_COLOR_ATTACHMENT0, 6, 7, {0, 0, 64, 64}, {0, 0, 32, 32}, GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(fake.CallsTo("glBlitFramebuffer"),
              (std::vector<std::string>{"glBlitFramebuffer(0, 0, 64, 64, 0, 0, 64, 64, 16384, 9728)",
                                        "glBlitFramebuffer(0, 0, 64, 64, 0, 0, 32, 32, 16384, 9729)"}));
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), 0u);
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESReadFramebuffer), 0u);

    fake.ClearCalls();
    // With the cap one call does both, using the filter 37050, GL_SCALED_RESOLVE_FASTEST_EXT.
    Caps().hasScaledMultisampleBlit = true;
    cache.Blit(5, GL_COLOR_ATTACHMENT0, 6, 7, {0, 0, 64, 64}, {0, 0, 32, 32}, GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(fake.CallsTo("glBlitFramebuffer"),
              std::vector<std::string>{"glBlitFramebuffer(0, 0, 64, 64, 0, 0, 32, 32, 16384, 37050)"});
}

class FramebufferLabelGLESTest : public FramebufferCacheGLESTest
{
protected:
    // Runs inside the base SetUp before the layer is initialised, since the label cap comes from
    // the extension list read at that point.
    void Script() override { fake.extensions = {"GL_EXT_debug_label"}; }
};

TEST_F(FramebufferLabelGLESTest, FramebufferTakesTheLabelItsAttachmentsShare)
{
    ASSERT_TRUE(Caps().hasDebugLabel);
    const std::string longName(140, 'x');
    struct Case
    {
        const char* what;
        std::string color, depth; ///< "" unlabelled; a null depth surface when "-"
        bool renderbufferColor;
        std::string expected; ///< "" no label
    };
    const Case cases[] = {
        {"colour and depth agree", "Shadow", "Shadow", false, "Shadow"},
        {"colour and depth differ", "Shadow", "Other", false, ""},
        {"one attachment unlabelled", "Shadow", "", false, ""},
        {"a renderbuffer colour alone", "Msaa", "-", true, "Msaa"},
        {"nothing labelled", "", "", false, ""},
        {"a long label is cut at 128 characters", longName, longName, false, longName.substr(0, 128)},
    };
    // Each case takes two new IDs, 30 to 41 over the six cases, so its textures carry names and
    // labels of their own.
    int id = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GLESRenderSurface color = Surface(id++, true), depth = Surface(id++, false);
        GLenum colorKind = GL_TEXTURE;
        GLuint colorName = SurfaceTextureNameGLES(color);
        if (c.renderbufferColor)
        {
            // Dropping the texture ID turns the surface into a renderbuffer one, whose label is
            // looked up under GL_RENDERBUFFER. The texture record made by Surface() is still in
            // ids and goes in TearDown.
            color.textureID = TextureID();
            color.renderbuffer = 77;
            colorKind = GL_RENDERBUFFER;
            colorName = 77;
        }
        ASSERT_NE(colorName, 0u);
        fake.labels.clear();
        if (!c.color.empty())
            fake.labels[{colorKind, colorName}] = c.color;
        if (!c.depth.empty() && c.depth != "-")
            fake.labels[{GL_TEXTURE, SurfaceTextureNameGLES(depth)}] = c.depth;
        // The label is read and set while the framebuffer is created, so the attachments must be
        // labelled before this call.
        const GLuint framebuffer = cache.GetFramebuffer(Setup(&color, c.depth == "-" ? nullptr : &depth));
        const auto label = fake.labels.find({GL_FRAMEBUFFER, framebuffer});
        EXPECT_EQ(label != fake.labels.end() ? label->second : std::string(), c.expected);
    }

    // Without label support nothing is read or set.
    Caps().hasDebugLabel = false;
    fake.ClearCalls();
    GLESRenderSurface color = Surface(id++, true);
    cache.GetFramebuffer(Setup(&color, nullptr));
    EXPECT_TRUE(fake.CallsTo("glGetObjectLabelEXT").empty());
    EXPECT_TRUE(fake.CallsTo("glLabelObjectEXT").empty());
}

TEST_F(FramebufferCacheGLESTest, CheckFramebufferStatusOfAFramebufferKeepsTheDrawBinding)
{
    api.BindFramebuffer(kGLESDrawFramebuffer, 7);
    fake.ClearCalls();
    EXPECT_TRUE(api.CheckFramebufferStatus(9));
    // 36009 is GL_DRAW_FRAMEBUFFER. Framebuffer 9 has to be bound for the check, and 7 is bound
    // again afterwards so that the layer's cached binding stays true. The status query uses 36160,
    // GL_FRAMEBUFFER, which GL treats as the draw target.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glBindFramebuffer(36009, 9)", "glCheckFramebufferStatus(36160)",
                                                      "glBindFramebuffer(36009, 7)"}));
    fake.framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    EXPECT_FALSE(api.CheckFramebufferStatus(9));
    EXPECT_FALSE(api.CheckFramebufferStatus(7)) << "the bound framebuffer itself is checked without rebinding";
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), 7u);
}
} // namespace
