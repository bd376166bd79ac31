// The capability probe over FakeGL: the version and renderer strings, the GPU family rules,
// the back-buffer format, video memory, the level and option rules, and the render-texture
// try-create test's bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Drives the capability probe with a scripted driver, so that each rule can be checked apart from
// real hardware. A test fills the fake's strings, integers and extensions, sets command-line
// options if it needs them, and only then calls Init, because the probe reads all of these while
// it runs. Init starts from reset caps and an empty entry-point table, which lets one test probe
// several levels in turn. The caps it returns are one shared object, so a reference kept from an
// earlier Init shows the values of the latest one.
class CapsGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeGraphicsCaps();
        api.SetProcSource(fake.Source());
    }
    void TearDown() override
    {
        // Options, the memory query and the caps all live outside the fixture, so each is put back
        // here; otherwise a clamped or faked setting would leak into the next test.
        Options({});
        SetGraphicsCapsMemoryQuery(nullptr);
        InitializeGraphicsCaps();
    }
    // The parser keeps the array, so it outlives the call.
    static void Options(std::vector<const char*> options)
    {
        // A static vector keeps the pointers alive after return. Assigning to it may move its
        // storage, which is why the parser is called again with the new data each time. The first
        // entry stands for the program name, so Options({}) passes one argument and no options.
        static std::vector<const char*> s_Arguments;
        s_Arguments = options;
        s_Arguments.insert(s_Arguments.begin(), "test");
        ParseCommandLine(int(s_Arguments.size()), s_Arguments.data());
    }
    const GraphicsCaps& Init(int level)
    {
        InitializeGraphicsCaps();
        // Emptying the table first means that a function found for one level cannot linger when
        // the next level is probed on the same api object.
        api.gl = GLESEntryPoints();
        api.Init(level);
        return GetGraphicsCaps();
    }

    ConsoleCapture console;
    FakeGL fake;
    ApiLayerGLES api;
};

TEST_F(CapsGLESTest, VersionStringGivesTheGLESNumberAndDriverVersion)
{
    struct Case
    {
        const char* version;
        int gles;
        const char* driver;
        const char* fixed;
    };
    // The number is the major version after "OpenGL ES " at the start of the string, so 3.1 gives
    // 3, while the WebGL and desktop strings give 0. The driver part is what follows the version,
    // or "n/a" when nothing does. The fixed string gains an "OpenGL " prefix only where the
    // driver's string does not already start that way.
    const Case cases[] = {
        {"OpenGL ES 2.0 Foo", 2, "Foo", "OpenGL ES 2.0 Foo"},
        {"OpenGL ES 3.0 Foo Bar 7", 3, "Foo Bar 7", "OpenGL ES 3.0 Foo Bar 7"},
        {"OpenGL ES 3.1", 3, "n/a", "OpenGL ES 3.1"},
        {"WebGL 1.0 (OpenGL ES 2.0)", 0, "n/a", "OpenGL WebGL 1.0 (OpenGL ES 2.0)"},
        {"OpenGL 4.5 Desktop", 0, "n/a", "OpenGL 4.5 Desktop"},
        {"", 0, "n/a", "OpenGL "},
    };
    for (const Case& c : cases)
    {
        fake.strings[GL_VERSION] = c.version;
        const GraphicsCaps& caps = Init(kGfxLevelES3);
        EXPECT_EQ(caps.gles.glesVersion, c.gles) << c.version;
        EXPECT_STREQ(caps.driverVersionString.c_str(), c.driver) << c.version;
        EXPECT_STREQ(caps.fixedVersionString.c_str(), c.fixed) << c.version;
        EXPECT_STREQ(caps.versionString.c_str(), c.version);
    }
}

