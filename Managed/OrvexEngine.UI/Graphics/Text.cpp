/*
 * Turns a string and its font settings into quads for a canvas and reports the size the string
 * would like to have. Text_GetGenerationSettings gathers the settings for a TextGenerator, and
 * Text_OnPopulateMesh scales the resulting vertices by Text_get_pixelsPerUnit and passes them to
 * the vertex helper. Drawing and measuring use separate generators, both made on first use.
 * Setters store a value and mark vertices or layout dirty. While enabled, the text is watched by
 * FontRebuildTracker, and Text_OnFontTextureRebuilt discards generated glyphs after the font's
 * texture has changed.
 */
#include "Managed/OrvexEngine.UI/Graphics/Text.h"

#include "Managed/OrvexEngine.UI/Graphics/BaseCall.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Text/FontRebuildTracker.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kTextMenuPath[] = "UI/Text";
// Used for the layout generator, and for the drawing one when there is no text yet to take a
// length from.
constexpr int32_t kDefaultGeneratorCapacity = 50;

// Both slots are looked up once, on the first call, so the Text class must be declared by then.
// Going through the slot lets a derived class supply its own text.
int32_t TextSlot(bool setter)
{
    static const int32_t s_Get = quarn_virtual_slot(QuarnClassOf<Text>, "get_text", 0);
    static const int32_t s_Set = quarn_virtual_slot(QuarnClassOf<Text>, "set_text", 1);
    return setter ? s_Set : s_Get;
}

// Turns whatever IsNullObject rejects into a plain null pointer, so that callers can test the
// result directly.
Font* FontOf(Text* self)
{
    Font* font = self->m_FontData->m_Font;
    return IsNullObject(font) ? nullptr : font;
}

bool IsEmpty(QuarnString* s)
{
    return !s || quarn_string_length(s) == 0;
}

/// A font setting's setter: nothing when equal, else vertices, then (unless only the
/// geometry moves) layout dirty.
template <class T, T TextFontSettings::*Field, bool MarksLayout = true> void SetFontSetting(Text* self, T value)
{
    T& field = self->m_FontData->*Field;
    if (field == value)
        return;
    field = value;
    Graphic_MarkVerticesDirty(self);
    // Only Text_set_alignToGeometry switches this off; the other settings can alter the preferred
    // size.
    if (MarksLayout)
        Graphic_MarkLayoutDirty(self);
}
template <class T, T TextFontSettings::*Field> T GetFontSetting(Text* self)
{
    return self->m_FontData->*Field;
}

TextGenerator* NewGenerator(int32_t capacity)
{
    // Allocation does not run the constructor, so it is called explicitly.
    auto* generator = static_cast<TextGenerator*>(quarn_object_new(QuarnClassOf<TextGenerator>));
    TextGenerator_ctor(generator, capacity);
    return generator;
}

/// Clears the populating flag however the fill ends.
struct PopulatingScope
{
    // If an exception left the flag set, Text_OnFontTextureRebuilt would ignore each later rebuild
    // of the font's texture.
    explicit PopulatingScope(Text* text) : self(text) { self->m_PopulatingMesh = true; }
    ~PopulatingScope() { self->m_PopulatingMesh = false; }
    Text* self;
};

// While disabled the text was not watched and may have missed a texture rebuild, so what the
// generator holds is dropped before watching starts again.
void TextEnable(Text* self)
{
    CallBaseHook(QuarnClassOf<MaskAwareGraphic>, "OnEnable", self);
    TextGenerator_Invalidate(Text_get_drawGenerator(self));
    FontRebuildTracker_WatchText(self);
}
// Undoes TextEnable in reverse order: the text is unwatched before the base class shuts down.
void TextDisable(Text* self)
{
    FontRebuildTracker_UnwatchText(self);
    CallBaseHook(QuarnClassOf<MaskAwareGraphic>, "OnDisable", self);
}
// There is nothing to prepare, since the preferred sizes are worked out when they are asked for.
void NoTextLayoutInput(Text*) {}
float NoMinimum(Text*)
{
    return 0;
}
float NotFlexible(Text*)
{
    return -1;
}
int32_t TextPriority(Text*)
{
    return 0;
}
int32_t GetAlignmentMember(Text* self)
{
    return int32_t(Text_get_alignment(self));
}
void SetAlignmentMember(Text* self, int32_t value)
{
    // The integer is not range-checked; Text_GetTextAnchorPivot copes with values outside 0..8.
    Text_set_alignment(self, TextAnchor(value));
}
Vector2 AnchorPivotMember(int32_t anchor)
{
    return Text_GetTextAnchorPivot(TextAnchor(anchor));
}
using S = TextFontSettings;
} // namespace

