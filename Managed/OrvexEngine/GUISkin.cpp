/*
 * Keeps a skin's styles and finds them by name. Built-in styles sit in a fixed array and custom
 * ones in a managed array; BuildStyleCache merges both into one dictionary with upper-cased keys,
 * which lookups and enumeration read. The setters for font, built-in and custom styles store the
 * value and then rebuild that dictionary through Apply, while FindStyle and Styles build it on
 * demand if it is absent. Failed lookups in GetStyle end at one error style shared by all skins.
 * Activate makes a skin the current one, which also decides whose font becomes the default.
 */
#include "Managed/OrvexEngine/GUISkin.h"

#include <cwctype>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/GUIStyleState.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/StringUtf8.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
namespace
{
// The order is the slot order of m_Builtin: entry i names slot i, its managed field and its
// accessor pair. Slot 1, button, thus yields m_button, get_button and set_button.
const char* const kBuiltinNames[kGUISkinBuiltinStyleCount] = {
    "box",
    "button",
    "toggle",
    "label",
    "textField",
    "textArea",
    "window",
    "horizontalSlider",
    "horizontalSliderThumb",
    "verticalSlider",
    "verticalSliderThumb",
    "horizontalScrollbar",
    "horizontalScrollbarThumb",
    "horizontalScrollbarLeftButton",
    "horizontalScrollbarRightButton",
    "verticalScrollbar",
    "verticalScrollbarThumb",
    "verticalScrollbarUpButton",
    "verticalScrollbarDownButton",
    "scrollView",
};

QuarnStringLiteral s_NoCustomStyles("customStyles is null");
QuarnStringLiteral s_Destroyed("GUISkin is NULL");

// Walks a snapshot: styles is the array GUISkin_Styles made when enumeration began, so a later
// rebuild of the skin's table does not alter a walk under way. The index is -1 before the first
// MoveNext.
struct GUISkinEnumerator : QuarnObject
{
    QuarnArray* styles;
    int32_t index;
};

/// Ordinal, case-insensitive keys: every name is entered and looked up upper-cased.
QuarnString* TableKey(QuarnString* name)
{
    // Works on a copy of the characters, so the caller's string keeps its case. Mapping goes unit
    // by unit, so the key has as many units as the name: textField becomes TEXTFIELD.
    std::vector<uint16_t> units(name->chars, name->chars + name->length);
    for (uint16_t& unit : units)
        unit = uint16_t(std::towupper(wint_t(unit)));
    return quarn_string_new_utf16(units.data(), int32_t(units.size()));
}

void Construct(GUISkin* self)
{
    self->m_Settings = GUISettings_new();
    ScriptableObject_Construct(self);
    self->m_CustomStyles = quarn_array_new(QuarnClassOf<GUIStyle>, 1);
}

void OnEnable(GUISkin* self) { GUISkin_Apply(self); }

// The index is a template argument, so each slot gets its own function whose signature has no
// index, as a property accessor needs.
template <int32_t I> GUIStyle* BuiltinGetter(GUISkin* self) { return GUISkin_GetBuiltin(self, I); }
template <int32_t I> void BuiltinSetter(GUISkin* self, GUIStyle* value) { GUISkin_SetBuiltin(self, I, value); }
template <int32_t... I> void DeclareBuiltinAccessors(QuarnClassBuilder& skin, std::integer_sequence<int32_t, I...>)
{
    // Static storage keeps the text behind each c_str pointer alive after this function returns.
    static std::string getters[kGUISkinBuiltinStyleCount];
    static std::string setters[kGUISkinBuiltinStyleCount];
    (skin.Method((getters[I] = std::string("get_") + kBuiltinNames[I]).c_str(), &BuiltinGetter<I>), ...);
    (skin.Method((setters[I] = std::string("set_") + kBuiltinNames[I]).c_str(), &BuiltinSetter<I>), ...);
}

QuarnObject* GetEnumerator(GUISkin* self)
{
    auto* e = static_cast<GUISkinEnumerator*>(quarn_object_new(QuarnClassOf<GUISkinEnumerator>));
    e->styles = GUISkin_Styles(self);
    e->index = -1;
    return e;
}
// Steps first and tests after, so the first call moves from -1 to 0. With two styles the calls
// return true, true, false.
bool EnumeratorMoveNext(GUISkinEnumerator* self) { return ++self->index < self->styles->length; }
QuarnObject* EnumeratorCurrent(GUISkinEnumerator* self)
{
    if (self->index < 0 || self->index >= self->styles->length)
        quarn_raise_exception(quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException",
                                                        "Enumeration has not started or has finished."));
    return self->styles->Data<GUIStyle*>()[self->index];
}
void EnumeratorReset(GUISkinEnumerator* self) { self->index = -1; }
} // namespace

const char* GUISkin_BuiltinStyleName(int32_t index) { return kBuiltinNames[index]; }