TEST_F(CapsGLESTest, RendererFamilies)
{
    struct Case
    {
        const char* renderer;
        const char* vendor;
        bool mali, adreno, amd, nvidia;
    };
    // The last row shows that the match is case-sensitive: "mali" in lower case does not count as
    // Mali.
    const Case cases[] = {
        {"PowerVR Rogue GE8320", "Imagination", false, false, false, false},
        {"Mali-G71", "ARM", true, false, false, false},
        {"Adreno (TM) 540", "Qualcomm", false, true, false, false},
        {"ATI Radeon", "AMD", false, false, true, false},
        {"GeForce", "NVIDIA Corporation", false, false, false, true},
        {"mali lower case", "x", false, false, false, false},
    };
    for (const Case& c : cases)
    {
        fake.strings[GL_RENDERER] = c.renderer;
        fake.strings[GL_VENDOR] = c.vendor;
        const CapsGLES& g = Init(kGfxLevelES3).gles;
        EXPECT_TRUE(g.isPowerVR) << c.renderer << ": forced on";
        EXPECT_TRUE(g.hasClearOnLoad) << c.renderer;
        EXPECT_EQ(g.isMali, c.mali) << c.renderer;
        EXPECT_EQ(g.hasTargetExactBufferBinding, c.mali) << c.renderer;
        EXPECT_EQ(g.isAdreno, c.adreno) << c.renderer;
        EXPECT_EQ(g.hasDiscardOnLoad, c.adreno) << c.renderer;
        EXPECT_EQ(g.useUniformBuffersForConstants, !c.adreno) << c.renderer;
        EXPECT_EQ(g.isAMD, c.amd) << c.renderer;
        // Comparing for inequality in this form says that ETC2 is supported exactly when the GPU
        // is not AMD.
        EXPECT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatETC2_RGB] == c.amd) << c.renderer;
        EXPECT_EQ(g.isNVIDIA, c.nvidia) << c.renderer;
    }
}

TEST_F(CapsGLESTest, MaliBindsBuffersToTheirOwnTargets)
{
    Init(kGfxLevelES3);
    // Init makes GL calls of its own, so the log is emptied after it and before the one call under
    // test.
    fake.ClearCalls();
    api.BindBuffer(5, kGLESBufferArray);
    fake.strings[GL_RENDERER] = "Mali-T880";
    Init(kGfxLevelES3);
    fake.ClearCalls();
    api.BindBuffer(6, kGLESBufferArray);
    // With a Mali renderer an array buffer is bound to the array target itself.
    // GenericUploadKindStandsInForOtherGPUs checks the same request without Mali, where it goes to
    // the copy-write target.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glBindBuffer(" + std::to_string(GL_ARRAY_BUFFER) + ", 6)"}));
    EXPECT_EQ(api.GetBoundBuffer(kGLESBufferArray), 6u);
}

TEST_F(CapsGLESTest, GenericUploadKindStandsInForOtherGPUs)
{
    Init(kGfxLevelES3);
    fake.ClearCalls();
    api.BindBuffer(5, kGLESBufferArray);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glBindBuffer(" + std::to_string(GL_COPY_WRITE_BUFFER) + ", 5)"}));
    // Level 1 without buffer copies falls back to the array target.
    Init(kGfxLevelES2);
    fake.ClearCalls();
    api.BindBuffer(5, kGLESBufferElementArray);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glBindBuffer(" + std::to_string(GL_ARRAY_BUFFER) + ", 5)"}));
}

TEST_F(CapsGLESTest, BackBufferFormatAndVideoMemory)
{
    // Channel depths of 5, 6 and 5 bits select format 4, and the 8, 8, 8 set further down selects
    // format 0.
    fake.integers[GL_RED_BITS] = 5;
    fake.integers[GL_GREEN_BITS] = 6;
    fake.integers[GL_BLUE_BITS] = 5;
    // The query has to be installed before Init, which turns the system figure into video memory:
    // 8192 gives 2048, a quarter.
    SetGraphicsCapsMemoryQuery([] { return 8192; });
    EXPECT_EQ(Init(kGfxLevelES3).gles.backBufferFormat, 4);
    EXPECT_EQ(GetGraphicsCaps().videoMemoryMB, 2048.0f);

    fake.integers[GL_RED_BITS] = fake.integers[GL_GREEN_BITS] = fake.integers[GL_BLUE_BITS] = 8;
    SetGraphicsCapsMemoryQuery([] { return 3000; });
    EXPECT_EQ(Init(kGfxLevelES3).gles.backBufferFormat, 0);
    // A quarter of 3000 would be 750, so the 1024 here shows that small machines get a larger
    // share than the plain quarter.
    EXPECT_EQ(GetGraphicsCaps().videoMemoryMB, 1024.0f);
}

