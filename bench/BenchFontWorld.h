#pragma once
// The classes, caps and null device the font and text benchmarks run on.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Text/Font.h"

/// registerMore adds a benchmark's own classes before the derivation table is built.
inline void StartFontBenchWorld(GfxDeviceNull& device, void (*registerMore)() = nullptr)
{
    RegisterClass_Texture2D();
    RegisterClass_Font();
    if (registerMore)
        registerMore();
    Object::BuildDerivationTable();
    InitializeClass_Texture();
    TextRendering::Font::InitializeClass();
    GetGraphicsCaps().maxTextureSize = 4096;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
}

/// A static font of own size 10 and line height 10 over the printable characters: letters
/// advance 10, the space 5, so laying text out costs no rasterising.
inline TextRendering::Font* MakeFixedBenchFont()
{
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
    font->m_FontSize = 10;
    font->m_LineSpacing = 10.0f;
    for (uint32_t c = 32; c < 128; ++c)
    {
        TextRendering::GlyphRecord glyph;
        glyph.index = c;
        glyph.advance = c == 32 ? 5.0f : 10.0f;
        glyph.vert = Rectf(1, 0, 8, -10);
        glyph.uv = Rectf(0, 0, 0.125f, 0.25f);
        font->m_CharacterRects.push_back(glyph);
    }
    font->AwakeAfterLoad(3);
    return font;
}
