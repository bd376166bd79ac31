/*
 * Holds the accessors, defaults, after-load clamps and runtime declaration of the font settings
 * record. One macro list of settings is expanded twice, first into getter and setter bodies and
 * later into their registration, so the two cannot drift apart. Values written through setters are
 * stored unchecked; the size limits are applied only by the deserialization callback.
 */
#include "Managed/OrvexEngine.UI/Text/TextFontSettings.h"

#include <algorithm>

#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/SerializeField.h"

// Written without a leading dot so that it can sit in the builder chain as
// .ORVEX_UI_FORMER_NAME("font"), straight after the field it belongs to. The name is pasted into
// the lambda as a literal, so the lambda captures nothing.
#define ORVEX_UI_FORMER_NAME(oldName)                                                                        \
    MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>, [](QuarnObject* a) {         \
        static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName = quarn_string_new(oldName); \
    })

namespace OrvexEngine::UI
{
namespace
{
// Upper bound for both the font size and the best-fit maximum.
constexpr int32_t kLargestFontSize = 300;

// The setter does no range check: setting fontSize to 500 keeps 500 until OnAfterDeserialize runs
// on the record.
#define ORVEX_UI_SETTING(Type, member, stem)                                                                 \
    Type TextFontSettings_get_##stem(TextFontSettings* self) { return self->member; }                        \
    void TextFontSettings_set_##stem(TextFontSettings* self, Type value) { self->member = value; }
// One row per setting: type, field, managed property stem. A new row yields the accessors and
// their registration, but the struct field, its default and its Field entry in the declaration are
// still written by hand.
#define ORVEX_UI_SETTINGS(X)                                                                                 \
    X(Font*, m_Font, font)                                                                                   \
    X(int32_t, m_FontSize, fontSize)                                                                         \
    X(int32_t, m_FontStyle, fontStyle)                                                                       \
    X(bool, m_BestFit, bestFit)                                                                              \
    X(int32_t, m_MinSize, minSize)                                                                           \
    X(int32_t, m_MaxSize, maxSize)                                                                           \
    X(int32_t, m_Alignment, alignment)                                                                       \
    X(bool, m_AlignByGeometry, alignByGeometry)                                                              \
    X(bool, m_RichText, richText)                                                                            \
    X(int32_t, m_HorizontalOverflow, horizontalOverflow)                                                     \
    X(int32_t, m_VerticalOverflow, verticalOverflow)                                                         \
    X(float, m_LineSpacing, lineSpacing)
ORVEX_UI_SETTINGS(ORVEX_UI_SETTING)
#undef ORVEX_UI_SETTING

void OnBeforeSerialize(TextFontSettings*) {}
} // namespace

// The sizes already satisfy the after-load clamps (0 <= 10 <= 14 <= 40 <= 300), so a default
// record passes through loading unchanged. The font is not assigned here; the caller chooses it.
TextFontSettings* TextFontSettings_get_defaultSettings()
{
    auto* s = static_cast<TextFontSettings*>(quarn_object_new(QuarnClassOf<TextFontSettings>));
    s->m_FontSize = 14;
    s->m_LineSpacing = 1.0f;
    s->m_FontStyle = 0;
    s->m_BestFit = false;
    s->m_MinSize = 10;
    s->m_MaxSize = 40;
    // 0 is TextAnchor::TopLeft.
    s->m_Alignment = 0;
    // 0 in the two overflow fields means wrap at the width and truncate at the height.
    s->m_HorizontalOverflow = 0;
    s->m_VerticalOverflow = 0;
    s->m_RichText = true;
    s->m_AlignByGeometry = false;
    return s;
}

// The order matters, because the clamped size is a bound for both limits. Loaded values of size
// 500, minimum 10 and maximum 40 become 300, 10 and 300.
void TextFontSettings_OnAfterDeserialize(TextFontSettings* self)
{
    // Has to come first: std::clamp is undefined when its low bound exceeds its high one, which a
    // size of -5 or 400 would cause in the next two lines.
    self->m_FontSize = std::clamp(self->m_FontSize, 0, kLargestFontSize);
    // A minimum of 20 with size 14 becomes 14, so best fit never starts above the size itself.
    self->m_MinSize = std::clamp(self->m_MinSize, 0, self->m_FontSize);
    // A maximum of 12 with size 14 is raised to 14, which keeps minimum <= size <= maximum.
    self->m_MaxSize = std::clamp(self->m_MaxSize, self->m_FontSize, kLargestFontSize);
}

void DeclareTextFontSettings(QuarnImage* image)
{
    // The fields are private to managed code, so each one carries SerializeField to be stored with
    // the object.
    const uint32_t stored = kQuarnFieldPrivate;
    QuarnClassBuilder b = QuarnDeclareClass<TextFontSettings>(image, "OrvexEngine.UI", "TextFontSettings");
    // The callback interface brings in both virtual methods at the end of the chain; the one
    // before serializing has an empty body because nothing needs preparing. Former names are
    // attached only to the fields that had another serialized name.
    b.Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Interface(QuarnClassOf<ISerializationCallbackReceiver>)
        .Field("m_Font", &TextFontSettings::m_Font, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("font")
        .Field("m_FontSize", &TextFontSettings::m_FontSize, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("fontSize")
        .Field("m_FontStyle", &TextFontSettings::m_FontStyle, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("fontStyle")
        .Field("m_BestFit", &TextFontSettings::m_BestFit, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_MinSize", &TextFontSettings::m_MinSize, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_MaxSize", &TextFontSettings::m_MaxSize, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Alignment", &TextFontSettings::m_Alignment, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("alignment")
        .Field("m_AlignByGeometry", &TextFontSettings::m_AlignByGeometry, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_RichText", &TextFontSettings::m_RichText, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("richText")
        .Field("m_HorizontalOverflow", &TextFontSettings::m_HorizontalOverflow, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_VerticalOverflow", &TextFontSettings::m_VerticalOverflow, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_LineSpacing", &TextFontSettings::m_LineSpacing, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .StaticMethod("get_defaultSettings", &TextFontSettings_get_defaultSettings)
        .Virtual("OnBeforeSerialize", &OnBeforeSerialize)
        .Virtual("OnAfterDeserialize", &TextFontSettings_OnAfterDeserialize);
// Each row becomes a statement on the builder, so the local variable must keep the name b. The
// stem gives both the managed name and the accessor function, as in get_fontSize.
#define ORVEX_UI_SETTING_METHODS(Type, member, stem)                                                         \
    b.Method("get_" #stem, &TextFontSettings_get_##stem).Method("set_" #stem, &TextFontSettings_set_##stem);
    ORVEX_UI_SETTINGS(ORVEX_UI_SETTING_METHODS)
#undef ORVEX_UI_SETTING_METHODS
}
} // namespace OrvexEngine::UI
#undef ORVEX_UI_SETTINGS
#undef ORVEX_UI_FORMER_NAME
