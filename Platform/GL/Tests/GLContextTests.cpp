// The GL layer on Mesa without a display server: contexts of both versions, a display
// surface on a layer, present read-back and the current context across threads; the
// window of the --window mode.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstring>
#include <memory>
#include <thread>

#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLWindow.h"
#include "Platform/GL/Tests/Support/GLTestContext.h"

namespace
{
// Each test starts with the shared context current on the test's thread. A test that switches away
// makes it current again before ending or relies on the next SetUp.
class GLContextTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(context = AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL"; }
    GLContext* context = nullptr;
};

TEST_F(GLContextTest, ContextsOfBothVersionsAreOpenGLES)
{
    EXPECT_NE(getenv("LIBGL_ALWAYS_SOFTWARE"), nullptr) << "software rendering unless the caller chose";
    std::unique_ptr<GLContext> es2(GLContext::Create(kGLContextAPIGLES2));
    ASSERT_NE(es2, nullptr);
    EXPECT_EQ(es2->GetAPI(), 2);
    // Made without a sharing partner, so Create gave it a new group.
    EXPECT_NE(es2->GetShareGroup(), context->GetShareGroup()) << "a context of its own group";
    ASSERT_TRUE(GLContext::SetCurrent(es2.get()));
    EXPECT_EQ(GLContext::GetCurrent(), es2.get());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // The ten characters compared include the trailing space, so only the prefix counts and any
    // version number passes.
    EXPECT_EQ(std::strncmp(version, "OpenGL ES ", 10), 0) << version;
    // Switching back before es2 goes out of scope leaves its destructor no current context to
    // release.
    ASSERT_TRUE(GLContext::SetCurrent(context));
    EXPECT_EQ(context->GetAPI(), 3);
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 3);

    // 4 is refused by the range check in Create, before EGL is asked for a context.
    EXPECT_EQ(GLContext::Create(4), nullptr) << "no such API";
}

TEST_F(GLContextTest, SharedContextsSeeEachOthersObjects)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Generating only reserves a name; the first bind creates the texture object. Without it
    // glIsTexture would be false even in a working share group.
    glBindTexture(GL_TEXTURE_2D, texture);
    std::unique_ptr<GLContext> shared(GLContext::Create(kGLContextAPIGLES3, context));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetShareGroup(), context->GetShareGroup());
    ASSERT_TRUE(GLContext::SetCurrent(shared.get()));
    // The name was created in the other context, so it is known here only through sharing.
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(GLContext::SetCurrent(context));
    glDeleteTextures(1, &texture);
}

TEST_F(GLContextTest, AClearOfTheDisplaySurfaceIsWhatPresentReadsBack)
{
    // Width and height differ, so swapped dimensions would show up in the size checks.
    GLTestDisplaySurface surface(7, 3);
    ASSERT_TRUE(surface.IsComplete());
    surface.Bind();
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The top row another colour: the read-back keeps the GL's bottom-row-first order.
    glEnable(GL_SCISSOR_TEST);
    // The scissor limits the second clear to row y = 2, which is the top one because GL counts
    // rows from the bottom.
    glScissor(0, 2, 7, 1);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(surface.Present());

    const GLLayer& layer = surface.Layer();
    ASSERT_EQ(layer.GetPresentedWidth(), 7);
    ASSERT_EQ(layer.GetPresentedHeight(), 3);
    EXPECT_EQ(layer.GetPresentCount(), 1u);
    const std::vector<uint8_t>& frame = layer.GetPresentedFrame();
    ASSERT_EQ(frame.size(), 7u * 3u * 4u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const uint8_t* p = &frame[(size_t(y) * 7 + x) * 4];
            // Rows 0 and 1 expect red, 255 0 0 255, and row 2 expects blue, 0 0 255 255. A flipped
            // read-back would fail at the first pixel.
            const uint8_t expected[4] = {uint8_t(y == 2 ? 0 : 255), 0, uint8_t(y == 2 ? 255 : 0), 255};
            ASSERT_EQ(std::memcmp(p, expected, 4), 0) << "pixel " << x << "," << y;
        }
    GLint bound = 0;
    // Bind set the read binding along with the draw binding, and the present switched the read one
    // to its scratch framebuffer in between.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), surface.Framebuffer()) << "present leaves the caller's binding";
}