void Text_ctor(Text* self)
{
    MaskAwareGraphic_ctor(self);
    self->m_FontData = TextFontSettings_get_defaultSettings();
    self->m_Text = quarn_string_empty();
    // One array of four vertices is kept for the component's life, so that filling the mesh does
    // not allocate one for each quad.
    self->m_ScratchQuad = quarn_array_new(QuarnClassOf<UIVertex>, 4);
    // Comes after the base constructor, so that nothing there can overwrite it.
    self->m_UseLegacyMeshGeneration = false;
}

Font* Text_get_font(Text* self)
{
    return self->m_FontData->m_Font;
}

// The tracker is handed only the text and can see just the font it holds at that moment. The text
// is therefore unwatched while it has the old font and watched again once it has the new one.
void Text_set_font(Text* self, Font* value)
{
    if (Object_op_Equality(self->m_FontData->m_Font, value))
        return;
    FontRebuildTracker_UnwatchText(self);
    self->m_FontData->m_Font = value;
    FontRebuildTracker_WatchText(self);
    Graphic_MarkAllDirty(self);
}

QuarnString* Text_get_text(Text* self)
{
    return self->m_Text;
}

void Text_set_text(Text* self, QuarnString* value)
{
    // Null and empty count as the same. Clearing a text stores the empty string, never null, and
    // marks only the vertices; if the text was already empty nothing happens.
    if (IsEmpty(value))
    {
        if (IsEmpty(self->m_Text))
            return;
        self->m_Text = quarn_string_empty();
        Graphic_MarkVerticesDirty(self);
        return;
    }
    // Compares the characters, not the references, so assigning an equal string built anew costs
    // no rebuild.
    if (self->m_Text && quarn_string_equals(self->m_Text, value))
        return;
    self->m_Text = value;
    Graphic_MarkVerticesDirty(self);
    Graphic_MarkLayoutDirty(self);
}

bool Text_get_alignToGeometry(Text* self)
{
    return self->m_FontData->m_AlignByGeometry;
}
void Text_set_alignToGeometry(Text* self, bool value)
{
    SetFontSetting<bool, &S::m_AlignByGeometry, false>(self, value);
}
int32_t Text_get_fontSize(Text* self)
{
    return self->m_FontData->m_FontSize;
}
void Text_set_fontSize(Text* self, int32_t value)
{
    SetFontSetting<int32_t, &S::m_FontSize>(self, value);
}
TextAnchor Text_get_alignment(Text* self)
{
    return TextAnchor(self->m_FontData->m_Alignment);
}
void Text_set_alignment(Text* self, TextAnchor value)
{
    SetFontSetting<int32_t, &S::m_Alignment>(self, int32_t(value));
}
bool Text_get_supportRichText(Text* self)
{
    return GetFontSetting<bool, &S::m_RichText>(self);
}
void Text_set_supportRichText(Text* self, bool value)
{
    SetFontSetting<bool, &S::m_RichText>(self, value);
}
int32_t Text_get_fontStyle(Text* self)
{
    return GetFontSetting<int32_t, &S::m_FontStyle>(self);
}
void Text_set_fontStyle(Text* self, int32_t value)
{
    SetFontSetting<int32_t, &S::m_FontStyle>(self, value);
}

// Tries three sources in turn: the texture of the font's material, then that of the graphic's own
// material, then the base class's answer. A missing font, font material or font texture moves on
// to the next source.
Texture* Text_get_mainTexture(Text* self)
{
    if (Font* font = FontOf(self))
    {
        auto* material = static_cast<Material*>(Font_get_material(font));
        if (!IsNullObject(material))
        {
            Texture* texture = Material_get_mainTexture(material);
            if (!IsNullObject(texture))
                return texture;
        }
    }
    // With a material of its own the search ends here, even if that material has no texture.
    if (!IsNullObject(self->m_Material))
        return Material_get_mainTexture(self->m_Material);
    // Calls Graphic's version through its method pointer, because a virtual call would land in
    // this override again.
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<Graphic>, "get_mainTexture", 0);
    return reinterpret_cast<Texture* (*)(Graphic*)>(s_Base->methodPointer)(self);
}

TextGenerator* Text_get_drawGenerator(Text* self)
{
    if (!self->m_DrawGenerator)
    {
        // The length is only a starting capacity: "Hello" asks for 5, an empty text for 50. The
        // generator is kept when the text grows later.
        const int32_t length = self->m_Text ? quarn_string_length(self->m_Text) : 0;
        self->m_DrawGenerator = NewGenerator(length != 0 ? length : kDefaultGeneratorCapacity);
    }
    return self->m_DrawGenerator;
}

