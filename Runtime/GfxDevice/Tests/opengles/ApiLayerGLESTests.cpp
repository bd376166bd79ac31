// The OpenGL ES API layer over the recording FakeGL: the loader's rules, the extension
// query, the draw and clear wrappers, shader and program checks and the program cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives ApiLayerGLES against an in-memory driver: a test sets what that driver lists, exports or
// reports, calls the layer, and compares the recorded call text with the exact sequence it
// expects. The fixture plugs the fake in as the proc source before anything is loaded. Load then
// fills the entry-point table and wipes the recording, so later comparisons see just the calls
// under test. Graphics capabilities and the parsed command line are global state, which is why
// both are reset around a test. Enum arguments appear in the recorded text as decimal numbers.
typedef std::vector<std::string> Calls;

class ApiLayerGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeGraphicsCaps();
        // Has to come before LoadEntryPoints or Init, which resolve their names through this
        // source.
        api.SetProcSource(fake.Source());
    }
    void TearDown() override
    {
        // Parses a line holding nothing but the program name, so that -no-extensions set by one
        // test does not reach the next.
        static const char* const kNone[] = {"test"};
        ParseCommandLine(1, kNone);
        InitializeGraphicsCaps();
    }
    /// Loads the table at the level as Init does (the level stored first).
    void Load(int level)
    {
        GetGraphicsCaps().gles.featureLevel = level;
        // Suffixed names fill slots that are still empty, so pointers left from an earlier Load
        // would keep them out.
        api.gl = GLESEntryPoints();
        api.LoadEntryPoints(level);
        // Drops what loading itself recorded; tests can then compare the whole call list.
        fake.ClearCalls();
    }
    // Called ahead of Load, so that the loader already sees the option; TearDown takes it back.
    void NoExtensionsOption()
    {
        static const char* const kArgs[] = {"test", "-no-extensions"};
        ParseCommandLine(2, kArgs);
    }
    // Asks the fake which name it gave the slot's pointer out for, which tells a plain function
    // from a suffixed one in the same slot.
    std::string SlotName(int slot) const { return fake.NameOf(GetGLESEntryPoint(api.gl, slot)); }

    FakeGL fake;
    ApiLayerGLES api;
};

// GL_EXT_sRGB is the beginning of GL_EXT_sRGB_write_control and the tail of GL_XGL_EXT_sRGB, so a
// bare substring search would answer those rows wrongly. The second row lists the longer name
// first: the search has to go on past that false hit to find the real entry behind it.
TEST_F(ApiLayerGLESTest, ExtensionQueryMatchesWholeNamesOnly)
{
    struct Case
    {
        int level;
        std::vector<std::string> listed;
        const char* asked;
        bool answer;
    };
    const Case cases[] = {
        {1, {"GL_EXT_sRGB_write_control"}, "GL_EXT_sRGB", false},
        {1, {"GL_EXT_sRGB_write_control", "GL_EXT_sRGB"}, "GL_EXT_sRGB", true},
        {1, {"GL_EXT_sRGB", "GL_OES_depth24"}, "GL_EXT_sRGB", true},
        {1, {"GL_XGL_EXT_sRGB"}, "GL_EXT_sRGB", false},
        {1, {"GL_OES_depth24"}, "", false},
        {2, {"GL_EXT_sRGB_write_control"}, "GL_EXT_sRGB", false},
        {2, {"GL_OES_depth24", "GL_EXT_sRGB"}, "GL_EXT_sRGB", true},
    };
    for (const Case& c : cases)
    {
        fake.extensions = c.listed;
        Load(c.level);
        EXPECT_EQ(api.QueryExtension(c.asked), c.answer) << c.level << " " << c.asked;
        // Level 1 reads the one string; the ES 3 levels walk the indexed list.
        EXPECT_EQ(fake.CallsTo("glGetString").size(), c.level == 1 ? 1u : 0u);
        // Load wiped the recording, so the calls counted here come from QueryExtension and not
        // from loading.
        EXPECT_EQ(fake.CallsTo("glGetStringi").empty(), c.level == 1 || c.listed.empty());
    }
    // With the option set, even a name listed exactly is denied, both where the string is read
    // (level 1) and where the list is indexed (level 2).
    NoExtensionsOption();
    fake.extensions = {"GL_EXT_sRGB"};
    for (int level : {1, 2})
    {
        Load(level);
        EXPECT_FALSE(api.QueryExtension("GL_EXT_sRGB")) << level;
    }
}

