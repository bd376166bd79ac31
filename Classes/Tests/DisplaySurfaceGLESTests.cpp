// The OpenGL ES display surface's present on the recording GL: the resolve before the
// screenshot and the discards after the copy, in their order, through the core calls at
// level 2 and the extension calls at level 1; and the error line a failing GL call prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Orvex/GlesHelper.h"
#include "Classes/OrvexAppController.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Platform/iOS/Tests/Support/GLESDisplayTestDevice.h"

namespace
{
// Runs PreparePresentGLES against a fake GL that records its calls, once per graphics level, and
// compares the recorded sequence with literal strings. SetUp describes the GL to the fake, builds
// the test bed on it, fills in a surface by hand and then empties the records, so a test sees only
// the calls that follow. The framebuffers have distinct numbers (11 system, 13 MSAA, 15 target),
// so an expected string such as glBindFramebuffer(36008, 13) tells which one is bound. Tests
// change the surface s before they present it.
class DisplaySurfaceGLESTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
        fake.integers[GL_MAX_SAMPLES] = 4;
        if (Level2())
            fake.strings[GL_VERSION] = "OpenGL ES 3.0 FakeGL";
        else
        {
            // None of discard, multisample resolve and packed depth-stencil is core in ES 2.0, so
            // the fake has to announce each as an extension.
            fake.strings[GL_VERSION] = "OpenGL ES 2.0 FakeGL";
            fake.extensions = {"GL_EXT_discard_framebuffer", "GL_APPLE_framebuffer_multisample",
                               "GL_OES_packed_depth_stencil"};
            // An OpenGL ES 2 library has none of the ES 3 names: the extension forms fill the slots.
            fake.unexported = {"glInvalidateFramebuffer", "glBlitFramebuffer", "glRenderbufferStorageMultisample"};
        }
        const GLESProcSource source = fake.Source();
        bed = std::make_unique<GLESDisplayTestBed>(GetParam(), Level2() ? 3 : 2, &source);
        GetSurfaceSupportFlags() = {1, 1, 1};
        s = OrvexDisplaySurfaceGLES();
        s.api = Level2() ? 3 : 2;
        // System and render sizes are equal, which is why the blit expected at ES 3 has the same 8
        // by 8 rectangle as source and destination.
        s.systemWidth = s.systemHeight = 8;
        s.renderWidth = s.renderHeight = 8;
        s.sampleCount = 4;
        // targetFramebuffer stays unset here, so the resolve goes from 13 straight into 11; a test
        // that wants a target in between sets it itself.
        s.systemFramebuffer = 11;
        s.systemColorRenderbuffer = 12;
        s.msaaFramebuffer = 13;
        s.msaaColorRenderbuffer = 14;
        // Drops whatever building the bed recorded. Both records must start empty, because the
        // tests compare whole lists and count entries.
        fake.ClearCalls();
        fake.invalidations.clear();
    }
    void TearDown() override
    {
        // The flags are shared state written through a reference, so they are zeroed again for the
        // tests that run later in the process.
        GetSurfaceSupportFlags() = {};
        bed.reset();
    }
    bool Level2() const { return GetParam() == kGfxLevelES3; }
    /// The framebuffer binds, invalidations, discards and resolves, in order.
    std::vector<std::string> PresentCalls() const
    {
        // The names include the opening parenthesis, so a longer function name with the same start
        // does not match. No name is a prefix of another, so a call is kept at most once.
        std::vector<std::string> calls;
        for (const std::string& call : fake.Calls())
            for (const char* name : {"glBindFramebuffer(", "glInvalidateFramebuffer(", "glDiscardFramebufferEXT(",
                                     "glBlitFramebuffer(", "glResolveMultisampleFramebufferAPPLE("})
                if (call.rfind(name, 0) == 0)
                    calls.push_back(call);
        return calls;
    }

    // Declared before bed, so it is destroyed after the bed that was built from its source.
    FakeGL fake;
    std::unique_ptr<GLESDisplayTestBed> bed;
    OrvexDisplaySurfaceGLES s = {};
};

TEST_P(DisplaySurfaceGLESTest, TheResolveAndTheDiscardsComeInTheirOrder)
{
    PreparePresentGLES(&s);
    const std::vector<GLenum> depthStencil = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    const std::vector<GLenum> all = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // The fake keeps one list for both forms of the call, so this expectation is the same at both
    // levels; the strings below tell the forms apart.
    EXPECT_EQ(fake.invalidations, (std::vector<std::vector<GLenum>>{depthStencil, all, depthStencil}))
        << "MSAA depth and stencil before the resolve; then everything of the MSAA buffer; the screen's colour is kept";
    std::vector<std::string> expected;
    // The middle argument is the length of the attachment list: 2 for depth and stencil, 3 with
    // colour. The last discard names 36160 and reaches framebuffer 11 through the draw binding
    // made by the second call.
    if (Level2())
        expected = {"glBindFramebuffer(36008, 13)",           "glBindFramebuffer(36009, 11)",
                    "glInvalidateFramebuffer(36008, 2, ptr)", "glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, 16384, 9728)",
                    "glInvalidateFramebuffer(36008, 3, ptr)", "glInvalidateFramebuffer(36160, 2, ptr)"};
    else
        expected = {"glBindFramebuffer(36008, 13)",           "glBindFramebuffer(36009, 11)",
                    "glDiscardFramebufferEXT(36008, 2, ptr)", "glResolveMultisampleFramebufferAPPLE()",
                    "glDiscardFramebufferEXT(36008, 3, ptr)", "glDiscardFramebufferEXT(36160, 2, ptr)"};
    EXPECT_EQ(PresentCalls(), expected) << "the system framebuffer is still the draw binding, so no bind repeats";
}

