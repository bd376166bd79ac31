/*
 * Defines two serializable records, a value type of colors with fade figures and a class of
 * trigger names, and registers both with the runtime. A macro generates their accessors, which the
 * registration then refers to by the generated names. Defaults come by different routes: the
 * trigger class fills its names in its constructor, whereas the color record gets them only from
 * the static get_defaultColorBlock. DeclareTransitionSettings also ties each former field name to
 * the field that replaced it.
 */
#include "Managed/OrvexEngine.UI/Utility/TransitionSettings.h"

#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Platform/Quarn/QuarnCallSites.h"

// The attribute's argument is fixed per member, so each former name gets its own initialiser.
#define ORVEX_UI_FORMER_NAME(oldName)                                                                        \
    MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>, [](QuarnObject* a) {         \
        static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName = quarn_string_new(oldName); \
    })

namespace OrvexEngine::UI
{
namespace
{
// These are only starting values, which the constructor assigns; the setters can replace each of
// them per instance.
QuarnStringLiteral s_Normal("Normal");
QuarnStringLiteral s_Highlighted("Highlighted");
QuarnStringLiteral s_Pressed("Pressed");
QuarnStringLiteral s_Disabled("Disabled");

// Lets the defaults be written as byte channels while the record stores Color, using the engine's
// own Color32 conversion.
Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return Color32_op_Implicit(Color32{r, g, b, a});
}

// Each accessor pair reads and stores one member.
#define ORVEX_UI_ACCESSORS(Record, Type, member, stem)                                                       \
    Type Record##_get_##stem(Record* self) { return self->member; }                                          \
    void Record##_set_##stem(Record* self, Type value) { self->member = value; }
// Each line expands to a getter and a setter named after the record and the last argument, here
// TransitionColors_get_normalColor and TransitionColors_set_normalColor. The registration below
// takes the addresses of these functions, so a changed stem must be changed there too. Setters
// store the value as given, with no clamping or range check, and self points at the record being
// changed, which matters for the value type.
ORVEX_UI_ACCESSORS(TransitionColors, Color, m_NormalColor, normalColor)
ORVEX_UI_ACCESSORS(TransitionColors, Color, m_HighlightedColor, highlightedColor)
ORVEX_UI_ACCESSORS(TransitionColors, Color, m_PressedColor, pressedColor)
ORVEX_UI_ACCESSORS(TransitionColors, Color, m_DisabledColor, disabledColor)
ORVEX_UI_ACCESSORS(TransitionColors, float, m_ColorMultiplier, colorMultiplier)
ORVEX_UI_ACCESSORS(TransitionColors, float, m_FadeDuration, fadeDuration)
ORVEX_UI_ACCESSORS(TransitionTriggers, QuarnString*, m_NormalTrigger, normalTrigger)
ORVEX_UI_ACCESSORS(TransitionTriggers, QuarnString*, m_HighlightedTrigger, highlightedTrigger)
ORVEX_UI_ACCESSORS(TransitionTriggers, QuarnString*, m_PressedTrigger, pressedTrigger)
ORVEX_UI_ACCESSORS(TransitionTriggers, QuarnString*, m_DisabledTrigger, disabledTrigger)
#undef ORVEX_UI_ACCESSORS

void TransitionTriggers_ctor(TransitionTriggers* self)
{
    // The same body serves native callers through NewTransitionTriggers and managed ones through
    // the registered .ctor, so both start with identical names.
    self->m_NormalTrigger = s_Normal.Get();
    self->m_HighlightedTrigger = s_Highlighted.Get();
    self->m_PressedTrigger = s_Pressed.Get();
    self->m_DisabledTrigger = s_Disabled.Get();
}
} // namespace

// Builds a fresh value on each call, so a caller may alter the result without affecting later
// defaults.
TransitionColors TransitionColors_get_defaultColorBlock()
{
    // Declared without an initializer, so each member is assigned below; a field added to the
    // record needs its own line here.
    TransitionColors c;
    c.m_NormalColor = FromBytes(255, 255, 255, 255);
    c.m_HighlightedColor = FromBytes(245, 245, 245, 255);
    c.m_PressedColor = FromBytes(200, 200, 200, 255);
    // Shares the pressed state's gray of 200 and differs from it only in alpha, 128 instead of
    // 255, which is about half opaque.
    c.m_DisabledColor = FromBytes(200, 200, 200, 128);
    // Set explicitly because a zeroed record would hold a multiplier of 0.
    c.m_ColorMultiplier = 1.0f;
    c.m_FadeDuration = 0.1f;
    return c;
}

