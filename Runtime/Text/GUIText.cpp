/*
 * Draws one string over a camera's view, or reports the rectangle it covers on the screen. Both
 * entry points resolve a font and material, ask the text module for a generator with the current
 * settings, and combine its placement offset with the object's position, read as a fraction of the
 * view. Pixel-correct text is placed on whole pixels; other text is scaled by the transform and
 * the font's pixel scale. The built-in fallback font is remembered in state shared by all texts.
 */
#include "Runtime/Text/GUIText.h"

#include <cmath>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/TextMeshGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(GUIText, GUIElement)
ORVEX_IMPLEMENT_SERIALIZE_WITH(GUIText)

namespace TextRenderingPrivate
{
namespace
{
// Position, colour and the first texture coordinate.
constexpr uint32_t kTextChannels = 13;

// The built-in font by instance ID, looked up once: a clean-up that unloads it is noticed.
int32_t s_BuiltinFontID = 0;
bool s_BuiltinFontLookedUp = false;

Font* GetBuiltinFont()
{
    if (!s_BuiltinFontLookedUp)
    {
        // Set before the lookup so that a failure is remembered too. Later calls then go straight
        // to the stored ID and do not log the same message for each text on each frame.
        s_BuiltinFontLookedUp = true;
        Object* font = GetBuiltinResourceManager().GetResource(ClassID(Font), "Arial.ttf");
        s_BuiltinFontID = font ? font->GetInstanceID() : 0;
        if (!font)
        {
            LogString("Couldn't load default font!");
            return nullptr;
        }
        // A built-in font without a material counts as not found, because GetFontAndMaterial takes
        // the last-resort material from it. Clearing the ID keeps later calls from returning that
        // font.
        if (!static_cast<Orvex::Material*>(static_cast<Font*>(font)->m_DefaultMaterial))
        {
            LogString("Couldn't load default font material!");
            s_BuiltinFontID = 0;
            return nullptr;
        }
    }
    return static_cast<Font*>(PPtr<Font>::FromInstanceID(s_BuiltinFontID));
}

float Round(float value)
{
    // Halves go upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2. std::round would give
    // -3 for the latter, so positions crossing zero would step unevenly.
    return std::floor(value + 0.5f);
}

// A text without a game object or transform sits at the origin; WorldScale falls back to a scale
// of one in the same case.
Vector3f WorldPosition(const GUIText& text)
{
    const Transform* transform = text.GetGameObjectPtr() ? text.GetGameObject().GetTransformPtr() : nullptr;
    return transform ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Vector3f WorldScale(const GUIText& text)
{
    const Transform* transform = text.GetGameObjectPtr() ? text.GetGameObject().GetTransformPtr() : nullptr;
    return transform ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
}

/// The scales of a text that is not pixel correct: a font pixel is 0.05 of a viewport unit
/// at pixel scale 1.
Vector2f ViewportScale(const GUIText& text, const Font& font)
{
    const Vector3f s = WorldScale(text);
    // At world scale 1 and pixel scale 1 this is (0.05, -0.05): the y factor is negative because
    // layout y runs downward and viewport y upward. A negative m_PixelScale turns both signs
    // round, so callers cannot rely on the sign.
    return Vector2f(s.x * font.m_PixelScale * 0.05f, s.y * font.m_PixelScale * -0.05f);
}
} // namespace

GUIText::GUIText(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

GUIText::~GUIText() = default;

// Restores the placement and spacing fields. The text, font, material, size, style, colour and
// rich text flag keep their values.
void GUIText::Reset()
{
    Super::Reset();
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0, 0);
}

bool GUIText::GetFontAndMaterial(Font*& font, Orvex::Material*& material)
{
    font = m_Font;
    material = m_Material;
    // The font's own material is preferred. If it has none, the chosen font is kept and just the
    // material comes from the built-in font; likewise a set material is kept when the font is
    // missing. On false the two outputs may be partly filled, so callers must not use them.
    if (font && !material)
        material = font->m_DefaultMaterial;
    if (!font || !material)
    {
        Font* builtin = GetBuiltinFont();
        if (!builtin)
            return false;
        if (!font)
            font = builtin;
        if (!material)
            material = builtin->m_DefaultMaterial;
    }
    return font && material;
}

TextRendering::TextMeshGenerator* GUIText::GetGenerator(Font& font)
{
    TextRendering::ITextRendering* module = GetITextRendering();
    if (!module)
        return nullptr;
    // The converted text lives until this function returns, so its pointer is good for the
    // duration of the GetGenerator call below.
    const UTF16String text(m_Text.c_str());
    TextRendering::TextGenerationSettings s;
    s.anchor = m_Anchor;
    s.alignment = m_Alignment;
    s.richText = m_RichText;
    s.pixelCorrect = m_PixelCorrect;
    s.color = m_Color;
    s.wrapWidth = 0.0f;
    s.tabSize = m_TabSize;
    s.lineSpacing = m_LineSpacing;
    s.pixelsPerUnit = 1.0f;
    s.fontSize = m_FontSize;
    s.fontStyle = m_FontStyle;
    return module->GetGenerator(reinterpret_cast<const char16_t*>(text.GetText()), int32_t(text.GetLength()), &font,
                                s);
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Orvex::Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material))
        return;
    TextRendering::TextMeshGenerator* generator = GetGenerator(*font);
    Mesh* mesh = generator ? generator->GetMesh() : nullptr;
    if (!mesh || mesh->GetVertexCount() == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    const DeviceMatrixState savedMatrices(device);

    const float w = generator->GetRect().width, h = generator->GetRect().height;
    // GetScreenRect passes the same rectangle, with its negative width and doubled height. Change
    // both together, or the reported bounds drift away from the drawn text.
    Vector2f o = generator->GetPlacementOffset(Rectf(0, 0, -w, 2 * h));
    // Centred text moves right by half its width and right-aligned text by all of it. In
    // pixel-correct mode the half is rounded to stay on whole pixels: a width of 101 moves by 51.
    if (m_Alignment == 1)
        o.x += m_PixelCorrect ? Round(w * 0.5f) : w * 0.5f;
    else if (m_Alignment == 2)
        o.x += w;

    const Vector3f p = WorldPosition(*this);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), device, true, false);
        // Position and pixel offset are summed before rounding, so the anchor lands on a whole
        // pixel: 0.5 of an 801 pixel view with no offset gives 401. m_PixelOffset has no effect in
        // the other mode.
        view.SetTranslation(Vector3f(Round(p.x * cameraRect.width + m_PixelOffset.x),
                                     Round(p.y * cameraRect.height + m_PixelOffset.y), 0));
        view.ApplyScale(Vector3f(1, -1, 1));
        view.PostTranslate(Vector3f(o.x, -o.y, 0));
    }
    else
    {
        Matrix4x4f projection;
        // This projection spans 0 to 1 on both axes, so the transform's position can be used
        // directly and the layout offset has to be scaled into the same units.
        projection.SetOrtho(0, 1, 0, 1, -1, 100);
        device.SetProjectionMatrix(projection);
        const Vector2f s = ViewportScale(*this, *font);
        view.SetTranslation(Vector3f(p.x + o.x * s.x, p.y - o.y * s.y, 0));
        view.ApplyScale(Vector3f(s.x, s.y, 1));
    }
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f());

    ShaderPassContext& context = GetSharedPassContext();
    const int passes = material->GetPassCount();
    // A pass that yields no bindings is skipped, and the remaining ones are still drawn.
    for (int pass = 0; pass < passes; ++pass)
        if (const ShaderChannelBindings* bindings = material->SetPass(pass, context))
            DrawMeshWithBindingsImmediate(*bindings, *mesh, kTextChannels);
}