GUISkinStatics* GUISkin_Statics() { return QuarnStatics<GUISkinStatics>(QuarnClassOf<GUISkin>); }
GUISkin* GUISkin_new()
{
    auto* self = static_cast<GUISkin*>(quarn_object_new(QuarnClassOf<GUISkin>));
    Construct(self);
    return self;
}
Font* GUISkin_get_font(GUISkin* self) { return self->m_Font; }
void GUISkin_set_font(GUISkin* self, Font* value)
{
    self->m_Font = value;
    // The default font follows the current skin only; changing the font of another skin leaves it
    // alone.
    if (Object_op_Equality(GUISkin_Statics()->current, self))
        GUIStyle_SetDefaultFont(value);
    GUISkin_Apply(self);
}
GUIStyle* GUISkin_GetBuiltin(GUISkin* self, int32_t index) { return self->m_Builtin[index]; }
void GUISkin_SetBuiltin(GUISkin* self, int32_t index, GUIStyle* value)
{
    self->m_Builtin[index] = value;
    GUISkin_Apply(self);
}
QuarnArray* GUISkin_get_customStyles(GUISkin* self) { return self->m_CustomStyles; }
void GUISkin_set_customStyles(GUISkin* self, QuarnArray* value)
{
    self->m_CustomStyles = value;
    GUISkin_Apply(self);
}
GUISettings* GUISkin_get_settings(GUISkin* self)
{
    // Callers such as GUIStyle_CursorColor pass the result of GUI_get_skin straight in, so a
    // missing skin is turned into a managed null-reference exception here.
    if (!self)
        quarn_throw_null_reference();
    return self->m_Settings;
}
GUIStyle* GUISkin_get_error()
{
    GUISkinStatics* s = GUISkin_Statics();
    // Made on first use and kept in a static, so all skins share it. Its red text comes from
    // BuildStyleCache, not from here.
    if (!s->s_Error)
        s->s_Error = GUIStyle_new();
    return s->s_Error;
}

void GUISkin_Apply(GUISkin* self)
{
    // A missing array is only reported; the table is still built, from the built-in styles alone.
    if (!self->m_CustomStyles)
        Debug_Log(s_NoCustomStyles.Get());
    GUISkin_BuildStyleCache(self);
}

void GUISkin_BuildStyleCache(GUISkin* self)
{
    // Fills empty slots first, because the loop below names each built-in style and needs an
    // object in every slot.
    for (GUIStyle*& slot : self->m_Builtin)
        if (!slot)
            slot = GUIStyle_new();
    // Starts from a new dictionary so that styles replaced or renamed since the last build leave
    // no stale key.
    self->m_Styles = quarn_dictionary_new(quarn_dictionary_class(quarn_corlib().stringClass, QuarnClassOf<GUIStyle>), 0);
    for (int32_t i = 0; i < kGUISkinBuiltinStyleCount; ++i)
    {
        QuarnString* name = quarn_string_new(kBuiltinNames[i]);
        QuarnDictionarySet(self->m_Styles, TableKey(name), self->m_Builtin[i]);
        // The slot decides the name, overwriting whatever the style was called. A style object
        // placed in two slots keeps the name of the later one, though both keys lead to it.
        GUIStyle_set_name(self->m_Builtin[i], name);
    }
    // Custom styles go in after the built-in ones, under the name they carry at this moment;
    // renaming one later does not move its key until the next build.
    if (QuarnArray* custom = self->m_CustomStyles)
        for (int32_t i = 0; i < custom->length; ++i)
            if (GUIStyle* style = custom->Data<GUIStyle*>()[i])
                QuarnDictionarySet(self->m_Styles, TableKey(GUIStyle_get_name(style)), style);
    GUIStyle* error = GUISkin_get_error();
    GUIStyle_set_stretchHeight(error, true);
    GUIStyleState_set_textColor(GUIStyle_GetState(error, kStateNormal), Color{1, 0, 0, 1});
}

GUIStyle* GUISkin_FindStyle(GUISkin* self, QuarnString* styleName)
{
    if (!Object_op_Implicit(self))
    {
        Debug_LogError(s_Destroyed.Get());
        return nullptr;
    }
    if (!self->m_Styles)
        GUISkin_BuildStyleCache(self);
    GUIStyle* style = nullptr;
    // A null name raises, whereas an unknown one returns null.
    if (!styleName)
        quarn_raise_exception(quarn_exception_from_name(quarn_corlib_image(), "System", "ArgumentNullException",
                                                        "Value cannot be null.\nParameter name: key"));
    QuarnDictionaryTryGetValue(self->m_Styles, TableKey(styleName), &style);
    return style;
}

GUIStyle* GUISkin_GetStyle(GUISkin* self, QuarnString* styleName)
{
    if (GUIStyle* style = GUISkin_FindStyle(self, styleName))
        return style;
    const int32_t type = Event_get_type(Event_get_current());
    const std::string text = "Unable to find style '" + ToUtf8(styleName) + "' in skin '" +
                             ToUtf8(Object_get_name(self)) + "' " + std::to_string(type);
    Debug_LogWarning(quarn_string_new(text.c_str()));
    return GUISkin_get_error();
}

