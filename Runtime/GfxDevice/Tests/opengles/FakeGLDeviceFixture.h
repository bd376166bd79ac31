#pragma once
// An API layer initialised on FakeGL (ES 3 unless a test asks otherwise) with caching on, for the tests of the parts that
// sit on the layer (buffers, vertex input, textures). The caps can be changed after SetUp.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"

class FakeGLDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeGraphicsCaps();
        api.SetProcSource(fake.Source());
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
        Script();
        {
            ConsoleCapture quiet;
            int level = Level();
            api.Init(level);
        }
        api.SetCaching(true);
        fake.ClearCalls();
    }
    void TearDown() override
    {
        DataBufferPoolGLES::Destroy();
        PublishDeviceStateGLES(nullptr);
        InitializeGraphicsCaps();
    }
    virtual int Level() const { return kGfxLevelES3; }
    /// Scripts the fake before the layer probes it.
    virtual void Script() {}
    CapsGLES& Caps() { return GetGraphicsCaps().gles; }
    static void AdvanceTo(uint32_t frame)
    {
        while (DataBufferPoolGLES::Get().GetFrame() < frame)
            DataBufferPoolGLES::Get().AdvanceFrame();
    }

    FakeGL fake;
    ApiLayerGLES api;
};

/// A one-sample 2D surface record of a texture, as render textures make them.
inline GLESRenderSurface TestSurfaceGLES(int id, bool color, int width, int height)
{
    GLESRenderSurface s = {};
    s.textureID = TextureID(id);
    s.width = width;
    s.height = height;
    s.depth = 1;
    s.samples = 1;
    s.dim = kTexDim2D;
    s.colorSurface = color ? 1 : 0;
    return s;
}