TEST_P(DisplaySurfaceGLESTest, ATargetIsDrawnIntoAndDiscardedBeforeTheScreen)
{
    // MSAA at a smaller size: the target is bound for drawing before its contents are dropped.
    s.targetFramebuffer = 15;
    s.targetColorTexture = 0; // no copy in this check: only the framebuffer's bindings
    PreparePresentGLES(&s);
    const std::vector<std::string> calls = PresentCalls();
    // Must stop the test when it fails: calls[1] and calls.end() - 4 below would be out of range
    // on a shorter list.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1], "glBindFramebuffer(36009, 15)")
        << "the resolve goes into the target";
    // The second discard has 3 attachments and hits target 15, which is still draw-bound. Only
    // then is 11 bound, and its discard has 2, leaving out the colour about to be shown.
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    const std::string discard = Level2() ? "glInvalidateFramebuffer(" : "glDiscardFramebufferEXT(";
    EXPECT_EQ(tail, (std::vector<std::string>{discard + "36008, 3, ptr)", discard + "36160, 3, ptr)",
                                              "glBindFramebuffer(36009, 11)", discard + "36160, 2, ptr)"}));
}

TEST_P(DisplaySurfaceGLESTest, AfterAScreenshotTheMSAABufferIsBoundAgainBeforeItIsDiscarded)
{
    // The surface has to permit the capture as well as there being a request for one.
    s.screenshotAllowed = 1;
    RequestScreenshot("/nonexistent-folder/shot.png", 1);
    {
        ConsoleCapture quiet; // no screen manager here: the capture fails and says so
        PreparePresentGLES(&s);
    }
    // A failed capture still uses up the request, so it is not tried again on the next present.
    EXPECT_FALSE(IsScreenshotPending());
    const std::vector<std::string> calls = PresentCalls();
    const std::string discard = Level2() ? "glInvalidateFramebuffer(" : "glDiscardFramebufferEXT(";
    // Reading the screen moves the read binding from 13 to 11. Without the bind back to 13, the
    // discard of 3 attachments would drop the screen's colour instead of the MSAA buffer's.
    const std::vector<std::string> expected = {"glBindFramebuffer(36008, 11)", "glBindFramebuffer(36008, 13)",
                                               discard + "36008, 3, ptr)", discard + "36160, 2, ptr)"};
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()), expected)
        << "the screenshot reads the screen; the MSAA buffer is read-bound again for its discard";
}

class FrameResolvedCounter : public RenderPluginDelegate
{
public:
    bool RespondsToFrameResolved() const override { return true; }
    void OnFrameResolved() override
    {
        ++resolved;
        // Exactly one entry means that the depth and stencil discard ahead of the resolve has
        // happened and the two later ones have not; after a whole present the size would be 3.
        resolvedBeforeDiscard = FakeGL::Active().invalidations.size() == 1;
    }
    int resolved = 0;
    bool resolvedBeforeDiscard = false;
};

TEST_P(DisplaySurfaceGLESTest, TheRenderDelegateHearsOfTheResolvedFrameBeforeTheDiscards)
{
    OrvexAppController controller;
    auto counter = std::make_shared<FrameResolvedCounter>();
    controller.SetRenderDelegate(counter);
    // The call is given only the surface, so the delegate is reached through the controller living
    // in this scope.
    PreparePresentGLES(&s);
    EXPECT_EQ(counter->resolved, 1);
    EXPECT_TRUE(counter->resolvedBeforeDiscard) << "after the resolve's own discard, before the present's";
}

TEST_P(DisplaySurfaceGLESTest, AGLErrorPrintsTheLineWithFileAndLine)
{
    // Static, because a lambda converts to a plain GL function pointer only if it captures
    // nothing.
    static GLenum s_Error = 0;
    bed->api.gl.glGetError = [] {
        const GLenum e = s_Error;
        s_Error = 0;
        return e;
    };
    s_Error = GL_INVALID_OPERATION;
    testing::internal::CaptureStdout();
    CheckGLESError("GlesHelper.cpp", 42);
    CheckGLESError("GlesHelper.cpp", 43);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGLES error 0x0502 in GlesHelper.cpp:42\n")
        << "one line for the one error; nothing when there is none";

    // The routines print and go on.
    s = OrvexDisplaySurfaceGLES();
    s.api = Level2() ? 3 : 2;
    s.renderWidth = s.renderHeight = 4;
    s.systemWidth = s.systemHeight = 4;
    s_Error = GL_OUT_OF_MEMORY;
    testing::internal::CaptureStdout();
    SetupDepthBufferGLES(&s);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind from position 0 is a prefix test; it leaves the line number open, so edits to
    // GlesHelper.cpp do not break it.
    EXPECT_EQ(out.rfind("OpenGLES error 0x0505 in Classes/Orvex/GlesHelper.cpp:", 0), 0u)
        << "the path within the source tree, wherever the tree and its build folder are: " << out;
    EXPECT_NE(s.depthRenderbuffer, 0u) << "the set-up went on";
}

INSTANTIATE_TEST_SUITE_P(Levels, DisplaySurfaceGLESTest, ::testing::Values(kGfxLevelES2, kGfxLevelES3));
} // namespace