void GUISkin_Activate(GUISkin* self)
{
    GUISkinStatics* s = GUISkin_Statics();
    // The new skin and its font are in place before the callback runs, so listeners that read
    // current see the new skin. The delegate may be null, and then there is nothing to call.
    s->current = self;
    GUIStyle_SetDefaultFont(GUISkin_get_font(self));
    if (s->m_SkinChanged)
        QuarnDelegateInvoke<void>(s->m_SkinChanged);
}

QuarnArray* GUISkin_Styles(GUISkin* self)
{
    if (!self->m_Styles)
        GUISkin_BuildStyleCache(self);
    // Sized by the dictionary, not by adding up the arrays, as styles whose names differ only in
    // case share one entry.
    QuarnArray* values = quarn_array_new(QuarnClassOf<GUIStyle>, quarn_dictionary_count(self->m_Styles));
    QuarnDictionaryCursor cursor = quarn_dictionary_begin(self->m_Styles);
    void* key = nullptr;
    void* value = nullptr;
    for (int32_t i = 0; quarn_dictionary_next(self->m_Styles, &cursor, &key, &value); ++i)
        values->Data<GUIStyle*>()[i] = *static_cast<GUIStyle**>(value);
    return values;
}

void DeclareGUISkin(QuarnImage* image)
{
    s_NoCustomStyles.Declare();
    s_Destroyed.Declare();
    QuarnDeclareClass<GUISkinChangedCallback>(image, "OrvexEngine", "GUISkinChangedCallback")
        .Parent(quarn_corlib().multicastDelegateClass);
    QuarnClassBuilder skin = QuarnDeclareClass<GUISkin>(image, "OrvexEngine", "GUISkin");
    skin.Parent(QuarnClassOf<ScriptableObject>)
        .Interface(quarn_corlib().enumerableInterface)
        .Field("m_Font", &GUISkin::m_Font, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>);
    static std::string fieldNames[kGUISkinBuiltinStyleCount];
    // Registers each array slot as a separate managed field at its own offset: m_label, slot 3,
    // lies three pointers past the start of m_Builtin.
    for (int32_t i = 0; i < kGUISkinBuiltinStyleCount; ++i)
        skin.Field((fieldNames[i] = std::string("m_") + kBuiltinNames[i]).c_str(),
                   QUARN_OFFSETOF(GUISkin, m_Builtin) + i * sizeof(GUIStyle*), QuarnTypeRefOf<GUIStyle*>(),
                   kQuarnFieldPrivate)
            .MemberAttribute(QuarnClassOf<SerializeField>);
    skin.Field("m_CustomStyles", QUARN_OFFSETOF(GUISkin, m_CustomStyles),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<GUIStyle>, 1)), kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Settings", &GUISkin::m_Settings, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Styles", QUARN_OFFSETOF(GUISkin, m_Styles),
               QuarnTypeRefOfClass(quarn_dictionary_class(quarn_corlib().stringClass, QuarnClassOf<GUIStyle>)),
               kQuarnFieldPrivate | kQuarnFieldNotSerialized)
        .StaticField("s_Error", &GUISkinStatics::s_Error, kQuarnFieldPrivate)
        .StaticField("m_SkinChanged", &GUISkinStatics::m_SkinChanged, kQuarnFieldPrivate)
        .StaticField("current", &GUISkinStatics::current, kQuarnFieldPrivate)
        .Method(".ctor", &Construct)
        .Method("OnEnable", &OnEnable, kQuarnMethodPrivate)
        .Method("get_font", &GUISkin_get_font)
        .Method("set_font", &GUISkin_set_font);
    DeclareBuiltinAccessors(skin, std::make_integer_sequence<int32_t, kGUISkinBuiltinStyleCount>{});
    skin.Method("get_customStyles", &GUISkin_get_customStyles)
        .Method("set_customStyles", &GUISkin_set_customStyles)
        .Method("get_settings", &GUISkin_get_settings)
        .StaticMethod("get_error", &GUISkin_get_error, kQuarnMethodAssembly)
        .Method("Apply", &GUISkin_Apply, kQuarnMethodAssembly)
        .Method("BuildStyleCache", &GUISkin_BuildStyleCache, kQuarnMethodPrivate)
        .Method("GetStyle", &GUISkin_GetStyle)
        .Method("FindStyle", &GUISkin_FindStyle)
        .Method("Activate", &GUISkin_Activate, kQuarnMethodAssembly)
        .Virtual("GetEnumerator", &GetEnumerator);
    QuarnDeclareClass<GUISkinEnumerator>(image, "OrvexEngine", "GUISkinStyleEnumerator")
        .Interface(quarn_corlib().enumeratorInterface)
        .Field("styles", QUARN_OFFSETOF(GUISkinEnumerator, styles),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<GUIStyle>, 1)), kQuarnFieldPrivate)
        .Field("index", &GUISkinEnumerator::index, kQuarnFieldPrivate)
        .Virtual("MoveNext", &EnumeratorMoveNext)
        .Virtual("get_Current", &EnumeratorCurrent)
        .Virtual("Reset", &EnumeratorReset);
}
} // namespace OrvexEngine