TextGenerator* Text_get_layoutGenerator(Text* self)
{
    // Kept apart from the drawing generator so that measuring, which uses other extents, does not
    // replace the vertices to be drawn.
    if (!self->m_LayoutGenerator)
        self->m_LayoutGenerator = NewGenerator(kDefaultGeneratorCapacity);
    return self->m_LayoutGenerator;
}

// The factor between the generator's units and canvas units; users of generated positions and
// sizes divide by it. Without a canvas it is 1.
float Text_get_pixelsPerUnit(Text* self)
{
    Canvas* canvas = Graphic_get_canvas(self);
    if (IsNullObject(canvas))
        return 1;
    Font* font = FontOf(self);
    // A missing font is treated like a dynamic one, whose glyphs are made at the canvas's scale.
    if (!font || Font_get_dynamic(font))
        return Canvas_get_scaleFactor(canvas);
    const int32_t own = Font_get_fontSize(font);
    const int32_t asked = self->m_FontData->m_FontSize;
    // Keeps the ratio away from a division by zero and from a zero result, by which
    // Text_OnPopulateMesh would later divide.
    if (asked <= 0 || own <= 0)
        return 1;
    // A fixed font made at size 32 and asked for at 16 gives 2, so its vertices are halved.
    return float(own) / float(asked);
}

TextGenerationParams Text_GetGenerationSettings(Text* self, Vector2 extents)
{
    const TextFontSettings* data = self->m_FontData;
    // Starting from zeros means that a fixed or missing font passes 0 for all three sizes.
    TextGenerationParams s{};
    s.generationExtents = extents;
    Font* font = FontOf(self);
    // Sizes reach the generator only for dynamic fonts; fixed ones draw at their own size.
    if (font && Font_get_dynamic(font))
    {
        s.fontSize = data->m_FontSize;
        s.resizeTextMinSize = data->m_MinSize;
        s.resizeTextMaxSize = data->m_MaxSize;
    }
    s.textAnchor = data->m_Alignment;
    s.alignByGeometry = data->m_AlignByGeometry;
    // The same function gives the scale here and the divisor where results are read; the two must
    // agree, or text would be drawn and measured at the wrong size.
    s.scaleFactor = Text_get_pixelsPerUnit(self);
    s.color = self->m_Color;
    s.font = data->m_Font;
    s.pivot = RectTransform_get_pivot(Graphic_get_rectTransform(self));
    s.richText = data->m_RichText;
    s.lineSpacing = data->m_LineSpacing;
    s.fontStyle = data->m_FontStyle;
    s.resizeTextForBestFit = data->m_BestFit;
    s.updateBounds = false;
    s.horizontalOverflow = data->m_HorizontalOverflow;
    s.verticalOverflow = data->m_VerticalOverflow;
    s.generateOutOfBounds = false;
    return s;
}

Vector2 Text_GetTextAnchorPivot(TextAnchor anchor)
{
    const int32_t a = int32_t(anchor);
    // Unknown anchors fall back to (0, 0), which is also the result for anchor 6.
    if (a < 0 || a > 8)
        return Vector2{0, 0};
    // The anchors run in rows of three from the upper left. Anchor 5 has column 2 and row 1, which
    // gives (1, 0.5), the middle of the right edge; anchor 0 gives (0, 1).
    return Vector2{float(a % 3) * 0.5f, 1 - float(a / 3) * 0.5f};
}

