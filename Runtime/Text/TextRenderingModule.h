#pragma once
// The text module: the one implementation of TextRendering::ITextRendering. It has no state;
// the generator cache it forwards to is process-wide.
#include "Runtime/Player/ModuleInterfaces.h"

namespace TextRendering
{
class TextRenderingModule : public ITextRendering
{
public:
    TextMeshGenerator* GetGenerator(const char16_t* text, int32_t length, Font* font,
                                    const TextGenerationSettings& settings) override;
    Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) override;
    int32_t GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) override;
    void Cleanup() override;
    int32_t CountCharactersInWidth(Font& font, const char16_t* text, int32_t length, int32_t size,
                                   int32_t style, float width) override;
};

void CreateTextRenderingModule();
void DestroyTextRenderingModule();
} // namespace TextRendering

/// Adds the module's start-up and clean-up to the global callbacks.
void RegisterModule_TextRendering();