TEST_F(CapsGLESTest, LevelTwoReportsNoVertexArrayObjectsThoughTheyLoad)
{
    fake.extensions = {"GL_OES_vertex_array_object"};
    EXPECT_FALSE(Init(kGfxLevelES3).gles.hasVertexArrayObject);
    // The flag and the entry point are separate: the function is loaded at level 2 although the
    // caps say not to use it. Code that wants vertex arrays has to test the flag, not the pointer.
    EXPECT_NE(api.gl.glBindVertexArray, nullptr);
    EXPECT_TRUE(Init(kGfxLevelES31).gles.hasVertexArrayObject);
    EXPECT_EQ(GetGraphicsCaps().shaderLevel, 50);
}

TEST_F(CapsGLESTest, ConsoleReportAndMissingExtensionList)
{
    fake.strings[GL_RENDERER] = "R";
    fake.strings[GL_VENDOR] = "V";
    fake.strings[GL_VERSION] = "OpenGL ES 2.0 D";
    Init(kGfxLevelES2);
    // The whole text is compared, so any extra message during Init fails the test. The fake has
    // been given no extensions here, which yields the failure line in place of a list.
    EXPECT_EQ(console.GetText(),
              "Renderer: R\nVendor:   V\nVersion:  OpenGL ES 2.0 D\nGLES:     2\nglGetString(GL_EXTENSIONS) - failure\n");
}

TEST_F(CapsGLESTest, ExtensionListBreaksBetweenNamesAndPrintsOncePerProcess)
{
    // Names of 28 characters: a cut every 1023 characters would fall inside one.
    std::string list;
    // Each name takes 29 characters with its space, so the 120 names fill 3480. At most 35 of them
    // fit on a line of 1023, since 36 would need 1043.
    for (int i = 0; i < 120; i++)
        list += "GL_EXT_long_extension_" + std::to_string(100000 + i) + " ";
    // One name longer than a whole line cannot be broken between names. It is expected to come out
    // uncut on a line of its own, the one exception to the 1023 limit.
    std::string huge(1500, 'x');
    PrintExtensionListGLES((list + huge + " GL_EXT_last").c_str());
    std::string joined;
    size_t lines = 0;
    const std::string text = console.GetText();
    // Every pass resumes one past the newline it found, so this walk relies on the captured text
    // ending with one.
    for (size_t start = 0, end; start < text.size(); start = end + 1)
    {
        end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line.size() <= 1023 || line == huge) << line.size();
        joined += (joined.empty() ? "" : " ") + line;
        lines++;
    }
    // Putting one space back at every break must rebuild the input exactly, which proves that no
    // name was lost, cut or printed twice.
    EXPECT_EQ(joined, list + huge + " GL_EXT_last");
    // The 3480 characters of short names need at least four lines, and the oversized name adds a
    // fifth.
    EXPECT_GE(lines, 5u);

    // Only text printed after this point is examined, which keeps the direct call above out of the
    // count.
    const size_t before = text.size();
    fake.extensions = {"GL_OES_depth_texture", "GL_EXT_sRGB"};
    Init(kGfxLevelES3);
    Init(kGfxLevelES3);
    const std::string report = console.GetText().substr(before);
    size_t printed = 0;
    for (size_t at = report.find("GL_EXT_sRGB"); at != std::string::npos; at = report.find("GL_EXT_sRGB", at + 1))
        printed++;
    // Once in the process: an earlier device of this executable may already have printed it.
    EXPECT_LE(printed, 1u);
    // The first and last match differ only if the version line was printed at least twice: the
    // report comes with each Init, unlike the list.
    EXPECT_NE(report.find("GLES:     3\n"), report.rfind("GLES:     3\n"));
}

// Extensions that turn on flags the ES 3 levels do not guarantee.
const std::vector<std::string> kExtensionOnly = {
    "GL_EXT_sparse_texture",           "GL_IMG_texture_compression_pvrtc", "GL_KHR_texture_compression_astc_ldr",
    "GL_EXT_texture_filter_anisotropic", "GL_EXT_debug_label",             "GL_EXT_texture_compression_s3tc",
    "GL_EXT_geometry_shader",          "GL_EXT_disjoint_timer_query",      "GL_EXT_sRGB_write_control",
    "GL_EXT_texture_norm16",           "GL_AMD_compressed_ATC_texture",    "GL_EXT_draw_elements_base_vertex",
    "GL_EXT_multisampled_render_to_texture"};