// Level 1 hands back the driver's own string. At level 2 the text is put together from the indexed
// names with a space before each, hence the leading space in the second expectation.
TEST_F(ApiLayerGLESTest, ExtensionStringAndDriverStrings)
{
    fake.extensions = {"GL_A", "GL_B"};
    Load(1);
    EXPECT_EQ(api.GetExtensionString(), "GL_A GL_B");
    Load(2);
    EXPECT_EQ(api.GetExtensionString(), " GL_A GL_B");
    EXPECT_STREQ(api.GetDriverString(0), "Fake");
    EXPECT_STREQ(api.GetDriverString(1), "FakeGL");
    // An index without a string gives null, so a caller has to check before using the result as
    // text.
    EXPECT_EQ(api.GetDriverString(4), nullptr);
    fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
    EXPECT_EQ(api.GetInteger(GL_MAX_TEXTURE_SIZE), 4096);
    EXPECT_EQ(api.GetInteger(GL_MAX_SAMPLES), 0) << "a zeroed integer when the driver leaves it";
}

// A name the library does not export costs just its own slot: loading carries on to the last plain
// name. A caller must test such a slot before calling through it.
TEST_F(ApiLayerGLESTest, AnUnexportedNameStaysNullAndTheRestLoad)
{
    fake.unexported = {"glBlitFramebuffer"};
    Load(2);
    EXPECT_EQ(api.gl.glBlitFramebuffer, nullptr);
    EXPECT_EQ(SlotName(kGLES_glClear), "glClear");
    EXPECT_EQ(SlotName(kGLES_glClearBufferSubData), "glClearBufferSubData") << "the last plain name";
    EXPECT_TRUE(fake.ExtensionLookups().empty()) << "nothing listed, nothing asked of the extension lookup";
}

// The library exports the plain function here, yet the EXT one replaces it once the extension is
// listed. This differs from the suffixed names that wait for an empty slot. Callers keep using the
// one member and get whichever function was chosen.
TEST_F(ApiLayerGLESTest, TheMultisampleRenderToTextureNameTakesThePlainSlotWhenListed)
{
    Load(2);
    EXPECT_EQ(SlotName(kGLES_glRenderbufferStorageMultisample), "glRenderbufferStorageMultisample");

    fake.extensions = {"GL_EXT_multisampled_render_to_texture"};
    Load(2);
    EXPECT_EQ(SlotName(kGLES_glRenderbufferStorageMultisample), "glRenderbufferStorageMultisampleEXT");
    EXPECT_EQ(SlotName(kGLES_glFramebufferTexture2DMultisample), "glFramebufferTexture2DMultisampleEXT");
    // Calls through the plain member to show which function really runs; 36161 is GL_RENDERBUFFER
    // and 32856 is GL_RGBA8.
    api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 16, 8);
    EXPECT_EQ(fake.Calls().back(), "glRenderbufferStorageMultisampleEXT(36161, 4, 32856, 16, 8)");
}

