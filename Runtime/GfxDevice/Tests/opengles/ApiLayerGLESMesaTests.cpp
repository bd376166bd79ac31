// The API layer on Mesa's OpenGL ES: what the loader finds in the real library and behind
// the real extension list, a clear through the layer read back exactly, and the failure
// block of a shader that does not compile. The executable's one context serves them all.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class ApiLayerGLESMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        InitializeGraphicsCaps();
        GetGraphicsCaps().gles.featureLevel = kGfxLevelES3;
        api.LoadEntryPoints(kGfxLevelES3);
    }
    void TearDown() override
    {
        static const char* const kNone[] = {"test"};
        ParseCommandLine(1, kNone);
        InitializeGraphicsCaps();
    }
    ApiLayerGLES api;
};

// Names of the unconditional list that OpenGL ES does not have. The two query names are
// filled by their EXT forms when the timer-query extension is listed.
const std::set<std::string> kDesktopOnly = {"glPatchParameterfv", "glQueryCounter",    "glGetQueryObjectui64v",
                                            "glDrawBuffer",       "glPolygonMode",     "glClearDepth",
                                            "glClearBufferData",  "glClearBufferSubData"};

TEST_F(ApiLayerGLESMesaTest, EveryOpenGLESNameResolvesAndTheDesktopOnesStayNull)
{
    const bool timerQueries = api.QueryExtension("GL_EXT_disjoint_timer_query");
    for (int slot = 0; slot <= kGLES_glClearBufferSubData; ++slot)
    {
        const std::string name = kGLESEntryPointInfo[slot].name;
        const bool byTimerQuery = name == "glQueryCounter" || name == "glGetQueryObjectui64v";
        const bool expected = !kDesktopOnly.count(name) || (byTimerQuery && timerQueries);
        EXPECT_EQ(GetGLESEntryPoint(api.gl, slot) != nullptr, expected) << name;
    }
    for (void* desktop : {reinterpret_cast<void*>(api.gl.glPolygonMode), reinterpret_cast<void*>(api.gl.glClearDepth),
                          reinterpret_cast<void*>(api.gl.glDrawBuffer), reinterpret_cast<void*>(api.gl.glClearBufferData),
                          reinterpret_cast<void*>(api.gl.glPatchParameterfv)})
        EXPECT_EQ(desktop, nullptr);
}

TEST_F(ApiLayerGLESMesaTest, ListedExtensionsLoadAndUnlistedOnesDoNot)
{
    ASSERT_TRUE(api.QueryExtension("GL_EXT_debug_label"));
    EXPECT_NE(api.gl.glLabelObjectEXT, nullptr);
    // Mesa's software renderer has no multisampled render-to-texture: the lookup's stub
    // for the EXT name must not displace the real multisample function.
    ASSERT_FALSE(api.QueryExtension("GL_EXT_multisampled_render_to_texture"));
    EXPECT_EQ(reinterpret_cast<void*>(api.gl.glRenderbufferStorageMultisample),
              GetSystemGLESProcSource().findExported("glRenderbufferStorageMultisample"));
    EXPECT_EQ(api.gl.glFramebufferTexture2DMultisample, nullptr);
}

TEST_F(ApiLayerGLESMesaTest, NoExtensionsLeavesEverySlotOfSuffixedNamesNull)
{
    static const char* const kArgs[] = {"test", "-no-extensions"};
    ParseCommandLine(2, kArgs);
    api.gl = GLESEntryPoints();
    api.LoadEntryPoints(kGfxLevelES3);
    for (int slot = kGLES_glClearBufferSubData + 1; slot < kGLESEntryPointCount; ++slot)
        EXPECT_EQ(GetGLESEntryPoint(api.gl, slot), nullptr) << kGLESEntryPointInfo[slot].name;
    EXPECT_NE(api.gl.glClear, nullptr) << "the plain names still load";
}

TEST_F(ApiLayerGLESMesaTest, AClearThroughTheLayerIsReadBackExactly)
{
    GLTestDisplaySurface surface(4, 4);
    ASSERT_TRUE(surface.IsComplete());
    surface.Bind();
    GetGraphicsCaps().gles.hasClearDepthFloat = true;
    api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_TRUE(surface.Present());
    const std::vector<uint8_t>& frame = surface.Layer().GetPresentedFrame();
    ASSERT_EQ(frame.size(), 64u);
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(std::memcmp(&frame[i], "\x00\xff\x00\xff", 4), 0) << "pixel " << i / 4;
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ApiLayerGLESMesaTest, ABrokenShaderPrintsItsFailureBlock)
{
    ConsoleCapture console;
    GLuint shader = api.CreateShader(4, "#version 300 es\nvoid main() { undefined_call(); }");
    ASSERT_NE(shader, 0u);
    EXPECT_FALSE(api.CheckShader(shader));
    EXPECT_EQ(console.GetText(), "-------- Shader compilation failed\n#version 300 es\nvoid main() { undefined_call(); }\n"
                                 "-------- failed compiling:\nfragment evaluation shader\n");
    EXPECT_EQ(shader, kGLESInvalidName);

    GLuint good = api.CreateShader(0, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }");
    EXPECT_TRUE(api.CheckShader(good));
    api.DeleteShader(good);
}
} // namespace