TEST_F(CapsGLESTest, ForceClampedAtES3KeepsGuaranteesAndDropsExtensions)
{
    fake.extensions = kExtensionOnly;
    // The fake goes on reporting 16 after the clamp is set, so the level of 1 expected later comes
    // from the option and not from the driver.
    fake.integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
    {
        // The unclamped pass shows that these extensions do switch the flags on; without it the
        // checks after the clamp could pass for want of support. The reference is scoped because
        // the next Init overwrites the same caps.
        const GraphicsCaps& caps = Init(kGfxLevelES3);
        EXPECT_EQ(caps.hasSparseTextures, 1);
        EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatPVRTC_RGB4]);
        EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatASTC_RGB_4x4]);
        EXPECT_EQ(caps.maxAnisoLevel, 16);
        EXPECT_TRUE(caps.hasAnisoFilter);
        EXPECT_TRUE(caps.hasMultiSampleAutoResolve);
    }
    Options({"-force-clamped"});
    const GraphicsCaps& caps = Init(kGfxLevelES3);
    EXPECT_EQ(caps.hasSparseTextures, 0);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatPVRTC_RGB4]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatASTC_RGB_4x4]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatDXT1]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatATC_RGB4]);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_FALSE(caps.gles.hasDebugLabel);
    EXPECT_FALSE(caps.gles.hasGeometryShader);
    EXPECT_FALSE(caps.hasMultiSampleAutoResolve);
    // What ES 3 guarantees stays.
    EXPECT_TRUE(caps.hasInstancing);
    EXPECT_TRUE(caps.has3DTextures);
    EXPECT_TRUE(caps.hasMultiSampleRenderTextures);
    EXPECT_TRUE(caps.hasDepthTextures);
    EXPECT_TRUE(caps.gles.hasTextureStorage);
    EXPECT_TRUE(caps.gles.hasUniformBuffer);
    EXPECT_EQ(caps.gles.swizzleClass, 2);
    EXPECT_EQ(caps.npotSupport, 2);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatETC2_RGBA8]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatRGBAHalf]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatRGFloat]);
    // Geometry stages and ASTC are guaranteed at level 4.
    EXPECT_TRUE(Init(kGfxLevelES31AEP).gles.hasGeometryShader);
    EXPECT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatASTC_RGB_4x4]);
}

TEST_F(CapsGLESTest, ForceClampedAtES2KeepsMaxLevelAnd3DTexturesButRestrictsNPOT)
{
    fake.extensions = {"GL_APPLE_texture_max_level", "GL_OES_texture_3D", "GL_OES_texture_npot", "GL_EXT_texture_rg",
                       "GL_OES_depth_texture", "GL_EXT_sRGB"};
    {
        const GraphicsCaps& caps = Init(kGfxLevelES2);
        EXPECT_EQ(caps.npotSupport, 2);
        EXPECT_TRUE(caps.gles.hasTextureSRGB);
        // GL_EXT_texture_rg supplies the one-channel layout only; without a half-float extension
        // as well, RHalf stays off.
        EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatRHalf] == false) << "no half-float textures listed";
    }
    Options({"-force-clamped"});
    const GraphicsCaps& caps = Init(kGfxLevelES2);
    // Max level, 3D and depth textures come from extensions at this level and still survive the
    // clamp, unlike the sRGB flag below. NPOT support does not vanish but drops from 2 to 1.
    EXPECT_TRUE(caps.hasMipMaxLevel);
    EXPECT_TRUE(caps.has3DTextures);
    EXPECT_TRUE(caps.hasDepthTextures);
    EXPECT_EQ(caps.npotSupport, 1);
    EXPECT_EQ(caps.npotRenderTextureSupport, 1);
    EXPECT_FALSE(caps.gles.hasTextureSRGB);
    EXPECT_EQ(caps.gles.swizzleClass, 0);
    EXPECT_FALSE(caps.hasInstancing);
    EXPECT_TRUE(caps.isOpenGLES2);
}

