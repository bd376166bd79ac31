/*
 * Checks the global graphics capabilities: their defaults, the values derived from them, and the
 * message shown when a GPU falls short of the required API version. Tests write straight into the
 * object that GetGraphicsCaps returns, then call FinalizeGraphicsCaps or GetGpuRequirementsMessage
 * and look at the outcome. Since that object is shared, the fixture initialises it before and
 * after each test.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
class GraphicsCapsTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeGraphicsCaps(); }
    void TearDown() override
    {
        // The query and the device are global too, so both are dropped along with the changed
        // caps.
        SetGraphicsCapsMemoryQuery(nullptr);
        SetGfxDevice(nullptr);
        InitializeGraphicsCaps();
    }
};

// Lets each case change what the registered query returns without registering it again.
int g_Memory = 0;
int Memory() { return g_Memory; }

// A device whose only point is its renderer.
class RendererDevice : public GfxDeviceNull
{
public:
    explicit RendererDevice(GfxDeviceRenderer renderer) { SetRenderer(renderer); }
};
} // namespace

TEST_F(GraphicsCapsTest, DefaultsBeforeAnyDevice)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.shaderLevel, 20);
    EXPECT_TRUE(caps.clearHonoursViewport);
    EXPECT_TRUE(caps.hasShadows);
    EXPECT_TRUE(caps.isDesktopGL);
    EXPECT_TRUE(caps.supportsTextureFormat[21]);
    EXPECT_FALSE(caps.supportsTextureFormat[22]);
    EXPECT_EQ(caps.gles.featureLevel, 0);
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(caps.SupportsRenderTextureFormat(format), format == 7 || format == 9) << format;
    // The same format passes with one sample, but fails with four samples or with the second
    // argument set.
    EXPECT_TRUE(caps.SupportsRenderTextureSamples(7, false, 1));
    EXPECT_FALSE(caps.SupportsRenderTextureSamples(7, false, 4));
    EXPECT_FALSE(caps.SupportsRenderTextureSamples(7, true, 1));
    EXPECT_TRUE(caps.SupportsDepthFormatSamples(0, 8));
}

TEST_F(GraphicsCapsTest, VideoMemoryIsAQuarterOfThePowerOfTwoAbove)
{
    // An exact power of two is not raised: 1024 / 4 = 256. In between, 1500 goes up to 2048 and
    // gives 512, and 3000 goes up to 4096 and gives 1024.
    EXPECT_EQ(EstimateVideoMemoryMB(1024), 256.0f);
    EXPECT_EQ(EstimateVideoMemoryMB(1500), 512.0f);
    EXPECT_EQ(EstimateVideoMemoryMB(3000), 1024.0f);
}

TEST_F(GraphicsCapsTest, DeferredShadingNeedsMemoryUnlessMemoryIsUnknown)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Meets the other conditions first, so that memory alone decides in the loop.
    caps.shaderLevel = 30;
    caps.hasRenderTextures = caps.hasDepthCubemaps = caps.hasTwoSidedStencil = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = 2;
    SetGraphicsCapsMemoryQuery(Memory);
    struct Case
    {
        int memory;
        bool deferred;
    };
    // The limit lies between 400 and 450. Both would round up to 512 in EstimateVideoMemoryMB, so
    // the queried amount itself is compared. Zero stands for unknown and does not block the
    // feature.
    for (const Case& c : {Case{400, false}, Case{450, true}, Case{0, true}, Case{2048, true}})
    {
        g_Memory = c.memory;
        // Set again in each round to show that finalizing turns it off, whichever way deferred
        // shading goes.
        caps.hasDeferredLighting = true;
        FinalizeGraphicsCaps();
        EXPECT_EQ(caps.hasDeferredShading, c.deferred) << c.memory;
        EXPECT_FALSE(caps.hasDeferredLighting);
    }
    // The query still returns 2048 here, so only the lack of the depth format can turn the feature
    // off.
    caps.supportsRenderTextureFormat[kRTFormatDepth] = 0;
    FinalizeGraphicsCaps();
    EXPECT_FALSE(caps.hasDeferredShading);
}

TEST_F(GraphicsCapsTest, RequirementMessages)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int level, major, minor;
        const char* message;
    };
    // On ES 3.x the level picks the required version: 3.0 passes at level 2 but not at 3, which
    // needs 3.1. A major version of 0 gives a message without a version number. OpenGL core needs
    // 3.2.
    const Case cases[] = {
        {kGfxRendererNull, 1, 1, 0, ""},
        {kGfxRendererMetal, 2, 0, 0, ""},
        {kGfxRendererOpenGLES20, 1, 2, 0, ""},
        {kGfxRendererOpenGLES20, 1, 1, 1,
         "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES3x, 2, 3, 0, ""},
        {kGfxRendererOpenGLES3x, 2, 2, 0,
         "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES3x, 2, 0, 0, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 3, 3, 0,
         "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 4, 3, 1, ""},
        {kGfxRendererOpenGLES3x, 5, 1, 0, ""},
        {kGfxRendererOpenGLCore, 0, 3, 1,
         "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCore, 0, 3, 2, ""},
    };
    for (const Case& c : cases)
    {
        RendererDevice device(c.renderer);
        SetGfxDevice(&device);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "TestGPU";
        caps.gles.featureLevel = c.level;
        caps.gles.majorVersion = c.major;
        caps.gles.minorVersion = c.minor;
        EXPECT_EQ(GetGpuRequirementsMessage(), c.message) << c.renderer << " " << c.level;
        // The device lives for one iteration, so it is unregistered before its destructor runs.
        SetGfxDevice(nullptr);
    }
    EXPECT_EQ(GetGpuRequirementsMessage(), ""); // no device: nothing to require
}