TEST_F(GLContextTest, StorageNeedsABoundRenderbufferAndALayerOfSize)
{
    GLLayer empty(0, 0), sized(4, 4);
    // With name 0 bound, both calls fail before any layer is involved, although this layer has a
    // valid size.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(context->RenderbufferStorage(sized));
    EXPECT_FALSE(context->PresentRenderbuffer());
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // The refusal comes before an entry is recorded, which is why the present after it finds no
    // layer.
    EXPECT_FALSE(context->RenderbufferStorage(empty));
    EXPECT_FALSE(context->PresentRenderbuffer()) << "no storage from a layer";
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(GLContextTest, NullDetachesTheStorageAndAPresentTellsTheLayersHandler)
{
    GLLayer layer(5, 4);
    int shown = 0;
    // Adding the width checks two things at once: 5 means one call with the right frame, while a
    // second call would give 10.
    layer.SetPresentHandler([&](const GLLayer& l) { shown += l.GetPresentedWidth(); });
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(context->RenderbufferStorage(&layer));
    ASSERT_TRUE(context->PresentRenderbuffer());
    EXPECT_EQ(shown, 5) << "the handler sees the presented frame";

    ASSERT_TRUE(context->RenderbufferStorage(nullptr));
    // Starts at -1 so that the zero expected below must have been written by GL.
    GLint width = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, 0) << "no drawable, no storage";
    EXPECT_FALSE(context->PresentRenderbuffer()) << "detached from the layer";
    // The failed present stopped before touching the layer, so the count still shows only the
    // first one.
    EXPECT_EQ(layer.GetPresentCount(), 1u);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(context->RenderbufferStorage(nullptr)) << "nothing bound";
    glDeleteRenderbuffers(1, &renderbuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLContextTest, AnotherThreadAcquiresAndReleasesTheContext)
{
    // The context has to be released here first, since EGL refuses one that is current on another
    // thread.
    ASSERT_TRUE(GLContext::SetCurrent(nullptr));
    EXPECT_EQ(GLContext::GetCurrent(), nullptr);
    bool acquired = false, currentThere = false, released = false;
    std::thread worker([&] {
        acquired = GLContext::SetCurrent(context);
        currentThere = GLContext::GetCurrent() == context && glGetString(GL_VERSION) != nullptr;
        // The worker must let go before it ends, or this thread could not count on taking the
        // context back.
        released = GLContext::SetCurrent(nullptr);
    });
    // The join also makes the worker's three results safe to read here.
    worker.join();
    EXPECT_TRUE(acquired);
    EXPECT_TRUE(currentThere);
    EXPECT_TRUE(released);
    EXPECT_TRUE(GLContext::SetCurrent(context)) << "free again for this thread";
}

TEST_F(GLContextTest, AContextCurrentOnOneThreadIsRefusedOnAnother)
{
    // Starts true so that only a refused SetCurrent can make it false. The fixture holds the
    // context on this thread throughout.
    bool taken = true;
    std::thread worker([&] { taken = GLContext::SetCurrent(context); });
    worker.join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(GLContext::GetCurrent(), context);
}
} // namespace

// The --window mode's window: without a display it says why; the frame it shows is the
// layer's turned top row first with the X server's byte order.
namespace
{
TEST(GLWindow, WithoutADisplayOpenSaysWhy)
{
    const char* saved = getenv("DISPLAY");
    // Copied because changing the environment may invalidate the pointer from getenv; afterwards
    // saved only tells whether the variable existed.
    const std::string keep = saved ? saved : "";
    unsetenv("DISPLAY");
    std::string why;
    EXPECT_EQ(GLWindow::Open(64, 48, "test", &why), nullptr);
    EXPECT_EQ(why, "no X display: DISPLAY is not set");
    // DISPLAY is still unset, so this message also shows that the size is checked first.
    EXPECT_EQ(GLWindow::Open(0, 48, "test", &why), nullptr);
    EXPECT_EQ(why, "the window has no size");
    if (saved)
        setenv("DISPLAY", keep.c_str(), 1);
}

TEST(GLWindow, FramesGoTopRowFirstAsBlueGreenRed)
{
    // 2 x 2, bottom row first: red, green / blue, white.
    const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<uint8_t> out;
    GLWindow::ConvertFrame(rgba, 2, 2, out);
    // The second input row comes out first: blue 0 0 255 becomes 255 0 0 0 and white 255 255 255
    // 0. Red 255 0 0 then becomes 0 0 255 0, and green 0 255 0 0. The alpha of 255 is replaced by
    // 0.
    const std::vector<uint8_t> expected = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    EXPECT_EQ(out, expected) << "blue then white on top, red then green below";
}
} // namespace

namespace
{
TEST(GLWindow, WithADisplayAPresentedFrameIsShown)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    std::string why;
    // Declared before the surface, so it is destroyed after it; the layer's handler points at this
    // window.
    std::unique_ptr<GLWindow> window = GLWindow::Open(7, 3, "test", &why);
    ASSERT_NE(window, nullptr) << why;
    GLContext* context = AcquireSharedGLTestContext();
    ASSERT_NE(context, nullptr);
    GLTestDisplaySurface surface(7, 3);
    window->Attach(surface.Layer());
    surface.Bind();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(surface.Present());
    // The checks cover the present and its count; the pixels on the screen are not read back.
    EXPECT_EQ(surface.Layer().GetPresentCount(), 1u);
}
} // namespace