TEST_F(CapsGLESTest, NoExtensionsTurnsEveryExtensionOnlyFlagOff)
{
    fake.extensions = kExtensionOnly;
    Options({"-no-extensions"});
    const GraphicsCaps& caps = Init(kGfxLevelES3);
    EXPECT_EQ(caps.hasSparseTextures, 0);
    EXPECT_FALSE(caps.hasS3TC);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_FALSE(caps.hasTimerQuery);
    EXPECT_FALSE(caps.hasMultiSampleAutoResolve);
    EXPECT_FALSE(caps.gles.hasDebugLabel);
    EXPECT_FALSE(caps.gles.hasDrawBaseVertex);
    EXPECT_FALSE(caps.gles.hasSRGBWriteControl);
    EXPECT_FALSE(caps.gles.hasGeometryShader);
    for (int f = 0; f < kTexFormatCount; ++f)
    {
        // The ranges follow the order of the format enum, so a format added between two bounds
        // joins the check. ETC_RGB4 is taken out of its range because ES 3 decodes it through
        // ETC2. R16 depends on the norm16 extension in the list.
        const bool extensionOnly = (f >= kTexFormatDXT1 && f <= kTexFormatDXT5) ||
                                   (f >= kTexFormatPVRTC_RGB2 && f <= kTexFormatATC_RGBA8 && f != kTexFormatETC_RGB4) ||
                                   (f >= kTexFormatASTC_RGB_4x4 && f <= kTexFormatASTC_RGBA_12x12) || f == kTexFormatR16;
        if (extensionOnly)
        {
            EXPECT_FALSE(caps.supportsTextureFormat[f]) << f;
        }
    }
}

TEST_F(CapsGLESTest, DesktopContextOptionChangesNothingAtESLevels)
{
    // This is a copy and not a reference: the second Init rewrites the shared caps, and a
    // reference would end up compared with itself.
    const GraphicsCaps plain = Init(kGfxLevelES3);
    Options({"-force-desktop-glcontext"});
    const GraphicsCaps& caps = Init(kGfxLevelES3);
    EXPECT_FALSE(caps.gles.hasSeamlessCubemap) << "ES cube maps are seamless; GL has no such capability to enable";
    EXPECT_EQ(caps.gles.featureLevel, plain.gles.featureLevel);
    EXPECT_EQ(caps.isDesktopGL, plain.isDesktopGL);
}

TEST_F(CapsGLESTest, FixedValuesAndLimits)
{
    // The inputs exceed the caps on purpose: 192 units become 32, 16 attributes 11, 90 uniform
    // bindings 64 and 12 colour attachments 8. The 8 samples pass through unchanged.
    fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 192;
    fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    fake.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 90;
    // The two uniform limits disagree so that the source is visible. Level 2 reports the 1000
    // components as they are, while level 1 takes 256 vectors of four, which is 1024.
    fake.integers[GL_MAX_VERTEX_UNIFORM_VECTORS] = 256;
    fake.integers[GL_MAX_VERTEX_UNIFORM_COMPONENTS] = 1000;
    fake.integers[GL_MAX_COLOR_ATTACHMENTS] = 12;
    fake.integers[GL_MAX_SAMPLES] = 8;
    const GraphicsCaps& caps = Init(kGfxLevelES3);
    EXPECT_EQ(caps.maxTexUnits, 32);
    EXPECT_EQ(caps.maxTexImageUnits, 32);
    EXPECT_EQ(caps.gles.maxVertexAttributes, 11);
    EXPECT_EQ(caps.gles.maxUniformBufferBindings, 64);
    EXPECT_EQ(caps.gles.maxVertexUniforms, 1000);
    EXPECT_EQ(caps.maxMRTs, 8);
    EXPECT_EQ(caps.gles.maxSamples, 8);
    EXPECT_EQ(caps.defaultChannelMask, 134);
    EXPECT_TRUE(caps.hasDeferredHDR);
    EXPECT_TRUE(caps.hasTransformFeedbackSkinning);
    EXPECT_FALSE(caps.isDesktopGL);
    EXPECT_FALSE(caps.clearHonoursViewport);
    EXPECT_EQ(Init(kGfxLevelES2).gles.maxVertexUniforms, 1024);
    // caps still refers to the shared object, so from here on it shows the level 1 results of the
    // Init just above.
    EXPECT_FALSE(caps.hasDeferredHDR);
    EXPECT_EQ(caps.gles.maxSamples, 1) << "no multisampling extension at level 1";
    EXPECT_EQ(caps.gles.transformFeedbackBuffers, 0);
}