TransitionTriggers* NewTransitionTriggers()
{
    auto* t = static_cast<TransitionTriggers*>(quarn_object_new(QuarnClassOf<TransitionTriggers>));
    // The constructor body is called directly, so the names are in place before the object reaches
    // the caller.
    TransitionTriggers_ctor(t);
    return t;
}

void DeclareTransitionSettings(QuarnImage* image)
{
    s_Normal.Declare();
    s_Highlighted.Declare();
    s_Pressed.Declare();
    s_Disabled.Declare();
    // The fields are private, and each also carries SerializeField, which marks it for
    // serialization despite that.
    const uint32_t stored = kQuarnFieldPrivate;
    // The two special-name flags are what mark a method called .ctor as an instance constructor in
    // runtime metadata.
    const uint32_t ctor = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;
    // Attributes apply to the field declared just before them, so the order of this chain matters:
    // moving a former name past the next Field call would attach it to the wrong member. The
    // highlighted color has two former names, m_SelectedColor and highlightedColor, so either one
    // leads to it. The multiplier has none. A further rename of a field would need its present
    // name added to its list in the same way.
    QuarnDeclareValueType<TransitionColors>(image, "OrvexEngine.UI", "TransitionColors")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_NormalColor", &TransitionColors::m_NormalColor, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("normalColor")
        .Field("m_HighlightedColor", &TransitionColors::m_HighlightedColor, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("m_SelectedColor")
        .ORVEX_UI_FORMER_NAME("highlightedColor")
        .Field("m_PressedColor", &TransitionColors::m_PressedColor, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("pressedColor")
        .Field("m_DisabledColor", &TransitionColors::m_DisabledColor, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("disabledColor")
        .Field("m_ColorMultiplier", &TransitionColors::m_ColorMultiplier, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FadeDuration", &TransitionColors::m_FadeDuration, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("fadeDuration")
        .Method("get_normalColor", &TransitionColors_get_normalColor)
        .Method("set_normalColor", &TransitionColors_set_normalColor)
        .Method("get_highlightedColor", &TransitionColors_get_highlightedColor)
        .Method("set_highlightedColor", &TransitionColors_set_highlightedColor)
        .Method("get_pressedColor", &TransitionColors_get_pressedColor)
        .Method("set_pressedColor", &TransitionColors_set_pressedColor)
        .Method("get_disabledColor", &TransitionColors_get_disabledColor)
        .Method("set_disabledColor", &TransitionColors_set_disabledColor)
        .Method("get_colorMultiplier", &TransitionColors_get_colorMultiplier)
        .Method("set_colorMultiplier", &TransitionColors_set_colorMultiplier)
        .Method("get_fadeDuration", &TransitionColors_get_fadeDuration)
        .Method("set_fadeDuration", &TransitionColors_set_fadeDuration)
        .StaticMethod("get_defaultColorBlock", &TransitionColors_get_defaultColorBlock);
    // Follows the same pattern as the colors, again with two former names for the highlighted
    // member. Unlike the value type, it registers a constructor, so instances made from managed
    // code receive the default names as well.
    QuarnDeclareClass<TransitionTriggers>(image, "OrvexEngine.UI", "TransitionTriggers")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_NormalTrigger", &TransitionTriggers::m_NormalTrigger, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("normalTrigger")
        .Field("m_HighlightedTrigger", &TransitionTriggers::m_HighlightedTrigger, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("m_SelectedTrigger")
        .ORVEX_UI_FORMER_NAME("highlightedTrigger")
        .Field("m_PressedTrigger", &TransitionTriggers::m_PressedTrigger, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("pressedTrigger")
        .Field("m_DisabledTrigger", &TransitionTriggers::m_DisabledTrigger, stored)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_UI_FORMER_NAME("disabledTrigger")
        .Method(".ctor", &TransitionTriggers_ctor, ctor)
        .Method("get_normalTrigger", &TransitionTriggers_get_normalTrigger)
        .Method("set_normalTrigger", &TransitionTriggers_set_normalTrigger)
        .Method("get_highlightedTrigger", &TransitionTriggers_get_highlightedTrigger)
        .Method("set_highlightedTrigger", &TransitionTriggers_set_highlightedTrigger)
        .Method("get_pressedTrigger", &TransitionTriggers_get_pressedTrigger)
        .Method("set_pressedTrigger", &TransitionTriggers_set_pressedTrigger)
        .Method("get_disabledTrigger", &TransitionTriggers_get_disabledTrigger)
        .Method("set_disabledTrigger", &TransitionTriggers_set_disabledTrigger);
}
} // namespace OrvexEngine::UI
#undef ORVEX_UI_FORMER_NAME