// A plain export comes first; a slot still empty then goes to the first suffixed name in the
// loader's order whose extension is listed. For glDrawBuffers both EXT and NV are listed, so the
// order alone decides, and the lookups are checked to see that NV was not even asked for.
TEST_F(ApiLayerGLESTest, SuffixedNamesFillEmptySlotsInTheirOrder)
{
    // A library without the ES 3 names, on a context listing every stand-in.
    fake.unexported = {"glDrawBuffers", "glTexImage3D", "glGenQueries", "glDrawElementsBaseVertex", "glUnmapBuffer",
                       "glBlendBarrier", "glInvalidateFramebuffer"};
    fake.extensions = {"GL_EXT_draw_buffers", "GL_NV_draw_buffers", "GL_OES_texture_3D", "GL_EXT_disjoint_timer_query",
                       "GL_EXT_draw_elements_base_vertex", "GL_OES_map_buffer", "GL_OES_mapbuffer",
                       "GL_NV_blend_equation_advanced", "GL_EXT_discard_framebuffer", "GL_KHR_debug",
                       "GL_EXT_debug_label", "GL_EXT_debug_marker"};
    Load(1);
    EXPECT_EQ(SlotName(kGLES_glDrawBuffers), "glDrawBuffersEXT") << "EXT before NV";
    EXPECT_EQ(SlotName(kGLES_glTexImage3D), "glTexImage3DOES");
    EXPECT_EQ(SlotName(kGLES_glGenQueries), "glGenQueriesEXT");
    EXPECT_EQ(SlotName(kGLES_glDrawElementsBaseVertex), "glDrawElementsBaseVertexEXT") << "OES not listed";
    EXPECT_EQ(SlotName(kGLES_glUnmapBuffer), "glUnmapBufferOES");
    EXPECT_EQ(SlotName(kGLES_glMapBufferOES), "glMapBufferOES");
    EXPECT_EQ(SlotName(kGLES_glBlendBarrier), "glBlendBarrierNV");
    EXPECT_EQ(SlotName(kGLES_glInvalidateFramebuffer), "glDiscardFramebufferEXT");
    EXPECT_EQ(SlotName(kGLES_glDebugMessageControl), "glDebugMessageControlKHR");
    EXPECT_EQ(SlotName(kGLES_glLabelObjectEXT), "glLabelObjectEXT");
    EXPECT_EQ(SlotName(kGLES_glPushGroupMarkerEXT), "glPushGroupMarkerEXT");
    EXPECT_EQ(api.gl.glTexPageCommitment, nullptr) << "no sparse-texture extension listed";
    for (const std::string& asked : fake.ExtensionLookups())
        EXPECT_NE(asked, "glDrawBuffersNV") << "the slot was filled by then";

    // The KHR names are for ES levels only; desktop levels take the ARB ones.
    fake.extensions.push_back("GL_ARB_debug_output");
    Load(kGfxLevelCore45);
    EXPECT_EQ(SlotName(kGLES_glDebugMessageControl), "glDebugMessageControlARB");
    // GL_KHR_debug is still listed at this point, so the null comes from the level and not from
    // the extension list.
    EXPECT_EQ(api.gl.glObjectLabel, nullptr);
}

// The shared slots have their plain names unexported and their extensions listed, so a pointer in
// them could come just from a suffixed name. The option wins over the list: the extension lookup
// is not consulted at all, and the multisample slot keeps its plain function.
TEST_F(ApiLayerGLESTest, NoExtensionsLeavesEveryGatedSlotNull)
{
    fake.unexported = {"glDrawBuffers", "glTexImage3D", "glGenQueries", "glDrawElementsBaseVertex", "glUnmapBuffer"};
    fake.extensions = {"GL_EXT_draw_buffers", "GL_OES_texture_3D", "GL_EXT_disjoint_timer_query",
                       "GL_EXT_draw_elements_base_vertex", "GL_OES_map_buffer", "GL_EXT_debug_label",
                       "GL_EXT_multisampled_render_to_texture", "GL_KHR_debug"};
    NoExtensionsOption();
    Load(2);
    EXPECT_TRUE(fake.ExtensionLookups().empty());
    for (int slot : {kGLES_glDrawBuffers, kGLES_glTexImage3D, kGLES_glGenQueries, kGLES_glDrawElementsBaseVertex,
                     kGLES_glUnmapBuffer, kGLES_glMapBufferOES, kGLES_glLabelObjectEXT, kGLES_glDebugMessageControl,
                     kGLES_glFramebufferTexture2DMultisample})
        EXPECT_EQ(GetGLESEntryPoint(api.gl, slot), nullptr) << kGLESEntryPointInfo[slot].name;
    EXPECT_EQ(SlotName(kGLES_glRenderbufferStorageMultisample), "glRenderbufferStorageMultisample");
}

