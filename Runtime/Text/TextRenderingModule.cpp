/*
 * Connects the engine's text interface to the process-wide generator cache and ties that cache's
 * life to the module's. Registered start-up creates the module and the cache, then hooks
 * collection into the player loop and flushing into scene loads; clean-up undoes this. The
 * module's calls forward to the cache or to a generator the caller got from it, so they need
 * start-up to have run. Only the width count does work of its own, on the font.
 */
#include "Runtime/Text/TextRenderingModule.h"

#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace TextRendering
{
namespace
{
TextRenderingModule* g_Module = nullptr;

void CollectTextGenerators()
{
    GetTextMeshGeneratorCache().GarbageCollect();
}

void FlushTextGenerators()
{
    GetTextMeshGeneratorCache().Flush();
}
} // namespace

TextMeshGenerator* TextRenderingModule::GetGenerator(const char16_t* text, int32_t length, Font* font,
                                                     const TextGenerationSettings& settings)
{
    return GetTextMeshGeneratorCache().GetGenerator(reinterpret_cast<const uint16_t*>(text), length, font, settings);
}

Vector2f TextRenderingModule::GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index)
{
    return generator.GetCursorPosition(rect, index);
}

int32_t TextRenderingModule::GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point)
{
    return generator.GetCursorIndex(rect, point);
}

void TextRenderingModule::Cleanup()
{
    GetTextMeshGeneratorCache().Flush();
}

// Counts the leading characters that fit. One that reaches the width exactly still fits: with
// advances of 5 and a width of 12 the sums are 5, 10 and 15, so the answer is 2.
int32_t TextRenderingModule::CountCharactersInWidth(Font& font, const char16_t* text, int32_t length,
                                                    int32_t size, int32_t style, float width)
{
    const uint16_t* chars = reinterpret_cast<const uint16_t*>(text);
    font.EnsureCharacters(chars, length, size, style, std::vector<TextFormatChange>(), 1.0f);
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i)
    {
        const float advance = font.GetGlyphAdvance(chars[i], size, style);
        // A zero advance ends the count with -1, which callers must tell apart from a real count
        // of 0.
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
    CreateTextMeshGeneratorCache();
    GetPlayerLoopHooks().fontCacheUpdate = &CollectTextGenerators;
    if (!GetRuntimeHooks().sceneLoadIntegrated.IsRegistered(&FlushTextGenerators))
        GetRuntimeHooks().sceneLoadIntegrated.Register(&FlushTextGenerators);
}

void DestroyTextRenderingModule()
{
    ORVEX_DELETE(g_Module, kMemFont);
    g_Module = nullptr;
    SetITextRendering(nullptr);
    // Clears the slot only while it still holds this callback, so another one installed since
    // stays.
    if (GetPlayerLoopHooks().fontCacheUpdate == &CollectTextGenerators)
        GetPlayerLoopHooks().fontCacheUpdate = nullptr;
    // Both hooks come out before the cache goes, because their callbacks use it.
    GetRuntimeHooks().sceneLoadIntegrated.Unregister(&FlushTextGenerators);
    DestroyTextMeshGeneratorCache();
}
} // namespace TextRendering

void RegisterModule_TextRendering()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&TextRendering::CreateTextRenderingModule);
    callbacks.moduleCleanup.Register(&TextRendering::DestroyTextRenderingModule);
}