// Measures against the whole screen, not the rectangle passed in. Without a screen manager both
// dimensions count as 0.
Rectf GUIText::GetScreenRect(const Rectf&)
{
    Font* font = nullptr;
    Orvex::Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material))
        return Rectf(0, 0, 0, 0);
    TextRendering::TextMeshGenerator* generator = GetGenerator(*font);
    if (!generator)
        return Rectf(0, 0, 0, 0);
    const float w = generator->GetRect().width, h = generator->GetRect().height;
    const Vector2f o = generator->GetPlacementOffset(Rectf(0, 0, -w, 2 * h));
    const Vector3f p = WorldPosition(*this);
    const ScreenManager* screen = GetScreenManagerPtr();
    const float W = screen ? float(screen->GetWidth()) : 0.0f, H = screen ? float(screen->GetHeight()) : 0.0f;
    if (m_PixelCorrect)
    {
        const float x = o.x + Round(W * p.x + m_PixelOffset.x), y = o.y + Round(H * p.y + m_PixelOffset.y);
        // y is the top edge of the text in upward coordinates, and the rectangle starts at its
        // lower edge: a top of 300 and a height of 20 start it at 280.
        return Rectf(x, y - h, w, h);
    }
    const Vector2f s = ViewportScale(*this, *font);
    const float x = (o.x * s.x + p.x) * W, y = (p.y - o.y * s.y) * H;
    // f carries the sign of s.y. With a height of 10, s.y of -0.05 and a 600 pixel screen it is
    // -300; a top edge at 400 then gives a rectangle from 100 with height 300, so the returned
    // height is not negative.
    const float f = h * s.y * H, width = w * s.x * W;
    return f < 0 ? Rectf(x, y + f, width, -f) : Rectf(x, y, width, f);
}
} // namespace TextRenderingPrivate
