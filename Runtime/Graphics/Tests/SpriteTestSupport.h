#pragma once
// Sprites over readable RGBA32 textures whose alpha a test draws in code.
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

class SpriteTest : public TextureTest
{
protected:
    static void SetUpTestSuite()
    {
        TextureTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(Sprite)))
        {
            RegisterClass_Sprite();
            Object::BuildDerivationTable();
        }
    }

    /// A readable RGBA32 texture, white with the alpha alpha(x, y) (row 0 at the bottom).
    Texture2D& MakeAlphaTexture(int width, int height, const std::function<uint8_t(int, int)>& alpha)
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1));
        uint8_t* bytes = texture.GetSharedTextureData()->GetData().data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = bytes + (size_t(y) * width + x) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = alpha(x, y);
            }
        return texture;
    }

    /// A disc of radius outer around (cx, cy) with a transparent disc of radius inner inside.
    static std::function<uint8_t(int, int)> Ring(float cx, float cy, float outer, float inner)
    {
        return [=](int x, int y) -> uint8_t
        {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float d2 = dx * dx + dy * dy;
            return d2 <= outer * outer && d2 > inner * inner ? 255 : 0;
        };
    }
};
