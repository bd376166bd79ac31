/*
 * Measures and draws GUI controls from their style: background, image, text, cursor and selection.
 * DrawControl derives hover, active and keyboard focus from the current event and the display
 * state; DrawWithStates rounds the rectangle, drops controls above or below the visible area,
 * picks a style state and draws the background, then the content. Measuring, cursor lookup and
 * drawing get their text meshes from the text module through the same helper, apart from
 * CalcMinMaxWidth. They share the objects last resolved, one kept settings record and the current
 * clip rectangle, which has to be put back after it is narrowed.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Math/ColorConversion.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
// Position, colour and the first texture coordinate.
constexpr uint32_t kTextChannels = 13;
// The factors give the share of the free space that goes before the content, row by row from the
// upper left. Alignment 5, for example, has 1 and 0.5: right edge, middle height.
constexpr float kAlignX[9] = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1};
constexpr float kAlignY[9] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1};

int32_t s_DefaultFontID = 0;
int32_t s_BuiltinFontID = 0;
bool s_BuiltinFontLookedUp = false;

// An object of another class counts as missing, which is what makes the cast valid.
template <class T>
T* Resolve(int32_t instanceID)
{
    Object* object = InstanceIDToObjectOrLoad(instanceID);
    return object && object->IsDerivedFrom<T>() ? static_cast<T*>(object) : nullptr;
}

/// The object last found for one use. Controls draw the same few backgrounds and fonts over
/// and over, and an object found stays alive and of its class until the table removes one.
template <class T> struct ResolvedObject
{
    int32_t id = 0;
    // The table's removal count when the object was found. A later removal of whatever object
    // makes this entry stale.
    uint32_t removals = 0;
    T* object = nullptr;
};

template <class T>
[[gnu::noinline]] T* ResolveAndRemember(ResolvedObject<T>& last, int32_t instanceID, uint32_t removals)
{
    T* object = Resolve<T>(instanceID);
    // A miss is not remembered: the object may be made or loaded before the next look.
    if (object)
        last = ResolvedObject<T>{instanceID, removals, object};
    return object;
}

// Inline: the look that finds the remembered object runs once or twice a control.
template <class T>
[[gnu::always_inline]] inline T* ResolveRemembered(ResolvedObject<T>& last, int32_t instanceID)
{
    // ID 0 stands for no object and is answered without a table lookup.
    if (instanceID == 0)
        return nullptr;
    const uint32_t removals = GetObjectTableRemovalCount();
    // The ID alone is not enough: the object may have been destroyed since it was remembered, and
    // then the count has moved on.
    if (instanceID == last.id && removals == last.removals)
        return last.object;
    return ResolveAndRemember(last, instanceID, removals);
}

// These four fields are the same for all style text; GetTextMeshWithFont stores the ones that
// vary. CalcMinMaxWidth sets the same four in its own record, so a change here has to be made
// there too.
TextRendering::TextGenerationSettings MakeStyleTextSettings()
{
    TextRendering::TextGenerationSettings s;
    s.alignment = 3;
    s.pixelCorrect = true;
    s.tabSize = 16;
    s.lineSpacing = 1;
    return s;
}
/// The settings of the style text last looked up. The cache copies the settings it is given
/// with wide loads, and a load over fields stored just before waits for those stores: kept,
/// a field is stored only when it changes.
TextRendering::TextGenerationSettings s_StyleTextSettings = MakeStyleTextSettings();

/// Stores value into kept when their bits differ (so -0 replaces 0 and a NaN is stored).
template <class T> void Keep(T& kept, const T& value)
{
    if (std::memcmp(&kept, &value, sizeof(T)) != 0)
        kept = value;
}

// One entry per use, so that a control's background, image and font do not push each other out.
ResolvedObject<Texture> s_LastBackground;
ResolvedObject<Texture> s_LastImage;
ResolvedObject<Font> s_LastFont;

Texture* ResolveTexture(int32_t instanceID)
{
    return Resolve<Texture>(instanceID);
}

Texture* ResolveBackground(int32_t instanceID)
{
    return ResolveRemembered(s_LastBackground, instanceID);
}

// A background ID that leads to no texture counts as no background, and ChooseState then passes
// over that state.
bool HasBackground(const GUIStyleState& s)
{
    return ResolveBackground(s.background) != nullptr;
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

/// c with its alpha halved when half is set: a disabled GUI's tint.
ColorRGBAf HalveAlphaIf(const ColorRGBAf& c, bool half)
{
#if defined(__SSE2__)
    // Built in a register: halving the alpha in place stored one float into the colour, and
    // the next four-float load of it waited for that store.
    const __m128 v = _mm_loadu_ps(&c.r);
    const __m128 alpha = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    // The mask is all ones in the fourth lane only, so the result takes its alpha from the halved
    // copy and r, g and b from the original.
    const __m128 halved = _mm_or_ps(_mm_andnot_ps(alpha, v), _mm_and_ps(alpha, _mm_mul_ps(v, _mm_set1_ps(0.5f))));
    ColorRGBAf out;
    _mm_storeu_ps(&out.r, half ? halved : v);
    return out;
#else
    return ColorRGBAf(c.r, c.g, c.b, half ? c.a * 0.5f : c.a);
#endif
}

float RoundHalfUp(float v)
{
    // Inline: a control rounds its rectangle and content placement half a dozen times. This is
    // FloorExact(v + 0.5f) without its sign copy, which only keeps a -0 and a sum is never -0.
    const float value = v + 0.5f;
    // From 2^23 on a float has no fraction left, so the sum is already whole. The negated test
    // also catches NaN, whose conversion to an integer would be undefined.
    if (!(value > -8388608.0f && value < 8388608.0f))
        return value;
    const float truncated = float(int32_t(value));
    // The cast goes toward zero, so a negative value can come out too high: -1.7 gives the sum
    // -1.2, truncated to -1, which is above it and becomes -2. A half goes up: -2.5 gives -2.
    return truncated > value ? truncated - 1.0f : truncated;
}

#if defined(__SSE2__)
/// RoundHalfUp lane by lane: out of range (or NaN) the sum itself, else the truncation less
/// one where it came out above.
__m128 RoundHalfUp4(__m128 v)
{
    const __m128 value = _mm_add_ps(v, _mm_set1_ps(0.5f));
    const __m128 inRange =
        _mm_and_ps(_mm_cmpgt_ps(value, _mm_set1_ps(-8388608.0f)), _mm_cmplt_ps(value, _mm_set1_ps(8388608.0f)));
    // Lanes out of range convert to a meaningless integer here; the mask in the return statement
    // replaces them with the sum.
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(value));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, value), _mm_set1_ps(1.0f)));
    return _mm_or_ps(_mm_and_ps(inRange, floored), _mm_andnot_ps(inRange, value));
}

Rectf ToRect(__m128 v)
{
    Rectf r;
    _mm_storeu_ps(&r.x, v);
    return r;
}
#endif

/// The rect with each side moved out by the offset (a background's overflow), or in when
/// inward (a content's padding: GUIStyle::ContentRect).
Rectf Outset(const Rectf& rect, const RectOffset& o, bool inward)
{
#if defined(__SSE2__)
    // Two sides at a time; moving in adds the negated sides, the same as subtracting them.
    static_assert(sizeof(RectOffset) == 4 * sizeof(int32_t));
    __m128 sides = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&o.left)));
    // The xor with -0 flips each lane's sign bit.
    if (inward)
        sides = _mm_xor_ps(sides, _mm_set1_ps(-0.0f));
    // This relies on the fields lying in the order left, right, top, bottom. The assertion above
    // checks only their total size, so reordering RectOffset would break the result without an
    // error.
    const __m128 leftTop = _mm_shuffle_ps(sides, sides, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 rightBottom = _mm_shuffle_ps(sides, sides, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 v = _mm_loadu_ps(&rect.x);
    const __m128 origin = _mm_sub_ps(v, leftTop);
    // leftTop and rightBottom hold their pair in both halves, so the upper lanes here are the new
    // width and height, and the lower lanes of origin are the new corner. A rect (10, 10, 100, 20)
    // moved in by 4 on each side becomes (14, 14, 92, 12).
    const __m128 size = _mm_add_ps(_mm_add_ps(v, leftTop), rightBottom);
    return ToRect(_mm_shuffle_ps(origin, size, _MM_SHUFFLE(3, 2, 1, 0)));
#else
    if (inward)
        return Rectf(rect.x + o.left, rect.y + o.top, rect.width - o.left - o.right,
                     rect.height - o.top - o.bottom);
    return Rectf(rect.x - o.left, rect.y - o.top, rect.width + o.left + o.right, rect.height + o.top + o.bottom);
#endif
}

/// RoundHalfUp of x and y.
Vector2f RoundHalfUp2(float x, float y)
{
#if defined(__SSE2__)
    const __m128 rounded = RoundHalfUp4(_mm_setr_ps(x, y, 0, 0));
    return Vector2f(_mm_cvtss_f32(rounded), _mm_cvtss_f32(_mm_shuffle_ps(rounded, rounded, _MM_SHUFFLE(1, 1, 1, 1))));
#else
    return Vector2f(RoundHalfUp(x), RoundHalfUp(y));
#endif
}

/// A control's rectangle with its four edges rounded by RoundHalfUp: x and y, the right and
/// bottom edges less them.
Rectf RoundedControlRect(const Rectf& rect, float w, float h)
{
#if defined(__SSE2__)
    // The four edges at once.
    const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&rect.x)));
    // Edges are rounded, not sizes, so two controls that share an edge still meet after rounding.
    // With x 0.4 and width 10.3 the edges become 0 and 11 and the width 11, where rounding the
    // width itself would give 10. The low lanes hold x and y, the high ones right and bottom.
    const __m128 rounded = RoundHalfUp4(_mm_movelh_ps(xy, _mm_add_ps(xy, _mm_setr_ps(w, h, 0, 0))));
    const __m128 size = _mm_sub_ps(_mm_movehl_ps(rounded, rounded), rounded);
    return ToRect(_mm_movelh_ps(rounded, size));
#else
    Rectf r;
    r.x = RoundHalfUp(rect.x);
    r.y = RoundHalfUp(rect.y);
    r.width = RoundHalfUp(rect.x + w) - r.x;
    r.height = RoundHalfUp(rect.y + h) - r.y;
    return r;
#endif
}

// An alignment outside 0 to 8 counts as left here and as top in AlignY.
float AlignX(int alignment)
{
    return alignment >= 0 && alignment < 9 ? kAlignX[alignment] : 0.0f;
}
float AlignY(int alignment)
{
    return alignment >= 0 && alignment < 9 ? kAlignY[alignment] : 0.0f;
}

// Left and top edges inside, right and bottom outside.
bool InRect(const Rectf& r, const Vector2f& p)
{
    // A point on the edge between two touching controls thus belongs to just one of them.
    return p.x >= r.x && p.x < r.GetXMax() && p.y >= r.y && p.y < r.GetYMax();
}

// A null generator measures as 0 by 0, so callers can pass on a missing mesh unchecked.
Vector2f TextSize(TextRendering::TextMeshGenerator* generator)
{
    return generator ? Vector2f(generator->GetRect().width, generator->GetRect().height) : Vector2f(0, 0);
}

Vector2f ImageSize(const GUIContent& content)
{
    Texture* image = ResolveTexture(content.image);
    return image ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0, 0);
}

/// The normal text colour under the state's tints: measuring shares the drawn mesh when the
/// drawing colour is the same.
ColorRGBA32 MeasuringColor(const GUIStyle& style, const DisplayGUIState& state)
{
    ColorRGBAf c = Multiply(Multiply(style.states[kGUIStyleNormal].textColor, state.color), state.contentColor);
    if (!state.enabled)
        c.a *= 0.5f;
    return ToColorRGBA32(c);
}

/// GetTextMesh over the content rect with the style's font already resolved (null: the built-in).
[[gnu::always_inline]] inline TextRendering::TextMeshGenerator*
GetTextMeshWithFont(const GUIStyle& style, const Rectf& contentRect, const GUIContent& content,
                    const ColorRGBA32& color, Font* font);
/// DrawText with the style's font already resolved (null: resolved here) and its material.
void DrawTextWithMaterial(Orvex::Material& material, const GUIStyle& style, const Rectf& textRect,
                          TextRendering::TextMeshGenerator& generator, const ColorRGBAf& color, Font* font);

/// DrawText with the style's font already resolved (null: resolved here).
void DrawTextWithFont(const GUIStyle& style, const Rectf& textRect, TextRendering::TextMeshGenerator& generator,
                      const ColorRGBAf& color, Font* font)
{
    if (Orvex::Material* material = GetGUIClipTextMaterial())
        DrawTextWithMaterial(*material, style, textRect, generator, color, font);
}

// Cursor, selection and underline are all drawn as the white texture stretched over a rectangle
// and tinted.
void DrawBar(const Rectf& rect, const ColorRGBAf& color)
{
    DrawGUITextureSimple(rect, GetWhiteTexture(), ToColorRGBA32(color), GetGUIClipMaterial());
}
} // namespace

void SetGUIDefaultFont(int32_t instanceID)
{
    // Only the ID is kept. GetFallbackFont resolves it at each use and goes on to the built-in
    // font when it leads to none.
    s_DefaultFontID = instanceID;
}

namespace
{
/// GetStyleFont past the style's own font.
[[gnu::noinline]] Font* GetFallbackFont()
{
    if (Font* font = Resolve<Font>(s_DefaultFontID))
        return font;
    // The resource is asked for on the first call, and again once the kept ID no longer leads to
    // an object.
    if (!s_BuiltinFontLookedUp || !Object::IDToPointer(s_BuiltinFontID))
    {
        s_BuiltinFontLookedUp = true;
        Object* font = GetBuiltinResourceManager().GetResource(ClassID(Font), "Arial.ttf");
        s_BuiltinFontID = font ? font->GetInstanceID() : 0;
    }
    Font* font = Resolve<Font>(s_BuiltinFontID);
    // Callers have to take null: GetLineHeight then answers 0, and the text drawing leaves the
    // material's texture as it was.
    if (!font)
        LogString("Couldn't load default font or font material!");
    return font;
}

[[gnu::always_inline]] inline Font* StyleFont(const GUIStyle& style)
{
    if (Font* font = ResolveRemembered(s_LastFont, style.font))
        return font;
    return GetFallbackFont();
}
} // namespace

Font* GetStyleFont(const GUIStyle& style)
{
    return StyleFont(style);
}

// Picks the style state to show. Later tests overrule earlier ones: hover, then keyboard focus,
// then active. Only a state with a background can win over the normal ones, so a hover state that
// differs just in its text colour is not shown.
const GUIStyleState& ChooseState(const GUIStyle& style, const DisplayGUIState& state, bool hover, bool active,
                                 bool on, bool keyboard)
{
    // The states lie in two runs of the same order, normal, hover, active, focused, so the offsets
    // 1, 2 and 3 work from either base.
    const int base = on ? kGUIStyleOnNormal : kGUIStyleNormal;
    const GUIStyleState* hoverState = &style.states[base + 1];
    const GUIStyleState* activeState = &style.states[base + 2];
    const GUIStyleState* focusedState = &style.states[base + 3];
    const GUIStyleState* s = nullptr;
    if (hover && HasBackground(*hoverState))
        s = hoverState;
    if (keyboard)
    {
        // A focused control whose style has no focused background borrows the hover one, wherever
        // the mouse is.
        if (HasBackground(*focusedState))
            s = focusedState;
        else if (HasBackground(*hoverState))
            s = hoverState;
    }
    // Active needs hover as well. DrawWithStates passes hover as false while hoverAllowed is off,
    // so the pressed look is gone then too.
    if (hover && active && HasBackground(*activeState))
        s = activeState;
    const GUIStyleState& normal = style.states[kGUIStyleNormal];
    if (!on)
    {
        if (!state.enabled || !s)
            return normal;
        return HasBackground(*s) ? *s : normal;
    }
    // For a control that is on, the fallback is the on-normal state first and the plain normal
    // state after it, so a style without any on backgrounds still shows something.
    if (!state.enabled || !s || !HasBackground(*s))
        s = &style.states[kGUIStyleOnNormal];
    return HasBackground(*s) ? *s : normal;
}

namespace
{
// Inline: DrawWithStates draws both once a control.
[[gnu::always_inline]] inline void DrawBackgroundInline(const GUIStyle& style, const DisplayGUIState& state,
                                                        const Rectf& rect, const GUIStyleState& s)
{
    // The clip rectangle stays set from one draw to the next, so each background sets the one of
    // its own display first.
    SetGUIClipRect(state.clipStack.GetVisibleRect());
    Texture* texture = ResolveBackground(s.background);
    if (!texture)
        return;
    const ColorRGBAf color = HalveAlphaIf(Multiply(state.color, state.backgroundColor), !state.enabled);
    // The overflow enlarges only the drawn background; the content is still laid out from the rect
    // itself.
    DrawGUITexture(Outset(rect, style.overflow, false), texture, Rectf(0, 0, 1, 1), style.border.left,
                   style.border.right, style.border.top, style.border.bottom, ToColorRGBA32(color),
                   GetGUIClipMaterial());
}
} // namespace

void DrawBackground(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect, const GUIStyleState& s)
{
    DrawBackgroundInline(style, state, rect, s);
}

namespace
{
// Inline so that content without an image gets it with the image's size a constant zero.
[[gnu::always_inline]] inline GUIContentLayout Layout(const Rectf& a, Vector2f image, Vector2f text, int position,
                                                      int alignment, const Vector2f& offset)
{
    GUIContentLayout out;
    float& iw = image.x;
    float& ih = image.y;
    const float tw = text.x, th = text.y;
    // iw and ih refer to the by-value parameter, so scaling changes the size that all later steps
    // use and leaves the caller's copy alone. The scaled size is rounded to whole pixels.
    auto scale = [&](float k) {
        iw = RoundHalfUp(k * iw);
        ih = RoundHalfUp(k * ih);
    };
    // Position 0 puts the image left of the text, 1 puts it above, 2 shows the image alone and 3
    // the text alone. Another value returns the layout untouched.
    switch (position)
    {
    case 0:
        // The image gets the width the text leaves. In an area of 100 by 20 with text 60 wide, a
        // 64 by 64 image is scaled by min(20 / 64, 40 / 64) = 0.3125 to 20 by 20. The clamp keeps
        // a small image from growing and stops a negative factor when the text alone is wider than
        // the area.
        if (iw > 0)
            scale(std::clamp(std::min(a.height / ih, (a.width - tw) / iw), 0.0f, 1.0f));
        out.width = iw + tw;
        out.height = std::max(ih, th);
        break;
    case 1:
        // Stacked, the text takes its share from the height instead: in an area of 100 by 50 with
        // text 14 high, a 64 by 64 image is scaled by 36 / 64 to 36 by 36.
        if (iw > 0)
            scale(std::clamp(std::min(a.width / iw, (a.height - th) / ih), 0.0f, 1.0f));
        out.width = std::max(iw, tw);
        out.height = ih + th;
        break;
    case 2:
        if (iw > 0)
            scale(std::min(std::min(a.height / ih, a.width / iw), 1.0f));
        out.width = iw;
        out.height = ih;
        break;
    case 3:
        out.width = tw;
        out.height = th;
        break;
    default:
        return out;
    }
    // The alignment factor splits the free space, then the corner is rounded. Centred content 41
    // wide in an area at x 10 and 100 wide starts at 10 + 29.5 = 39.5, rounded to 40. Content
    // larger than the area makes the free space negative, so when centred it sticks out on both
    // sides.
    const Vector2f origin = RoundHalfUp2(offset.x + a.x + AlignX(alignment) * (a.width - out.width),
                                         offset.y + a.y + AlignY(alignment) * (a.height - out.height));
    const float x0 = origin.x, y0 = origin.y;
    const float cw = out.width, ch = out.height;
    // A part without width leaves its rectangle unset, and DrawContent skips a part whose
    // rectangle has width 0.
    switch (position)
    {
    case 0:
        if (iw > 0)
            out.imageRect = Rectf(x0, y0 + (ch - ih) * 0.5f, iw, ih);
        // The pixel between image and text is not counted in out.width.
        if (tw > 0)
            out.textRect = Rectf(iw > 0 ? x0 + iw + 1 : x0, y0 + (ch - th) * 0.5f, tw, th);
        break;
    case 1:
        // The corner is whole, but half the difference of two widths may not be: 41 less 20 gives
        // an offset of 10.5, so x is rounded once more.
        if (iw > 0)
            out.imageRect = Rectf(RoundHalfUp(x0 + (cw - iw) * 0.5f), y0, iw, ih);
        if (tw > 0)
            out.textRect = Rectf(RoundHalfUp(x0 + (cw - tw) * 0.5f), y0 + ih, tw, th);
        break;
    case 2:
        if (iw > 0)
            out.imageRect = Rectf(RoundHalfUp(x0 + (cw - iw) * 0.5f), y0, iw, ih);
        break;
    default:
        // Only position 3 gets here, as unknown positions have already returned.
        if (tw > 0)
            out.textRect = Rectf(x0, y0, tw, th);
        break;
    }
    return out;
}
} // namespace

GUIContentLayout LayoutContent(const Rectf& a, Vector2f image, Vector2f text, int position, int alignment,
                               const Vector2f& offset)
{
    return Layout(a, image, text, position, alignment, offset);
}

namespace
{
[[gnu::always_inline]] inline void DrawContentInline(const GUIStyle& style, const DisplayGUIState& state,
                                                     const Rectf& rect, const GUIContent& content,
                                                     const GUIStyleState& s)
{
    const ColorRGBAf tint = Multiply(state.color, state.contentColor);
    const ColorRGBAf color = HalveAlphaIf(tint, !state.enabled);
    const ColorRGBAf textColor = HalveAlphaIf(Multiply(s.textColor, tint), !state.enabled);
    const Rectf a = Outset(rect, style.padding, true);
    TextRendering::TextMeshGenerator* mesh = nullptr;
    Font* font = nullptr;
    // The font is resolved once and handed to both the mesh and the drawing. For empty text or an
    // image-only style the mesh stays null, and the text is laid out as 0 by 0.
    if (style.imagePosition != 2 && content.text.GetLength() != 0)
    {
        font = StyleFont(style);
        mesh = GetTextMeshWithFont(style, a, content, ToColorRGBA32(textColor), font);
    }
    Texture* image = style.imagePosition != 3 ? ResolveRemembered(s_LastImage, content.image) : nullptr;
    const Vector2f imageSize =
        image ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0, 0);
    const GUIContentLayout layout =
        image ? Layout(a, imageSize, TextSize(mesh), style.imagePosition, style.alignment, style.contentOffset)
              : Layout(a, Vector2f(0, 0), TextSize(mesh), style.imagePosition, style.alignment, style.contentOffset);

    const Rectf& visible = state.clipStack.GetVisibleRect();
    // Content that fits its area is drawn under the visible rectangle alone, even when
    // contentOffset moves it or the style asks for clipping.
    const bool narrowed = style.clipping != 0 && (a.width < layout.width || a.height < layout.height);
    if (narrowed)
    {
        Rectf clip(a.x + style.contentOffset.x + style.clipOffset.x, a.y + style.contentOffset.y + style.clipOffset.y,
                   a.width, a.height);
        IntersectRects(clip, visible);
        // Returns before the narrowed clip is set, so there is nothing to put back.
        if (clip.width == 0 || clip.height == 0)
            return;
        SetGUIClipRect(clip);
    }
    else
        SetGUIClipRect(visible);
    if (mesh && layout.textRect.width != 0)
        DrawTextWithFont(style, layout.textRect, *mesh, textColor, font);
    // imageRect gets a width only from an image that was found, so image is not null here.
    if (layout.imageRect.width != 0)
        DrawGUITextureSimple(layout.imageRect, image, ToColorRGBA32(color), GetGUIClipMaterial());
    // Whatever is drawn next would otherwise be cut to this control's content area.
    if (narrowed)
        SetGUIClipRect(visible);
}
} // namespace

void DrawContent(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                 const GUIStyleState& s)
{
    DrawContentInline(style, state, rect, content, s);
}

void DrawControl(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                 int controlID, bool on)
{
    const int hot = state.shared->hotControl;
    const InputEvent* event = state.currentEvent;
    const bool over = event && InRect(rect, Vector2f(event->mousePositionX, event->mousePositionY));
    bool hover = false;
    // The rect test alone would also hit the part of a control that its clip area hides. mouseUsed
    // is set even when another control holds the mouse and this one shows no hover.
    if (over && state.clipStack.IsMouseInside())
    {
        state.mouseUsed = 1;
        // A hot control of 0 means that none holds the mouse. While one does, the others show no
        // hover, so dragging across them leaves them unlit.
        hover = controlID == hot || hot == 0;
    }
    // A held control loses its pressed look while the mouse is dragged off it and regains it on
    // return.
    const bool active = controlID == hot && over && state.enabled;
    const bool keyboard = controlID == state.keyboardControl && state.enabled && state.focusAllowed;
    DrawWithStates(style, state, rect, content, hover, active, on, keyboard);
}

void DrawWithStates(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                    bool hover, bool active, bool on, bool keyboard)
{
    // A fixed size of 0 means that the caller's size counts.
    const float w = style.fixedWidth != 0 ? style.fixedWidth : rect.width;
    const float h = style.fixedHeight != 0 ? style.fixedHeight : rect.height;
    const Rectf r = RoundedControlRect(rect, w, h);
    const Rectf& visible = state.clipStack.GetVisibleRect();
    // Only the vertical extent is tested; a control off to the side goes on and is left to the
    // clip rectangle. The comparisons are strict, so a control that just touches the visible area
    // is still drawn.
    if (r.y + r.height < visible.y || r.y > visible.GetYMax())
        return;
    // Neither hovered, focused nor on, a control shows its normal state whatever the others hold.
    const bool shownHover = hover && state.shared->hoverAllowed;
    // Active is left out of the test because ChooseState ignores it without hover.
    const GUIStyleState& s = shownHover || keyboard || on
                                 ? ChooseState(style, state, shownHover, active, on, keyboard)
                                 : style.states[kGUIStyleNormal];
    DrawBackgroundInline(style, state, r, s);
    DrawContentInline(style, state, r, content, s);
}

// Takes the control's whole rect and removes the padding itself. The result may be null.
TextRendering::TextMeshGenerator* GetTextMesh(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                              const ColorRGBA32& color)
{
    return GetTextMeshWithFont(style, style.ContentRect(rect), content, color, GetStyleFont(style));
}

namespace
{
[[gnu::always_inline]] inline TextRendering::TextMeshGenerator*
GetTextMeshWithFont(const GUIStyle& style, const Rectf& a, const GUIContent& content, const ColorRGBA32& color,
                    Font* font)
{
    TextRendering::ITextRendering* module = GetITextRendering();
    if (!module)
        return nullptr;
    float wrapWidth = 0;
    if (style.wordWrap)
    {
        // Wrapped text in an image-only style gets no mesh, one of the cases in which callers
        // receive null.
        if (style.imagePosition == 2)
            return nullptr;
        wrapWidth = a.width;
        Texture* image = style.imagePosition == 0 ? ResolveRemembered(s_LastImage, content.image) : nullptr;
        if (image && image->GetDataWidth() > 0 && image->GetDataHeight() > 0)
        {
            const float iw = float(image->GetDataWidth()), ih = float(image->GetDataHeight());
            // Beside an image the text wraps in the width that is left: in an area of 200 by 32 a
            // 64 by 64 image is scaled by 0.5 to a width of 32, which leaves 168. The text's own
            // width plays no part here, as it is not known yet.
            const float k = std::clamp(std::min(a.height / ih, a.width / iw), 0.0f, 1.0f);
            wrapWidth -= RoundHalfUp(iw * k);
        }
    }
    // The record still holds the last style's values, so each field that varies has to be passed
    // through Keep on every call. A new varying field needs its own line here.
    TextRendering::TextGenerationSettings& s = s_StyleTextSettings;
    Keep(s.anchor, style.alignment);
    Keep(s.richText, style.richText);
    Keep(s.color, color);
    Keep(s.wrapWidth, wrapWidth);
    Keep(s.pixelsPerUnit, GetCurrentGUIState().pixelsPerPoint);
    Keep(s.fontSize, style.fontSize);
    Keep(s.fontStyle, style.fontStyle);
    // The generator stays with the text module: no caller in this code frees it.
    return module->GetGenerator(reinterpret_cast<const char16_t*>(content.text.GetText()),
                                int32_t(content.text.GetLength()), font, s);
}

void DrawTextWithMaterial(Orvex::Material& material, const GUIStyle& style, const Rectf& textRect,
                          TextRendering::TextMeshGenerator& generator, const ColorRGBAf& color, Font* font)
{
    Mesh* mesh = generator.GetMesh();
    if (!mesh)
        return;
    static const FastPropertyName kColor("_Color");
    static const FastPropertyName kMainTex("_MainTex");
    // One material serves all GUI text, so it still carries the colour and glyph texture of the
    // text drawn before. Both are set ahead of the pass loop, where SetPass applies the material.
    material.SetColor(kColor.index, color);
    if (!font)
        font = StyleFont(style);
    if (font)
        material.SetTexture(kMainTex.index, font->GetGlyphTexture());

    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedView, savedWorld;
    device.GetViewMatrix(savedView);
    device.GetWorldMatrix(savedWorld);
    // The view matrix moves the text into place, not its vertices, so one mesh can be drawn at
    // different positions without being rebuilt. Both saved matrices are put back after the
    // passes.
    const Vector2f p = generator.GetPlacementOffset(textRect);
    Matrix4x4f view;
    view.SetTranslation(Vector3f(p.x, p.y, 0));
    device.SetViewMatrix(view);
    ShaderPassContext& context = GetSharedPassContext();
    const int passes = material.GetPassCount();
    // A pass for which SetPass returns no bindings is skipped.
    for (int pass = 0; pass < passes; ++pass)
        if (const ShaderChannelBindings* bindings = material.SetPass(pass, context))
            DrawMeshWithBindingsImmediate(*bindings, *mesh, kTextChannels);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

void DrawText(const GUIStyle& style, const Rectf& textRect, TextRendering::TextMeshGenerator& generator,
              const ColorRGBAf& color)
{
    DrawTextWithFont(style, textRect, generator, color, nullptr);
}

// ---- measuring ---------------------------------------------------------------------------

float GetLineHeight(const GUIStyle& style)
{
    const Font* font = GetStyleFont(style);
    if (!font)
        return 0;
    // The line spacing belongs to the font's own size and is scaled to the style's: a spacing of
    // 18 at size 16 gives 36 at size 32. Sizes above 500 count as 500, and a size of 0 on either
    // side leaves the spacing unscaled.
    if (style.fontSize != 0 && font->m_FontSize != 0)
        return float(std::min(style.fontSize, 500)) * font->m_LineSpacing / float(font->m_FontSize);
    return font->m_LineSpacing;
}

Vector2f CalcSize(const GUIStyle& style, const GUIContent& content)
{
    // A limit of 0 means no limit.
    return CalcSizeWithConstraints(style, content, Vector2f(0, 0));
}

Vector2f CalcSizeWithConstraints(const GUIStyle& style, const GUIContent& content, const Vector2f& limits)
{
    // With both sides fixed the content has no say, and no mesh is made.
    if (style.fixedWidth != 0 && style.fixedHeight != 0)
        return Vector2f(style.fixedWidth, style.fixedHeight);
    const DisplayGUIState& state = GetCurrentGUIState();
    Vector2f t(0, 0);
    if (content.text.GetLength() != 0 && style.imagePosition != 2)
        t = TextSize(GetTextMesh(style, Rectf(0, 0, 0, 0), content, MeasuringColor(style, state)));
    Vector2f i = style.imagePosition != 3 ? ImageSize(content) : Vector2f(0, 0);
    const float mw = limits.x, mh = limits.y;
    // Both helpers keep the image's proportions. The other side has to be scaled first, because
    // the ratio needs the old value of the one being set.
    auto fitWidth = [&](float w) {
        i.y *= w / i.x;
        i.x = w;
    };
    auto fitHeight = [&](float h) {
        i.x *= h / i.y;
        i.y = h;
    };
    Vector2f size(0, 0);
    switch (style.imagePosition)
    {
    case 0:
        if (i.x > 0)
        {
            // Only the image shrinks, never the text. When both limits are exceeded, the smaller
            // ratio decides: without text, a 200 by 100 image under limits of 100 by 80 has ratios
            // 0.5 and 0.8, so it is fitted to the width and becomes 100 by 50.
            if (mh > 0 && i.y > mh)
            {
                if (mw > 0 && t.x + i.x > mw && mw / i.x <= mh / i.y)
                    fitWidth(mw - t.x);
                else
                    fitHeight(mh);
            }
            else if (mw > 0 && t.x + i.x > mw)
                fitWidth(mw - t.x);
        }
        size = Vector2f(t.x + i.x, std::max(i.y, t.y));
        break;
    case 1:
        if (i.y > 0)
        {
            // Here image and text share the height, so the text's height comes off that limit
            // while the image may use the full width.
            if (mh > 0 && t.y + i.y > mh)
            {
                if (mw > 0 && i.x > mw && mw / i.x <= mh / i.y)
                    fitWidth(mw);
                else
                    fitHeight(mh - t.y);
            }
            else if (mw > 0 && i.x > mw)
                fitWidth(mw);
        }
        size = Vector2f(std::max(i.x, t.x), t.y + i.y);
        break;
    case 2:
        size = i;
        break;
    case 3:
        size = t;
        break;
    default:
        break;
    }
    // Empty content still takes one line of height, so an empty text field does not collapse to
    // its padding.
    if (style.imagePosition != 2 && !ResolveTexture(content.image) && content.text.GetLength() == 0)
        size.y = GetLineHeight(style);
    // Padding is added only to a measured side; a fixed side already is the whole control.
    size.x = style.fixedWidth != 0 ? style.fixedWidth : size.x + style.padding.left + style.padding.right;
    size.y = style.fixedHeight != 0 ? style.fixedHeight : size.y + style.padding.top + style.padding.bottom;
    return size;
}

float CalcHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.fixedHeight != 0)
        return style.fixedHeight;
    const float ih = ImageSize(content).y;
    // The height of 1000 matters only for wrapped text beside an image, where the image is fitted
    // into it before its width is taken off the wrapping width.
    const float th =
        TextSize(GetTextMesh(style, Rectf(0, 0, width, 1000), content, MeasuringColor(style, GetCurrentGUIState())))
            .y;
    float h = 0;
    switch (style.imagePosition)
    {
    case 0: h = std::max(ih, th); break;
    case 1: h = ih + th; break;
    case 2: h = ih; break;
    case 3: h = th; break;
    default: break;
    }
    return h + style.padding.top + style.padding.bottom;
}

void CalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.fixedWidth != 0)
    {
        minWidth = maxWidth = style.fixedWidth;
        return;
    }
    TextRendering::ITextRendering* module = GetITextRendering();
    // The outputs stay as the caller set them, so they need a value before the call.
    if (!module)
        return;
    // A record of its own, unwrapped and white whatever the tint, so the one shared by
    // GetTextMeshWithFont is not disturbed.
    TextRendering::TextGenerationSettings s;
    s.anchor = style.alignment;
    s.alignment = 3;
    s.richText = style.richText;
    s.pixelCorrect = true;
    s.color = ColorRGBA32(255, 255, 255, 255);
    s.wrapWidth = 0;
    s.tabSize = 16;
    s.lineSpacing = 1;
    s.pixelsPerUnit = GetCurrentGUIState().pixelsPerPoint;
    s.fontSize = style.fontSize;
    s.fontStyle = style.fontStyle;
    const float w = TextSize(module->GetGenerator(reinterpret_cast<const char16_t*>(content.text.GetText()),
                                                  int32_t(content.text.GetLength()), GetStyleFont(style), s))
                        .x;
    maxWidth = w;
    // A wrapping style may shrink to 32, or to the text's width where that is less: text 300 wide
    // gives 32 and 300, text 20 wide gives 20 and 20.
    minWidth = style.wordWrap ? std::min(w, 32.0f) : w;
    if (ResolveTexture(content.image))
    {
        const float iw = ImageSize(content).x;
        // An image beside the text adds its width, one above it only widens the range to its own
        // width, and an image-only style drops the text's widths altogether. A text-only style
        // ignores the image.
        switch (style.imagePosition)
        {
        case 2: minWidth = maxWidth = iw; break;
        case 1:
            minWidth = std::max(minWidth, iw);
            maxWidth = std::max(maxWidth, iw);
            break;
        case 0:
            minWidth += iw;
            maxWidth += iw;
            break;
        default: break;
        }
    }
    minWidth += style.padding.left + style.padding.right;
    maxWidth += style.padding.left + style.padding.right;
}

int CountCharactersThatFit(const GUIStyle& style, const UTF16String& text, float width)
{
    TextRendering::ITextRendering* module = GetITextRendering();
    Font* font = GetStyleFont(style);
    if (!module || !font)
        return 0;
    // The text lies inside the padding, so only the remaining width is offered to it.
    return module->CountCharactersInWidth(*font, reinterpret_cast<const char16_t*>(text.GetText()),
                                          int32_t(text.GetLength()), style.fontSize, style.fontStyle,
                                          width - style.padding.left - style.padding.right);
}

Vector2f GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index)
{
    TextRendering::TextMeshGenerator* mesh =
        GetTextMesh(style, rect, content, MeasuringColor(style, GetCurrentGUIState()));
    TextRendering::ITextRendering* module = GetITextRendering();
    if (!mesh || !module)
        return Vector2f(0, 0);
    const Vector2f p = module->GetCursorPosition(*mesh, style.ContentRect(rect), index);
    // DrawCursor and DrawWithTextSelection take clipOffset off again, so of the two offsets only
    // contentOffset moves what they draw.
    return Vector2f(p.x + style.contentOffset.x + style.clipOffset.x, p.y + style.contentOffset.y + style.clipOffset.y);
}

int GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const Vector2f& point)
{
    TextRendering::TextMeshGenerator* mesh =
        GetTextMesh(style, rect, content, MeasuringColor(style, GetCurrentGUIState()));
    TextRendering::ITextRendering* module = GetITextRendering();
    if (!mesh || !module)
        return 0;
    // Undoes the offsets that GetCursorPixelPosition adds, so that both functions work in the same
    // coordinates. Change the two together.
    const Vector2f q(point.x - style.contentOffset.x - style.clipOffset.x,
                     point.y - style.contentOffset.y - style.clipOffset.y);
    return module->GetCursorIndex(*mesh, style.ContentRect(rect), q);
}

void DrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index,
                const ColorRGBAf& color)
{
    const DisplayGUIState& state = GetCurrentGUIState();
    if (!state.enabled)
        return;
    const Vector2f p = GetCursorPixelPosition(style, rect, content, index);
    DrawBar(Rectf(p.x - style.clipOffset.x, p.y - style.clipOffset.y, 1, GetLineHeight(style)),
            Multiply(color, state.color));
}

namespace
{
/// The underline of an input-method composition, line by line from p to q.
void DrawCompositionUnderline(const Rectf& a, Vector2f p, const Vector2f& q, float h, const ColorRGBAf& color)
{
    // For a line height of 20 the bar is max(0.6, 1) = 1 thick and starts 18 below the top of the
    // line.
    const float t = std::max(0.03f * h, 1.0f);
    const float d = 0.95f * h - t;
    float x = p.x, y = p.y;
    // A corrupt line height must not spin the loop: each line moves y by at least one pixel.
    const float step = std::max(std::ceil(h), 1.0f);
    // Each line before the last is underlined to the right edge of the area, and the next starts
    // at its left edge. The margin of 0.01 keeps a rounding difference between equal heights from
    // counting as another line.
    while (y < q.y - 0.01f)
    {
        DrawBar(Rectf(x, y + d, a.x + a.width - x + 1, t), color);
        y += step;
        x = a.x;
    }
    DrawBar(Rectf(x, y + d, q.x - x + 1, t), color);
}
} // namespace

void DrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool hover,
                           bool active, bool on, bool keyboard, bool composition, int first, int last,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    DisplayGUIState& state = GetCurrentGUIState();
    const float w = style.fixedWidth != 0 ? style.fixedWidth : rect.width;
    const float h = style.fixedHeight != 0 ? style.fixedHeight : rect.height;
    const Rectf r(RoundHalfUp(rect.x), RoundHalfUp(rect.y), RoundHalfUp(w), RoundHalfUp(h));
    const GUIStyleState& s = ChooseState(style, state, hover, active, on, keyboard);
    DrawBackground(style, state, r, s);
    // Cursor, selection and underline appear only on an enabled control with keyboard focus;
    // otherwise just the background and content are drawn.
    if (keyboard && state.enabled)
    {
        const Rectf& visible = state.clipStack.GetVisibleRect();
        SetGUIClipRect(visible);
        Rectf a = style.ContentRect(r);
        if (style.clipping != 0)
        {
            // The rectangle is narrowed in place and then shifted, so it serves both as the clip
            // and as the left and right limits of the bars below.
            IntersectRects(a, visible);
            a.x += style.contentOffset.x + style.clipOffset.x;
            a.y += style.contentOffset.y + style.clipOffset.y;
            SetGUIClipRect(a);
        }
        const float lineHeight = GetLineHeight(style);
        auto position = [&](int index) {
            const Vector2f v = GetCursorPixelPosition(style, r, content, index);
            return Vector2f(v.x - style.clipOffset.x, v.y - style.clipOffset.y);
        };
        int a0 = first;
        const int b0 = last;
        // A composition is underlined, and its range is then collapsed to the last index so that
        // the code below draws a plain cursor there instead of a selection.
        if (composition)
        {
            const ColorRGBAf color = Multiply(Multiply(s.textColor, state.color), state.contentColor);
            DrawCompositionUnderline(a, position(std::min(a0, b0)), position(std::max(a0, b0)), lineHeight, color);
            a0 = b0;
        }
        // The selection may run backwards, with first above last, so the ends are put in order
        // before p and q are taken.
        const Vector2f p = position(std::min(a0, b0)), q = position(std::max(a0, b0));
        if (a0 == b0)
        {
            float x = p.x;
            // A cursor behind the last character that would fall on or past the control's right
            // edge is drawn one pixel further left.
            if (a0 == int(content.text.GetLength()) && p.x >= r.GetXMax())
                x -= 1;
            DrawBar(Rectf(x, p.y, 1, lineHeight), Multiply(cursorColor, state.color));
        }
        else
        {
            const ColorRGBAf color = Multiply(selectionColor, state.color);
            if (p.y != q.y)
            {
                DrawBar(Rectf(p.x, p.y, a.x + a.width - p.x, lineHeight), color);
                DrawBar(Rectf(a.x, p.y + lineHeight, a.width, q.y - p.y - lineHeight), color);
                // A selection that ends at the very start of a line would leave a bar of one pixel
                // there, so it is skipped.
                if (q.x != a.x)
                    DrawBar(Rectf(a.x, q.y, q.x - a.x + 1, lineHeight), color);
            }
            else
                DrawBar(Rectf(p.x, p.y, q.x - p.x + 1, lineHeight), color);
        }
        if (style.clipping != 0)
            SetGUIClipRect(visible);
    }
    // Drawn last so that the text lies over the selection bars.
    DrawContent(style, state, r, content, s);
}
