#include "Runtime/Text/TextRenderingModule.h"

#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace
{
TextRenderingModule* g_Module = nullptr;
}

// The layout and its generator cache are not part of this build: text meshes are never
// generated, so there is nothing cached to hand out, measure or flush.
TextMeshGenerator* TextRenderingModule::GetGenerator(const char16_t*, int32_t, Font*,
                                                     const TextGenerationSettings&)
{
    return nullptr;
}

Vector2f TextRenderingModule::GetCursorPosition(TextMeshGenerator&, const Rectf&, int32_t)
{
    return Vector2f(0.0f, 0.0f);
}

int32_t TextRenderingModule::GetCursorIndex(TextMeshGenerator&, const Rectf&, const Vector2f&)
{
    return 0;
}

void TextRenderingModule::Cleanup() {}

int32_t TextRenderingModule::CountCharactersInWidth(Font& font, const char16_t* text, int32_t length,
                                                    int32_t size, int32_t style, float width)
{
    const uint16_t* chars = reinterpret_cast<const uint16_t*>(text);
    font.EnsureCharacters(chars, length, size, style, std::vector<TextFormatChange>(), 1.0f);
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i)
    {
        const float advance = font.GetGlyphAdvance(chars[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return length;
}

void CreateTextRenderingModule()
{
    g_Module = ORVEX_NEW(TextRenderingModule, kMemFont)();
    SetITextRendering(g_Module);
}

void DestroyTextRenderingModule()
{
    ORVEX_DELETE(g_Module, kMemFont);
    g_Module = nullptr;
    SetITextRendering(nullptr);
}
} // namespace TextRendering

void RegisterModule_TextRendering()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&TextRendering::CreateTextRenderingModule);
    callbacks.moduleCleanup.Register(&TextRendering::DestroyTextRenderingModule);
}