void Text_OnPopulateMesh(Text* self, VertexHelper* toFill)
{
    // Without a font the helper keeps what it held, as the return comes before the clear.
    if (!FontOf(self))
        return;
    // Generating can itself rebuild the font's texture and call back into
    // Text_OnFontTextureRebuilt, which must then leave this text alone.
    PopulatingScope populating(self);
    RectTransform* rt = Graphic_get_rectTransform(self);
    const Rect rect = RectTransform_get_rect(rt);
    const TextGenerationParams settings = Text_GetGenerationSettings(self, Vector2{rect.m_Width, rect.m_Height});
    TextGenerator* generator = Text_get_drawGenerator(self);
    // The text is read through the virtual getter, so an override decides what is drawn.
    TextGenerator_Populate(generator, quarn_call_virtual<QuarnString*>(TextSlot(false), self), settings);

    // The reference point is where the alignment puts the text in its rectangle: with m_XMin -50,
    // width 100 and a pivot x of 0.5 it lies at x = 0.
    const Vector2 p = Text_GetTextAnchorPivot(Text_get_alignment(self));
    const Vector2 refPoint{rect.m_XMin + rect.m_Width * p.x, rect.m_YMin + rect.m_Height * p.y};
    const Vector2 adjusted = Graphic_PixelAdjustPoint(self, refPoint);
    // The whole text moves by one common offset, so the spacing of the glyphs is kept. If the
    // point 10.3 is adjusted to 10, each vertex moves by -0.3.
    const Vector2 rounding{adjusted.x - refPoint.x, adjusted.y - refPoint.y};
    const bool rounded = rounding.x != 0 || rounding.y != 0;

    QuarnList* verts = TextGenerator_get_verts(generator);
    // Converts generated positions to canvas units: a factor of 2 gives 0.5, so x = 40 becomes 20.
    const float unitsPerPixel = 1 / Text_get_pixelsPerUnit(self);
    // The generator's last quad is never drawn.
    const int32_t n = verts->size - 4;
    VertexHelper_Clear(toFill);
    UIVertex* quad = self->m_ScratchQuad->Data<UIVertex>();
    const UIVertex* source = verts->items->Data<UIVertex>();
    for (int32_t i = 0; i < n; ++i)
    {
        // Runs 0, 1, 2, 3 and starts over, so the same four slots are refilled for each quad,
        // which is handed over at 3.
        const int32_t j = i & 3;
        UIVertex& v = quad[j];
        v = source[i];
        v.position.x *= unitsPerPixel;
        v.position.y *= unitsPerPixel;
        v.position.z *= unitsPerPixel;
        // The offset is already in canvas units, so it is added after the scaling.
        if (rounded)
        {
            v.position.x += rounding.x;
            v.position.y += rounding.y;
        }
        if (j == 3)
            VertexHelper_AddUIVertexQuad(toFill, self->m_ScratchQuad);
    }
}

void Text_OnFontTextureRebuilt(Text* self)
{
    // A text that no longer counts as an object takes itself off the tracker, and none of its
    // fields are read.
    if (IsNullObject(self))
    {
        FontRebuildTracker_UnwatchText(self);
        return;
    }
    // A rebuild caused by this text's own generation.
    if (self->m_PopulatingMesh)
        return;
    // The glyphs may now sit elsewhere in the texture, so the old vertices are dropped even when
    // the text is inactive and nothing gets redrawn yet.
    TextGenerator_Invalidate(Text_get_drawGenerator(self));
    if (!UIComponent_IsActive(self))
        return;
    // Marking dirty asks for a rebuild, but one is already running at this point, so the geometry
    // is made anew directly.
    if (CanvasRebuildRegistry_InGraphicRebuild() || CanvasRebuildRegistry_InLayoutRebuild())
        Text_RebuildGeometry(self);
    else
        Graphic_MarkAllDirty(self);
}

// Also serves as the UpdateGeometry override. Without a font the present geometry stays as it is.
void Text_RebuildGeometry(Text* self)
{
    if (!FontOf(self))
        return;
    // Reaches Graphic's UpdateGeometry by method pointer, since a virtual call would come straight
    // back here.
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<Graphic>, "UpdateGeometry", 0);
    reinterpret_cast<void (*)(Graphic*)>(s_Base->methodPointer)(self);
}

float Text_get_preferredWidth(Text* self)
{
    // Zero extents put no width on the request, so the result does not depend on the current
    // rectangle.
    const TextGenerationParams settings = Text_GetGenerationSettings(self, Vector2{0, 0});
    // The generator measures at its own scale: 300 at a factor of 2 is a preferred width of 150
    // canvas units.
    return TextGenerator_GetPreferredWidth(Text_get_layoutGenerator(self), self->m_Text, settings) /
           Text_get_pixelsPerUnit(self);
}

float Text_get_preferredHeight(Text* self)
{
    // The height depends on the rectangle's current width, so the width has to be settled before
    // this is asked for.
    const float width = RectTransform_get_rect(Graphic_get_rectTransform(self)).m_Width;
    const TextGenerationParams settings = Text_GetGenerationSettings(self, Vector2{width, 0});
    return TextGenerator_GetPreferredHeight(Text_get_layoutGenerator(self), self->m_Text, settings) /
           Text_get_pixelsPerUnit(self);
}

