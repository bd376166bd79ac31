#pragma once
// GUIText: one string drawn over a camera's scene by its GUILayer, placed at the Transform's
// position read in viewport coordinates, laid out by the text module's generator cache.
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/Font.h"

namespace Orvex
{
class Material;
}

namespace TextRendering
{
class TextMeshGenerator;
}

namespace TextRenderingPrivate
{
class GUIText : public GUIElement
{
    ORVEX_DECLARE_OBJECT_CLASS(GUIText, GUIElement)

    GUIText(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUIText() override;

    void Reset() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    /// The font and material drawn with: the set ones, the font's default material, or the
    /// built-in font's; false when no complete pair can be had.
    bool GetFontAndMaterial(Font*& font, Orvex::Material*& material);

    const EngineString& GetText() const { return m_Text; }
    void SetText(const EngineString& text) { m_Text = text; }

    EngineString m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset = Vector2f(0, 0);
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    PPtr<Font> m_Font;
    PPtr<Orvex::Material> m_Material;

private:
    TextRendering::TextMeshGenerator* GetGenerator(Font& font);
};
} // namespace TextRenderingPrivate

using TextRenderingPrivate::GUIText;

void RegisterClass_GUIText();

template <class TransferFunction> void GUIText::Transfer(TransferFunction& transfer)
{
    constexpr uint32_t kHidden = 0x800, kFlowStyle = 0x200000;
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kHidden);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", kHidden);
    transfer.Transfer(m_Alignment, "m_Alignment", kHidden);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset", kFlowStyle);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}
