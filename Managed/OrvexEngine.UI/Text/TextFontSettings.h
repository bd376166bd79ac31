#pragma once
// OrvexEngine.UI.TextFontSettings: what a UI text knows of its font and layout, copied into
// the text generation settings of each layout run. Setters only store; sizes read from data
// are clamped after loading.
#include <cstdint>

#include "Managed/OrvexEngine/Font.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
struct TextFontSettings : QuarnObject
{
    Font* m_Font;
    int32_t m_FontSize;
    int32_t m_FontStyle; ///< the engine's FontStyle bits
    bool m_BestFit;
    int32_t m_MinSize;
    int32_t m_MaxSize;
    int32_t m_Alignment; ///< the engine's TextAnchor
    bool m_AlignByGeometry;
    bool m_RichText;
    int32_t m_HorizontalOverflow; ///< 1: no width limit; anything else wraps
    int32_t m_VerticalOverflow;   ///< 1: no height limit; anything else truncates
    float m_LineSpacing;
};

/// A new record of the defaults: size 14, best fit 10 to 40, rich text, line spacing 1.
TextFontSettings* TextFontSettings_get_defaultSettings();
/// The after-load clamps: size to 0 … 300, then the best-fit limits around it.
void TextFontSettings_OnAfterDeserialize(TextFontSettings* self);

void DeclareTextFontSettings(QuarnImage* image);
} // namespace OrvexEngine::UI