void DeclareText(QuarnImage* image)
{
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    const uint32_t overrides = kQuarnMethodFamily;
    // Virtuals with kQuarnMethodNewSlot open slots of their own, while OnPopulateMesh,
    // UpdateGeometry, OnEnable and OnDisable go without it and replace the inherited ones. The
    // names are looked up as strings: get_text and set_text must match those in TextSlot. Plain
    // font settings register the getter and setter templates directly, so adding one needs no
    // wrapper function.
    QuarnDeclareClass<Text>(image, "OrvexEngine.UI", "Text")
        .Parent(QuarnClassOf<MaskAwareGraphic>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kTextMenuPath>)
        .Interface(QuarnClassOf<ILayoutSizeSource>)
        .Interface(QuarnClassOf<IFontTextureClient>)
        .Field("m_FontData", &Text::m_FontData, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Text", &Text::m_Text, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_DrawGenerator", &Text::m_DrawGenerator, hidden)
        .Field("m_LayoutGenerator", &Text::m_LayoutGenerator, hidden)
        .Field("m_PopulatingMesh", &Text::m_PopulatingMesh, hidden)
        .Field("m_ScratchQuad", QUARN_OFFSETOF(Text, m_ScratchQuad),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<UIVertex>, 1)), hidden)
        .Method(".ctor", &Text_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("get_font", &Text_get_font, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("set_font", &Text_set_font, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_text", &Text_get_text, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("set_text", &Text_set_text, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Method("get_supportRichText", &Text_get_supportRichText)
        .Method("set_supportRichText", &Text_set_supportRichText)
        .Method("get_bestFitEnabled", &GetFontSetting<bool, &S::m_BestFit>)
        .Method("set_bestFitEnabled", &SetFontSetting<bool, &S::m_BestFit>)
        .Method("get_bestFitMinSize", &GetFontSetting<int32_t, &S::m_MinSize>)
        .Method("set_bestFitMinSize", &SetFontSetting<int32_t, &S::m_MinSize>)
        .Method("get_bestFitMaxSize", &GetFontSetting<int32_t, &S::m_MaxSize>)
        .Method("set_bestFitMaxSize", &SetFontSetting<int32_t, &S::m_MaxSize>)
        .Method("get_alignment", &GetAlignmentMember)
        .Method("set_alignment", &SetAlignmentMember)
        .Method("get_alignToGeometry", &Text_get_alignToGeometry)
        .Method("set_alignToGeometry", &Text_set_alignToGeometry)
        .Method("get_fontSize", &Text_get_fontSize)
        .Method("set_fontSize", &Text_set_fontSize)
        .Method("get_horizontalOverflow", &GetFontSetting<int32_t, &S::m_HorizontalOverflow>)
        .Method("set_horizontalOverflow", &SetFontSetting<int32_t, &S::m_HorizontalOverflow>)
        .Method("get_verticalOverflow", &GetFontSetting<int32_t, &S::m_VerticalOverflow>)
        .Method("set_verticalOverflow", &SetFontSetting<int32_t, &S::m_VerticalOverflow>)
        .Method("get_lineSpacing", &GetFontSetting<float, &S::m_LineSpacing>)
        .Method("set_lineSpacing", &SetFontSetting<float, &S::m_LineSpacing>)
        .Method("get_fontStyle", &Text_get_fontStyle)
        .Method("set_fontStyle", &Text_set_fontStyle)
        .Method("get_drawGenerator", &Text_get_drawGenerator)
        .Method("get_layoutGenerator", &Text_get_layoutGenerator)
        .Method("get_pixelsPerUnit", &Text_get_pixelsPerUnit)
        .Method("GetGenerationSettings", &Text_GetGenerationSettings)
        .StaticMethod("GetTextAnchorPivot", &AnchorPivotMember)
        .Virtual("get_mainTexture", &Text_get_mainTexture)
        .Virtual("OnPopulateMesh", &Text_OnPopulateMesh, overrides)
        .Virtual("UpdateGeometry", &Text_RebuildGeometry, overrides)
        .Virtual("FontTextureChanged", &Text_OnFontTextureRebuilt, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("OnEnable", &TextEnable, hook)
        .Virtual("OnDisable", &TextDisable, hook)
        .Virtual("CalculateHorizontalInput", &NoTextLayoutInput, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("CalculateVerticalInput", &NoTextLayoutInput, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_minWidth", &NoMinimum, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_preferredWidth", &Text_get_preferredWidth, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_flexibleWidth", &NotFlexible, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_minHeight", &NoMinimum, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_preferredHeight", &Text_get_preferredHeight, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_flexibleHeight", &NotFlexible, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("get_layoutPriority", &TextPriority, kQuarnMethodPublic | kQuarnMethodNewSlot);
}
} // namespace OrvexEngine::UI