// Capabilities, base vertex and instance count together choose among four driver calls. In the
// first row a base vertex of 5 without support does not reach the driver, and in the last row
// three instances without instancing become one plain draw. A base vertex of 0 takes the plain
// call even with support.
TEST_F(ApiLayerGLESTest, DrawsUseShortIndicesAndTheBaseVertexOnlyWithSupport)
{
    Load(2);
    struct Case
    {
        bool baseVertexSupport, instancing;
        int baseVertex, instances;
        const char* call;
    };
    const Case cases[] = {
        {false, true, 5, 1, "glDrawElements(4, 6, 5123, 12)"},
        {true, true, 5, 1, "glDrawElementsBaseVertex(4, 6, 5123, 12, 5)"},
        {true, true, 0, 1, "glDrawElements(4, 6, 5123, 12)"},
        {true, true, 5, 3, "glDrawElementsInstancedBaseVertex(4, 6, 5123, 12, 3, 5)"},
        {false, true, 5, 3, "glDrawElementsInstanced(4, 6, 5123, 12, 3)"},
        {true, false, 0, 3, "glDrawElements(4, 6, 5123, 12)"},
    };
    for (const Case& c : cases)
    {
        // The capabilities are read at draw time, so changing them between draws needs no reload.
        GetGraphicsCaps().gles.hasDrawBaseVertex = c.baseVertexSupport;
        GetGraphicsCaps().hasInstancing = c.instancing;
        fake.ClearCalls();
        // The layer takes the byte offset 12 before the count 6, while glDrawElements takes the
        // count first. In the recorded text 4 is GL_TRIANGLES and 5123 is GL_UNSIGNED_SHORT.
        api.DrawElements(kPrimitiveTriangles, 12, 6, c.baseVertex, c.instances);
        EXPECT_EQ(fake.Calls(), Calls{c.call});
    }
    fake.ClearCalls();
    GetGraphicsCaps().hasInstancing = true;
    api.DrawArrays(kPrimitiveLines, 2, 8, 1);
    api.DrawArrays(kPrimitiveLineStrip, 2, 8, 4);
    // From here four instances fall back to one glDrawArrays; the line draw above shows that a
    // single instance takes the plain call even with instancing on.
    GetGraphicsCaps().hasInstancing = false;
    api.DrawArrays(kPrimitivePoints, 2, 8, 4);
    // A program that uses patches draws patches whatever the topology.
    api.UseProgram(7, true);
    api.DrawArrays(kPrimitiveTriangleStrip, 0, 3, 1);
    // The patch flag goes with the program in use: after this call points are drawn as mode 0
    // again, where the strip above became 14, GL_PATCHES.
    api.UseProgram(8, false);
    // The draw has to sit between the begin and end of transform feedback, and both are given the
    // same primitive mode.
    api.DrawTransformFeedback(kPrimitivePoints, 9);
    EXPECT_EQ(fake.Calls(), (Calls{"glDrawArrays(1, 2, 8)", "glDrawArraysInstanced(3, 2, 8, 4)", "glDrawArrays(0, 2, 8)",
                                   "glUseProgram(7)", "glDrawArrays(14, 0, 3)", "glUseProgram(8)",
                                   "glBeginTransformFeedback(0)", "glDrawArrays(0, 0, 9)", "glEndTransformFeedback()"}));
}

