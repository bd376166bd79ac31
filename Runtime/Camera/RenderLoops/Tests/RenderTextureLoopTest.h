#pragma once
// The render-loop fixture with real render textures on the recording device: the class
// registered, the capabilities that allow them, the pool, and a render manager whose current
// camera sizes the pool's camera-relative textures.
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderableTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"

namespace renderlooptest
{
class RenderTextureLoopTest : public RenderLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        RenderLoopTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(RenderTexture)))
        {
            RegisterClass_RenderTexture();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        m_Caps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = true;
        caps.npotRenderTextureSupport = 2;
        caps.maxRenderTextureSize = 4096;
        for (uint16_t& mask : caps.supportsRenderTextureFormat)
            mask = 2;
        InitializeClass_Texture();
        InitializeClass_RenderTexture();
        CreateRenderManagerForTest();
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        GetRenderTexturePool().Cleanup();
        DestroyRenderManagerForTest();
        RenderLoopTest::TearDown();
        CleanupClass_RenderTexture();
        CleanupClass_Texture();
        GetGraphicsCaps() = m_Caps;
    }

    /// A created square render texture of the name.
    RenderTexture& MakeTarget(const char* name, int size = 16)
    {
        auto& texture = Track(*static_cast<RenderTexture*>(
            Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault)));
        texture.SetName(name);
        texture.SetWidth(size);
        texture.SetHeight(size);
        EXPECT_TRUE(texture.Create());
        return texture;
    }

    GraphicsCaps m_Caps;
};
} // namespace renderlooptest