TEST_F(CapsGLESTest, TryCreateDeletesWhatItMadeAndRebindsWhatWasBound)
{
    fake.integers[GL_MAX_SAMPLES] = 4;
    Init(kGfxLevelES3);
    // Names that the probe did not make are bound first, so that a proper restore can be told
    // apart from a reset to 0.
    api.BindTextureOnUnit(0, 77, kTexDim2D);
    api.BindFramebuffer(kGLESDrawFramebuffer, 33);
    fake.ClearCalls();
    ProbeRenderTextureFormatsGLES(api);
    // This counts the formats that were tried. Equal counts below mean one texture, one
    // framebuffer and one status check per try, each object deleted again.
    const size_t made = fake.CallsTo("glGenTextures").size();
    EXPECT_GE(made, 10u);
    EXPECT_EQ(fake.CallsTo("glDeleteTextures").size(), made);
    EXPECT_EQ(fake.CallsTo("glGenFramebuffers").size(), made);
    EXPECT_EQ(fake.CallsTo("glDeleteFramebuffers").size(), made);
    EXPECT_EQ(fake.CallsTo("glCheckFramebufferStatus").size(), made);
    // Both the api's record and the last GL call are checked, since a restore that reached only
    // one of them would leave the cached state and the driver in disagreement.
    EXPECT_EQ(api.GetBoundTexture(0), 77u);
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), 33u);
    const std::vector<std::string> binds = fake.CallsTo("glBindFramebuffer");
    EXPECT_EQ(binds.back(), "glBindFramebuffer(" + std::to_string(GL_DRAW_FRAMEBUFFER) + ", 33)");
    EXPECT_EQ(fake.CallsTo("glBindTexture").back(), "glBindTexture(" + std::to_string(GL_TEXTURE_2D) + ", 77)");

    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.supportsRenderTextureFormat[0], (1 << 1) | (1 << 2) | (1 << 4)) << "four samples by the fake";
    EXPECT_EQ(caps.supportsRenderTextureFormat[4], (1 << 1) | (1 << 2) | (1 << 4));
    EXPECT_EQ(caps.supportsRenderTextureFormat[10], 0);

    // Now every try fails. Entries that held 22 a moment ago must drop to 0, so the probe
    // overwrites old results instead of adding bits to them.
    fake.framebufferStatus = GL_FRAMEBUFFER_UNSUPPORTED;
    ProbeRenderTextureFormatsGLES(api);
    EXPECT_EQ(caps.supportsRenderTextureFormat[4], 0);
    EXPECT_EQ(caps.supportsRenderTextureFormat[2], 0);
    // The entry one past the last plain format holds the result for sRGB RGBA8.
    EXPECT_EQ(caps.supportsRenderTextureFormat[kRenderTextureFormatCount], 0) << "sRGB RGBA8 fails the test too";
    EXPECT_EQ(caps.supportsRenderTextureFormat[0], 2 | (1 << 2) | (1 << 4)) << "RGBA8 needs no test";
}

TEST_F(CapsGLESTest, SampleBitsFollowTheFormatsMostSamples)
{
    fake.integers[GL_MAX_SAMPLES] = 8;
    // The format's own sample counts win over the general limit: with 8 allowed but only 2 listed,
    // the bits are 2 + 4 = 6. An empty list leaves the single-sample bit alone.
    fake.sampleCounts = {2};
    EXPECT_EQ(Init(kGfxLevelES3).supportsRenderTextureFormat[0], (1 << 1) | (1 << 2));
    fake.sampleCounts = {};
    EXPECT_EQ(Init(kGfxLevelES3).supportsRenderTextureFormat[0], 1 << 1);
    fake.integers[GL_MAX_SAMPLES] = 4;
    EXPECT_EQ(Init(kGfxLevelES2).supportsRenderTextureFormat[0], 1 << 1) << "no multisampling at level 1";
}
} // namespace