// The values are set ahead of the glClear that uses them, and just for the bits in the mask: the
// colour-only clear touches neither the depth nor the stencil value. The first mask is 16384
// (colour) + 1024 (stencil) + 256 (depth) = 17664.
TEST_F(ApiLayerGLESTest, ClearSetsTheValuesOfTheBitsItClears)
{
    Load(2);
    GetGraphicsCaps().gles.hasClearDepthFloat = true;
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, 0.5f, 3);
    api.Clear(GL_COLOR_BUFFER_BIT, color, 0.5f, 3);
    // Without the float form the depth value goes through glClearDepth, which desktop GL has and
    // OpenGL ES lacks, so the flag must agree with the functions that were loaded.
    GetGraphicsCaps().gles.hasClearDepthFloat = false;
    api.Clear(GL_DEPTH_BUFFER_BIT, color, 0.5f, 3);
    EXPECT_EQ(fake.Calls(), (Calls{"glClearColor(0.25, 0.5, 0.75, 1)", "glClearDepthf(0.5)", "glClearStencil(3)",
                                   "glClear(17664)", "glClearColor(0.25, 0.5, 0.75, 1)", "glClear(16384)",
                                   "glClearDepth(0.5)", "glClear(256)"}));
}

// Three modes are submitted and two calls recorded, so at least one mode sends nothing to the
// driver.
TEST_F(ApiLayerGLESTest, SubmitFlushesOrFinishes)
{
    Load(2);
    api.Submit(0);
    api.Submit(1);
    api.Submit(2);
    EXPECT_EQ(fake.Calls(), (Calls{"glFlush()", "glFinish()"}));
}

// The driver's own message is not part of the expected block, which holds the source and the stage
// name. Stage 4 is created as 35632, GL_FRAGMENT_SHADER.
TEST_F(ApiLayerGLESTest, AFailedCompilePrintsTheSourceAndTheStage)
{
    Load(2);
    fake.compileStatus = GL_FALSE;
    fake.compileLog = "0:2: syntax error";
    ConsoleCapture console;
    // Watches the other output: with a driver log present the failure goes to the console, and the
    // log must stay empty.
    LogCapture log;
    GLuint shader = api.CreateShader(4, "void main()\n{ oops }");
    EXPECT_FALSE(api.CheckShader(shader));
    EXPECT_EQ(console.GetText(), "-------- Shader compilation failed\nvoid main()\n{ oops }\n"
                                 "-------- failed compiling:\nfragment evaluation shader\n");
    EXPECT_EQ(log.Count(), 0u);
    // CheckShader writes to the caller's variable. After deleting the object it replaces the name,
    // so that a later DeleteShader cannot hit a name the driver has given out again.
    EXPECT_EQ(shader, kGLESInvalidName);
    EXPECT_EQ(fake.CallsTo("glCreateShader"), Calls{"glCreateShader(35632)"});
    EXPECT_EQ(fake.CallsTo("glDeleteShader"), Calls{"glDeleteShader(1)"});
}

// With no driver log to go by, a single log line reports the failure, and the shader is deleted
// all the same.
TEST_F(ApiLayerGLESTest, AFailedCompileWithoutALogLogsOnceAndDeletesTheShader)
{
    Load(2);
    fake.compileStatus = GL_FALSE;
    LogCapture log;
    GLuint shader = api.CreateShader(0, "void main() {}");
    EXPECT_FALSE(api.CheckShader(shader));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0], "GLSL compilation failed, no infolog provided");
    EXPECT_EQ(fake.CallsTo("glDeleteShader").size(), 1u);
    fake.ClearCalls();
    api.DeleteShader(shader);
    GLuint none = 0;
    api.DeleteShader(none);
    EXPECT_TRUE(fake.Calls().empty()) << "an invalid or zero name deletes nothing";

    // A good status leaves the caller's name as it was, which shows that the replacement belongs
    // to the failure path.
    fake.compileStatus = GL_TRUE;
    GLuint good = api.CreateShader(0, "void main() {}");
    EXPECT_TRUE(api.CheckShader(good));
    EXPECT_NE(good, kGLESInvalidName);
}

TEST_F(ApiLayerGLESTest, LinkFailuresLogAndDeleteTheProgram)
{
    Load(2);
    fake.linkStatus = GL_FALSE;
    struct Case
    {
        const char* driverLog;
        const char* message;
    };
    const Case cases[] = {
        {"missing main", "-------- GLSL link error: missing main\n\n"},
        {"", "-------- GLSL link failed, no info log provided."},
    };
    for (const Case& c : cases)
    {
        fake.linkLog = c.driverLog;
        // Made anew for each case, so the message list compared below holds that case's one entry.
        LogCapture log;
        // Zero stands for an absent stage. Shaders 1 and 2 are attached in each of the two cases,
        // which gives the four glAttachShader calls counted after the loop.
        GLuint program = api.CreateGraphicsProgram(1, 0, 0, 0, 2);
        api.LinkProgram(program);
        EXPECT_FALSE(api.CheckProgram(program));
        EXPECT_EQ(log.Get(), Calls{c.message});
        EXPECT_EQ(program, kGLESInvalidName);
    }
    EXPECT_EQ(fake.CallsTo("glAttachShader").size(), 4u) << "the absent stages are not attached";
    EXPECT_EQ(fake.CallsTo("glDeleteProgram").size(), 2u);
}

// With caching on, the repeated use of program 5 sends nothing. Deleting the current program first
// binds 0 and forgets the cached name; were it kept, a new program given the same name by the
// driver would have its first use skipped.
TEST_F(ApiLayerGLESTest, DeletingTheCurrentProgramMakesTheNextUseIssueIt)
{
    Load(2);
    api.SetCaching(true);
    GLuint first = 5, second = 6;
    api.UseProgram(first, false);
    api.UseProgram(first, false);
    api.DeleteProgram(second); // not current: no unbinding
    api.DeleteProgram(first);
    EXPECT_EQ(api.GetCurrentProgram(), 0u);
    api.UseProgram(6, false);
    EXPECT_EQ(fake.Calls(), (Calls{"glUseProgram(5)", "glDeleteProgram(6)", "glUseProgram(0)", "glDeleteProgram(5)",
                                   "glUseProgram(6)"}));
    fake.ClearCalls();
    // Program 6 is already current, so the call expected next can come just from caching being
    // off.
    api.SetCaching(false);
    api.UseProgram(6, false);
    EXPECT_EQ(fake.Calls(), Calls{"glUseProgram(6)"}) << "without caching every use is issued";
}

TEST_F(ApiLayerGLESTest, ObjectLabelsOnlyWithLabelSupport)
{
    int level = 2;
    // Unlike Load, this stores the level in the capabilities itself and makes the layer the one
    // GetApiLayerGLES returns.
    api.Init(level);
    EXPECT_EQ(GetApiLayerGLES(), &api);
    EXPECT_EQ(GetGraphicsCaps().gles.featureLevel, 2);
    fake.ClearCalls();
    api.SetObjectLabel(8, 3, 4, "tex0");
    EXPECT_TRUE(fake.Calls().empty());

    fake.extensions = {"GL_EXT_debug_label"};
    api.gl = GLESEntryPoints();
    api.Init(level);
    EXPECT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    fake.ClearCalls();
    api.SetObjectLabel(8, 3, 4, "tex0");
    api.SetObjectLabel(1, 4, 2, "vs");
    // Three labels produce two calls, so one of the kinds 1 and 11 is passed over. 5890 is
    // GL_TEXTURE and 35656 is GL_SHADER_OBJECT_EXT.
    api.SetObjectLabel(11, 4, 2, "vs");
    EXPECT_EQ(fake.CallsExceptQueries(), (Calls{"glLabelObjectEXT(5890, 3, 4, ptr)", "glLabelObjectEXT(35656, 4, 2, ptr)"}));
}
} // namespace
