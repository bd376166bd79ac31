/*
 * Runs an editable text control: it takes key events or an on-screen keyboard's text, filters
 * them, stores the result and shows it through a label. Two indexes, an anchor and a focus, mark
 * the caret or selection. Edits change the stored text and indexes; a refresh then lays out the
 * whole text, scrolls a visible window to the focus and gives the label that slice. Label indexes
 * are therefore offset by the window's start. The caret and selection are a mesh on an object
 * beside the label, rebuilt when marked dirty. Activation is requested first and carried out in
 * LateUpdate.
 */
#include "Managed/OrvexEngine.UI/Controls/InputField.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Managed/OrvexEngine/Coroutine.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/WaitForSeconds.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/UICharInfo.h"
#include "Managed/OrvexEngine/UILineInfo.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/GUIUtility.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCharInfo.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"

// Written after a dot in a builder chain, it expands to a MemberAttribute call, so it attaches to
// the Field declared just before it. The lambda fills in the old name under which saved data may
// still hold that field.
#define ORVEX_INPUT_FORMER_NAME(oldName)                                                                     \
    MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>, [](QuarnObject* a) {         \
        static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName = quarn_string_new(oldName); \
    })

namespace OrvexEngine::UI
{
// The units that end a word for Control or Command with the arrow keys. Tabs and line feeds are
// not among them, so a word jump runs across a line break unless one of these three stands there.
const char16_t kInputWordBreakCharacters[3] = {u' ', u'.', u','};

namespace
{
constexpr char kInputFieldMenuPath[] = "UI/Input Field";
constexpr int32_t kInputFieldMenuOrder = 31;
constexpr char16_t kDecimalPoint[] = u".";
constexpr char16_t kApostrophe[] = u"'";
// "." and "@" have rules of their own.
constexpr char16_t kEmailSpecialCharacters[] = u"!#$%&'*+-/=?^_`{|}~";
// Composition is switched on while the field edits in place and goes back to automatic in
// Deactivate.
constexpr int32_t kCompositionOn = 1;
constexpr int32_t kCompositionAuto = 0;

// Copies the managed string into a native one, so callers can insert and erase without touching
// the original. Null gives an empty string, which callers rely on instead of testing for it
// themselves.
std::u16string Units(QuarnString* s)
{
    if (!s)
        return std::u16string();
    const uint16_t* chars = quarn_string_chars(s);
    return std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(quarn_string_length(s)));
}

QuarnString* NewString(const std::u16string& units)
{
    return quarn_string_new_utf16(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()));
}

// Length of the text an input method is still composing, which is shown in the label but is not
// yet part of the stored text. A null composition string counts as 0.
int32_t CompositionLength()
{
    QuarnString* composition = Input_get_compositionString();
    return composition ? quarn_string_length(composition) : 0;
}

// Measures what InputField_get_text returns, so while an active on-screen keyboard serves this
// field the length is that of the keyboard's text, not of m_Text.
int32_t TextLength(InputField* self)
{
    QuarnString* text = InputField_get_text(self);
    return text ? quarn_string_length(text) : 0;
}

bool IsSeparator(char16_t unit)
{
    return std::find(std::begin(kInputWordBreakCharacters), std::end(kInputWordBreakCharacters), unit) !=
           std::end(kInputWordBreakCharacters);
}

bool Contains(const std::u16string& text, const char16_t* what)
{
    return text.find(what) != std::u16string::npos;
}

bool IsAsciiAlphanumeric(char16_t ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

/// The units around pos for the word-shape filters; a space before and a line feed after
/// stand in for an empty text.
void Neighbours(QuarnString* text, int32_t pos, char16_t* prev, char16_t* next)
{
    if (!text)
        quarn_throw_null_reference();
    const std::u16string t = Units(text);
    if (t.empty())
    {
        *prev = u' ';
        *next = u'\n';
        return;
    }
    // The first result is the unit at pos itself and the second the one after it, both clamped to
    // the text. With "ab" and pos 2, last is 1 and both results are 'b'; with pos 0 they are 'a'
    // and 'b'.
    const int32_t last = static_cast<int32_t>(t.size()) - 1;
    *prev = t[static_cast<size_t>(std::clamp(pos, 0, last))];
    *next = t[static_cast<size_t>(std::clamp(pos + 1, 0, last))];
}

char16_t ValidatePersonName(QuarnString* text, int32_t pos, char16_t ch)
{
    char16_t prev, next;
    Neighbours(text, pos, &prev, &next);
    if (quarn_char_is_letter(ch))
    {
        if (prev == u' ' && quarn_char_is_lower(ch))
            return quarn_char_to_upper(ch);
        // Units that are not upper case pass as they are here, which also covers letters without
        // case. An upper-case letter is kept after a space or an apostrophe, so "O'" may be
        // followed by 'N', and is lowered elsewhere.
        if (!quarn_char_is_upper(ch))
            return ch;
        if (prev == u' ' || prev == u'\'')
            return ch;
        return quarn_char_to_lower(ch);
    }
    if (ch == u'\'')
    {
        if (prev != u' ' && prev != u'\'' && next != u'\'' && !Contains(Units(text), kApostrophe))
            return ch;
        return 0;
    }
    // Refuses a space next to another space or next to an apostrophe. At the end of "Ann " the
    // unit read at the clamped position is the space, so a second one returns 0; a leading space
    // in an empty text fails the same way.
    if (ch == u' ')
    {
        if (prev != u' ' && prev != u'\'' && next != u' ' && next != u'\'')
            return ch;
        return 0;
    }
    return 0;
}

// Accepts ASCII letters and digits and the listed specials anywhere, '@' once per text, and '.'
// when neither neighbour is a dot. It checks one unit at a time and does not judge whether the
// whole text forms an address.
char16_t ValidateEmail(QuarnString* text, int32_t pos, char16_t ch)
{
    char16_t prev, next;
    if (IsAsciiAlphanumeric(ch))
        return ch;
    if (ch == u'@')
    {
        if (!text)
            quarn_throw_null_reference();
        return Contains(Units(text), u"@") ? 0 : ch;
    }
    if (std::u16string_view(kEmailSpecialCharacters).find(ch) != std::u16string_view::npos)
        return ch;
    if (ch == u'.')
    {
        Neighbours(text, pos, &prev, &next);
        return (prev != u'.' && next != u'.') ? ch : 0;
    }
    return 0;
}

// Tells whether the event system's current selection is this field's game object. Without an event
// system the answer is false, which makes InputField_get_text fall back to the stored text.
bool IsSelected(InputField* self)
{
    EventSystem* system = EventSystem_get_current();
    if (!system)
        return false;
    return Object_CompareObjects(reinterpret_cast<Object*>(EventSystem_get_currentSelection(system)),
                                 reinterpret_cast<Object*>(Component_get_gameObject(self)));
}

void Log(const char* line)
{
    Debug_Log(quarn_string_new(line));
}

// Single entry for filtering a unit: a validation delegate, when set, replaces the built-in filter
// altogether; without either the unit passes unchanged. The result may be a different unit, and 0
// means it is dropped.
char16_t Validate(InputField* self, QuarnString* text, int32_t pos, char16_t ch)
{
    if (self->m_OnValidateInput)
        return QuarnDelegateInvoke<char16_t, QuarnString*, int32_t, char16_t>(self->m_OnValidateInput, text, pos, ch);
    if (self->m_CharacterFilter != CharacterFilter::None)
        return InputField_ValidateCharacter(self, text, pos, ch);
    return ch;
}

// Runs the base event's parameterless constructor, found by name once and kept in a static. No
// exception slot is passed to the invocation.
void InputFieldTextEvent_ctor(InputFieldTextEvent* self)
{
    static const QuarnMethod* s_Base =
        quarn_class_method_from_name(QuarnClassOf<Events::SerializableEvent<Events::EventObject>>, ".ctor", 0);
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}

InputFieldTextEvent* NewTextEvent()
{
    auto* event = static_cast<InputFieldTextEvent*>(quarn_object_new(QuarnClassOf<InputFieldTextEvent>));
    InputFieldTextEvent_ctor(event);
    return event;
}

void InputFieldMenu(QuarnObject* attribute)
{
    auto* menu = static_cast<AddComponentMenu*>(attribute);
    menu->m_AddComponentMenu = quarn_string_new(kInputFieldMenuPath);
    menu->m_Ordering = kInputFieldMenuOrder;
}
} // namespace

// Sets the defaults before the base constructor runs, so whatever that constructor reaches on this
// object finds them in place. The text starts as the empty string rather than null, and a
// character limit of 0 means no limit.
void InputField_ctor(InputField* self)
{
    self->m_ContentType = InputContentType::Standard;
    self->m_InputType = InputKind::Standard;
    self->m_AsteriskChar = u'*';
    self->m_KeyboardType = TouchScreenKeyboardType::Default;
    self->m_LineType = LineMode::SingleLine;
    self->m_CharacterFilter = CharacterFilter::None;
    self->m_CharacterLimit = 0;
    self->m_CaretColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    self->m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    self->m_Text = quarn_string_empty();
    self->m_CaretBlinkRate = 0.85f;
    self->m_CaretWidth = 1;
    self->m_OnEndEdit = NewTextEvent();
    self->m_OnValueChanged = NewTextEvent();
    self->m_PolledEvent = Event_new();
    Selectable_ctor(self);
}

// Positions.

int32_t InputField_get_anchorWithComposition(InputField* self)
{
    // The stored index does not count text still being composed, so the composition's length is
    // added on reading. With a stored anchor of 3 and a composition of 2 units this returns 5, the
    // place after the composed text in the label.
    return self->m_AnchorIndex + CompositionLength();
}
void InputField_set_anchorWithComposition(InputField* self, int32_t value)
{
    // Stores the value first and then clamps it in place to the text, so callers may pass
    // positions such as -1 or one past the end and let the setter settle them.
    self->m_AnchorIndex = value;
    InputField_ClampToText(self, &self->m_AnchorIndex);
}
int32_t InputField_get_focusWithComposition(InputField* self)
{
    return self->m_FocusIndex + CompositionLength();
}
void InputField_set_focusWithComposition(InputField* self, int32_t value)
{
    self->m_FocusIndex = value;
    InputField_ClampToText(self, &self->m_FocusIndex);
}
bool InputField_get_hasSelection(InputField* self)
{
    // Both sides include the same composition length, so it cancels out and the comparison is in
    // effect between the two stored indexes.
    return InputField_get_anchorWithComposition(self) != InputField_get_focusWithComposition(self);
}
int32_t InputField_get_caretPosition(InputField* self)
{
    return InputField_get_focusWithComposition(self);
}
void InputField_set_caretPosition(InputField* self, int32_t value)
{
    // Moves both ends to one place, which leaves no selection. While text is being composed both
    // calls return without doing anything, so the caret stays where it is.
    InputField_set_selectionAnchorPosition(self, value);
    InputField_set_selectionFocusPosition(self, value);
}
int32_t InputField_get_selectionAnchorPosition(InputField* self)
{
    return InputField_get_anchorWithComposition(self);
}
void InputField_set_selectionAnchorPosition(InputField* self, int32_t value)
{
    // Outside callers may not move this end during composition, because the composed text is
    // inserted at the stored anchor when the label is refreshed.
    if (CompositionLength() != 0)
        return;
    InputField_set_anchorWithComposition(self, value);
}
int32_t InputField_get_selectionFocusPosition(InputField* self)
{
    return InputField_get_focusWithComposition(self);
}
void InputField_set_selectionFocusPosition(InputField* self, int32_t value)
{
    if (CompositionLength() != 0)
        return;
    InputField_set_focusWithComposition(self, value);
}
// The upper bound is the length itself, not length - 1, because the position after the last unit
// is a valid place for the caret.
void InputField_ClampToText(InputField* self, int32_t* index)
{
    *index = std::clamp(*index, 0, TextLength(self));
}

// Text.

QuarnString* InputField_get_text(InputField* self)
{
    // While an on-screen keyboard is active for the selected field, the keyboard's text is the
    // current one; m_Text catches up in LateUpdate. In all other cases the stored text is
    // returned.
    if (self->m_Keyboard && TouchScreenKeyboard_get_active(self->m_Keyboard) && !InputField_EditsInPlace() &&
        IsSelected(self))
        return TouchScreenKeyboard_get_text(self->m_Keyboard);
    return self->m_Text;
}

void InputField_set_text(InputField* self, QuarnString* value)
{
    // Equal text stops here, so no event is raised. This also keeps a listener that writes the
    // same text back from raising the event again.
    if (quarn_string_equals(InputField_get_text(self), value))
        return;
    self->m_Text = value;
    if (self->m_Keyboard)
        TouchScreenKeyboard_set_text(self->m_Keyboard, self->m_Text);
    const int32_t length = value ? quarn_string_length(value) : 0;
    // An anchor beyond the new end takes both indexes to that end: with the anchor at 8 and a new
    // text of 5 units, both become 5.
    if (self->m_AnchorIndex > length)
        self->m_AnchorIndex = self->m_FocusIndex = length;
    InputField_RaiseValueChanged(self);
    InputField_RefreshLabel(self);
}

void InputField_RaiseValueChanged(InputField* self)
{
    if (self->m_OnValueChanged)
        Events::SerializableEvent_Invoke<Events::EventObject>(self->m_OnValueChanged, InputField_get_text(self));
}

// Passes the stored text rather than going through InputField_get_text. Deactivate calls it after
// a cancelled text has been restored and the keyboard released, so listeners receive the final
// value.
void InputField_RaiseEndEdit(InputField* self)
{
    if (self->m_OnEndEdit)
        Events::SerializableEvent_Invoke<Events::EventObject>(self->m_OnEndEdit, self->m_Text);
}

// Settings.

void InputField_ApplyContentType(InputField* self)
{
    struct Preset
    {
        bool setsLine;
        InputKind kind;
        TouchScreenKeyboardType keyboard;
        CharacterFilter filter;
    };
    using K = TouchScreenKeyboardType;
    // Indexed by the number of the content type, so the rows must stay in the order of that
    // enumeration. The first two rows leave the line type alone; the others force a single line.
    static const Preset kPresets[] = {
        {false, InputKind::Standard, K::Default, CharacterFilter::None},
        {false, InputKind::Autocorrect, K::Default, CharacterFilter::None},
        {true, InputKind::Standard, K::NumberPad, CharacterFilter::Integer},
        {true, InputKind::Standard, K::NumbersAndPunctuation, CharacterFilter::Decimal},
        {true, InputKind::Standard, K::ASCIICapable, CharacterFilter::Alphanumeric},
        {true, InputKind::Standard, K::Default, CharacterFilter::PersonName},
        {true, InputKind::Standard, K::EmailAddress, CharacterFilter::Email},
        {true, InputKind::Password, K::Default, CharacterFilter::None},
        {true, InputKind::Password, K::NumberPad, CharacterFilter::Integer},
    };
    // Converting to an unsigned size makes a negative number huge, so the one comparison below
    // turns away numbers on both sides of the table.
    const auto type = static_cast<size_t>(self->m_ContentType);
    if (type >= std::size(kPresets))
        return; // Custom, or a number no preset has, keeps every setting
    const Preset& p = kPresets[type];
    // The fields are written directly. Going through the setters would make each of them switch
    // the content type to Custom and undo the choice being applied.
    if (p.setsLine)
        self->m_LineType = LineMode::SingleLine;
    self->m_InputType = p.kind;
    self->m_KeyboardType = p.keyboard;
    self->m_CharacterFilter = p.filter;
}

void InputField_set_contentType(InputField* self, InputContentType value)
{
    // The preset is applied when the type actually changes. Setting the same type again does not
    // restore settings that were altered behind its back.
    if (PropertySetter_SetValueIfChanged(&self->m_ContentType, value))
        InputField_ApplyContentType(self);
}

// Called once a single setting has been changed by hand, so that the type no longer claims a
// preset. Custom has no row in the preset table, so the other settings keep their values.
void InputField_SwitchToCustom(InputField* self)
{
    if (self->m_ContentType != InputContentType::Custom)
        InputField_set_contentType(self, InputContentType::Custom);
}

void InputField_set_lineType(InputField* self, LineMode value)
{
    if (!PropertySetter_SetValueIfChanged(&self->m_LineType, value))
        return;
    // Standard and Autocorrect do not fix the line type, so they survive a change of it. A type
    // such as the integer one does fix it: making that multi-line turns the type to Custom while
    // its filter and keyboard stay as they were.
    const InputContentType t = self->m_ContentType;
    if (t != InputContentType::Custom && t != InputContentType::Standard && t != InputContentType::Autocorrect)
        InputField_set_contentType(self, InputContentType::Custom);
}

void InputField_set_inputType(InputField* self, InputKind value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_InputType, value))
        InputField_SwitchToCustom(self);
}
void InputField_set_keyboardType(InputField* self, TouchScreenKeyboardType value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_KeyboardType, value))
        InputField_SwitchToCustom(self);
}
void InputField_set_characterFilter(InputField* self, CharacterFilter value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_CharacterFilter, value))
        InputField_SwitchToCustom(self);
}
void InputField_set_characterLimit(InputField* self, int32_t value)
{
    // Negative limits become 0, which means unlimited. Lowering the limit does not shorten the
    // text here; it takes effect on later input.
    if (PropertySetter_SetValueIfChanged(&self->m_CharacterLimit, std::max(0, value)))
        InputField_RefreshLabel(self);
}
void InputField_set_asteriskChar(InputField* self, char16_t value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_AsteriskChar, value))
        InputField_RefreshLabel(self);
}
void InputField_set_caretBlinkRate(InputField* self, float value)
{
    // Without focus nothing needs to happen, as the next activation starts blinking anyway. With
    // focus, going from a rate of 0 to a positive one has to start the coroutine; going the other
    // way ends it at its next step.
    if (PropertySetter_SetValueIfChanged(&self->m_CaretBlinkRate, value) && self->m_HasFocus)
        InputField_EnsureCaretBlinking(self);
}
void InputField_set_readOnly(InputField* self, bool value)
{
    self->m_ReadOnly = value;
}
void InputField_set_caretWidth(InputField* self, int32_t value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_CaretWidth, value))
        InputField_MarkCaretGeometryDirty(self);
}
void InputField_set_caretColor(InputField* self, Color value)
{
    if (PropertySetter_SetColorIfChanged(&self->m_CaretColor, value))
        InputField_MarkCaretGeometryDirty(self);
}
void InputField_set_customCaretColor(InputField* self, bool value)
{
    if (self->m_CustomCaretColor == value)
        return;
    self->m_CustomCaretColor = value;
    InputField_MarkCaretGeometryDirty(self);
}
void InputField_set_selectionColor(InputField* self, Color value)
{
    if (PropertySetter_SetColorIfChanged(&self->m_SelectionColor, value))
        InputField_MarkCaretGeometryDirty(self);
}
bool InputField_get_isMultiLine(InputField* self)
{
    return self->m_LineType == LineMode::MultiLineEnterSubmits || self->m_LineType == LineMode::MultiLineEnterBreaks;
}
Color InputField_get_caretColor(InputField* self)
{
    // Unless a custom colour is switched on, the caret takes the label's colour, and then a
    // missing label raises null-reference.
    if (self->m_CustomCaretColor)
        return self->m_CaretColor;
    if (!self->m_TextComponent)
        quarn_throw_null_reference();
    return Graphic_get_color(reinterpret_cast<Graphic*>(self->m_TextComponent));
}

// Validation.

char16_t InputField_ValidateCharacter(InputField* self, QuarnString* text, int32_t pos, char16_t ch)
{
    // A disabled field lets everything through. Otherwise each filter returns the unit to insert,
    // perhaps altered, or 0 to refuse it.
    if (self->m_CharacterFilter == CharacterFilter::None || !Behaviour_get_enabled(self))
        return ch;
    switch (self->m_CharacterFilter)
    {
    case CharacterFilter::Integer:
    case CharacterFilter::Decimal: {
        const std::u16string t = Units(text);
        // Nothing may go in front of a leading minus: with the text "-5" and pos 0, even a digit
        // is refused.
        const bool beforeMinus = pos == 0 && !t.empty() && t[0] == u'-';
        // A minus typed over a selection that touches the start will end up first, although pos is
        // the anchor and may lie further on. With "12" selected from anchor 2 to focus 0, pos is 2
        // but the minus is accepted, since the selection is deleted before the insertion.
        const bool selectionAtStart =
            InputField_get_anchorWithComposition(self) == 0 || InputField_get_focusWithComposition(self) == 0;
        if (beforeMinus)
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        if (ch == u'-')
            return (pos == 0 || selectionAtStart) ? ch : 0;
        // Decimal takes one point per text: "15" accepts it, "1.5" refuses another. Integer
        // refuses it outright. The point is fixed and does not follow the language settings.
        if (ch == u'.')
            return (self->m_CharacterFilter == CharacterFilter::Decimal && !Contains(t, kDecimalPoint)) ? ch : 0;
        return 0;
    }
    case CharacterFilter::Alphanumeric:
        return IsAsciiAlphanumeric(ch) ? ch : 0;
    case CharacterFilter::PersonName:
        return ValidatePersonName(text, pos, ch);
    case CharacterFilter::Email:
        return ValidateEmail(text, pos, ch);
    default:
        return 0;
    }
}

// Editing.

void InputField_SelectAll(InputField* self)
{
    // The anchor goes to the end and the focus to the start. The label scrolls to the focus, so
    // selecting a long text shows its beginning.
    self->m_AnchorIndex = TextLength(self);
    self->m_FocusIndex = 0;
    InputField_ClampToText(self, &self->m_AnchorIndex);
}

namespace
{
void MoveCaretTo(InputField* self, int32_t position, bool shift)
{
    if (!shift)
    {
        InputField_set_anchorWithComposition(self, position);
        // Reads the anchor back instead of reusing position, so the focus receives the clamped
        // value and both ends agree.
        InputField_set_focusWithComposition(self, InputField_get_anchorWithComposition(self));
    }
    else
        InputField_set_focusWithComposition(self, position);
    InputField_RefreshLabel(self);
}

// With shift the anchor stays and the selection grows or shrinks from the focus. Unlike
// MoveCaretTo this does not refresh the label, so its callers' callers do so after the move.
void SetCaretEnds(InputField* self, int32_t position, bool shift)
{
    if (!shift)
        InputField_set_anchorWithComposition(self, position);
    InputField_set_focusWithComposition(self, position);
}

/// Without shift a selection first collapses to one of its ends; true when that is all.
bool CollapseSelection(InputField* self, bool shift, bool toMinimum)
{
    if (!InputField_get_hasSelection(self) || shift)
        return false;
    const int32_t a = InputField_get_anchorWithComposition(self);
    const int32_t b = InputField_get_focusWithComposition(self);
    // With anchor 2 and focus 5, moving left lands on 2 and moving right on 5, whichever way the
    // selection was made.
    const int32_t end = toMinimum ? std::min(a, b) : std::max(a, b);
    InputField_set_anchorWithComposition(self, end);
    InputField_set_focusWithComposition(self, end);
    return true;
}

// Writes the shortened text and nothing else: the caller must move the indexes, raise the event
// and refresh the label. from must not exceed the text's length, or erase throws; a count running
// past the end is cut off there.
void RemoveUnits(InputField* self, int32_t from, int32_t count)
{
    std::u16string t = Units(InputField_get_text(self));
    t.erase(static_cast<size_t>(from), static_cast<size_t>(count));
    self->m_Text = NewString(t);
}
} // namespace

void InputField_MoveCaretToEnd(InputField* self, bool shift)
{
    MoveCaretTo(self, TextLength(self), shift);
}
void InputField_MoveCaretToStart(InputField* self, bool shift)
{
    MoveCaretTo(self, 0, shift);
}

void InputField_MoveCaretLeft(InputField* self, bool shift, bool word)
{
    // Without shift, a selection is just collapsed to its left end and the key is used up.
    // Otherwise the position may come out as -1 at the start of the text, which the setter clamps
    // to 0.
    if (CollapseSelection(self, shift, true))
        return;
    const int32_t position =
        word ? InputField_PreviousWordStart(self) : InputField_get_focusWithComposition(self) - 1;
    SetCaretEnds(self, position, shift);
}

void InputField_MoveCaretRight(InputField* self, bool shift, bool word)
{
    if (CollapseSelection(self, shift, false))
        return;
    const int32_t position = word ? InputField_NextWordStart(self) : InputField_get_focusWithComposition(self) + 1;
    SetCaretEnds(self, position, shift);
}

void InputField_MoveCaretUp(InputField* self, bool shift, bool toFirstCharacter)
{
    // The result is ignored, unlike in the sideways moves: the selection collapses and the caret
    // still moves a line from there. A single-line field has no line above, so the caret goes to
    // 0.
    CollapseSelection(self, shift, true);
    const int32_t position = InputField_get_isMultiLine(self)
                                 ? InputField_IndexOneLineUp(self, InputField_get_focusWithComposition(self),
                                                             toFirstCharacter)
                                 : 0;
    SetCaretEnds(self, position, shift);
}

void InputField_MoveCaretDown(InputField* self, bool shift, bool toLastCharacter)
{
    // Collapses to the selection's far end before moving, so the move starts from its last line.
    // In a single-line field the caret goes to the end of the text.
    CollapseSelection(self, shift, false);
    const int32_t position = InputField_get_isMultiLine(self)
                                 ? InputField_IndexOneLineDown(self, InputField_get_focusWithComposition(self),
                                                               toLastCharacter)
                                 : TextLength(self);
    SetCaretEnds(self, position, shift);
}

int32_t InputField_NextWordStart(InputField* self)
{
    const std::u16string t = Units(InputField_get_text(self));
    const int32_t length = static_cast<int32_t>(t.size());
    // Starting one past the focus guarantees progress. In "ab cd" with focus 0 the search starts
    // at 1, finds the space at 2 and returns 3; from focus 3 no separator follows and the length,
    // 5, is returned.
    const int32_t from = InputField_get_focusWithComposition(self) + 1;
    if (from >= length)
        return length;
    for (int32_t i = from; i < length; ++i)
        if (IsSeparator(t[static_cast<size_t>(i)]))
            return i + 1;
    return length;
}

int32_t InputField_PreviousWordStart(InputField* self)
{
    const std::u16string t = Units(InputField_get_text(self));
    // Starting two before the focus skips a separator that stands right before the caret. In "ab
    // cd", focus 5 searches from 3, meets the space at 2 and returns 3; focus 3 searches from 1,
    // finds none and returns 0.
    const int32_t from = InputField_get_focusWithComposition(self) - 2;
    if (from < 0)
        return 0;
    // The focus includes the composition's length and can lie past the stored text, so the start
    // is held to the last unit.
    for (int32_t i = std::min(from, static_cast<int32_t>(t.size()) - 1); i >= 0; --i)
        if (IsSeparator(t[static_cast<size_t>(i)]))
            return i + 1;
    return 0;
}

QuarnString* InputField_SelectedText(InputField* self)
{
    if (!InputField_get_hasSelection(self))
        return quarn_string_empty();
    const std::u16string t = Units(InputField_get_text(self));
    const int32_t length = static_cast<int32_t>(t.size());
    // Both ends include the composition's length and are clamped, as the text read here does not
    // contain the composition.
    const int32_t a = std::clamp(InputField_get_anchorWithComposition(self), 0, length);
    const int32_t b = std::clamp(InputField_get_focusWithComposition(self), 0, length);
    const int32_t lo = std::min(a, b);
    return NewString(t.substr(static_cast<size_t>(lo), static_cast<size_t>(std::max(a, b) - lo)));
}

void InputField_DeleteSelection(InputField* self)
{
    // Raises no event and refreshes nothing, so that a replacement by typing does not announce the
    // half-way text. The keys that delete or cut do both afterwards.
    if (self->m_ReadOnly || !InputField_get_hasSelection(self))
        return;
    const int32_t length = TextLength(self);
    const int32_t a = std::clamp(InputField_get_anchorWithComposition(self), 0, length);
    const int32_t b = std::clamp(InputField_get_focusWithComposition(self), 0, length);
    // The end that is already the lower one stays and the other is moved onto it. In "hello" with
    // anchor 1 and focus 4, three units go, "ho" remains and both ends are 1.
    if (a < b)
    {
        RemoveUnits(self, a, b - a);
        InputField_set_focusWithComposition(self, InputField_get_anchorWithComposition(self));
    }
    else
    {
        RemoveUnits(self, b, a - b);
        InputField_set_anchorWithComposition(self, InputField_get_focusWithComposition(self));
    }
}

void InputField_DeleteBackward(InputField* self)
{
    if (self->m_ReadOnly)
        return;
    if (InputField_get_hasSelection(self))
        InputField_DeleteSelection(self);
    else
    {
        const int32_t anchor = InputField_get_anchorWithComposition(self);
        // At the start there is nothing to remove, and during composition the anchor can lie past
        // the stored text. Both return without raising the event.
        if (anchor <= 0 || anchor > TextLength(self))
            return;
        RemoveUnits(self, anchor - 1, 1);
        InputField_set_anchorWithComposition(self, anchor - 1);
        InputField_set_focusWithComposition(self, anchor - 1);
    }
    InputField_RaiseValueChanged(self);
    InputField_RefreshLabel(self);
}

void InputField_DeleteForward(InputField* self)
{
    if (self->m_ReadOnly)
        return;
    if (InputField_get_hasSelection(self))
        InputField_DeleteSelection(self);
    else
    {
        const int32_t anchor = InputField_get_anchorWithComposition(self);
        if (anchor < 0 || anchor >= TextLength(self))
            return;
        // The caret needs no change, since the following text moves up to it.
        RemoveUnits(self, anchor, 1);
    }
    InputField_RaiseValueChanged(self);
    InputField_RefreshLabel(self);
}

// Expects a unit that has already been through Validate. It raises the value-changed event for
// each unit inserted but leaves refreshing the label to the caller, so pasting ten units costs one
// layout at the end of the key loop instead of ten.
void InputField_InsertCharacter(InputField* self, char16_t ch)
{
    if (self->m_ReadOnly)
        return;
    // The selection goes before the limit is tested, so a full field still accepts a character
    // typed over selected ones.
    InputField_DeleteSelection(self);
    if (self->m_CharacterLimit > 0 && TextLength(self) >= self->m_CharacterLimit)
        return;
    std::u16string t = Units(InputField_get_text(self));
    // Uses the stored index, without the composition's length, because the composition is not part
    // of this text.
    const auto at = static_cast<size_t>(std::clamp(self->m_AnchorIndex, 0, static_cast<int32_t>(t.size())));
    t.insert(at, 1, ch);
    self->m_Text = NewString(t);
    const int32_t next = InputField_get_anchorWithComposition(self) + 1;
    InputField_set_anchorWithComposition(self, next);
    InputField_set_focusWithComposition(self, next);
    InputField_RaiseValueChanged(self);
}

namespace
{
void AppendCharacterBody(InputField* self, char16_t ch)
{
    // Where an on-screen keyboard is supported, typed text arrives through LateUpdate instead, and
    // this path stays shut so nothing is entered twice.
    if (self->m_ReadOnly || !InputField_EditsInPlace())
        return;
    const char16_t accepted = Validate(self, InputField_get_text(self), InputField_get_anchorWithComposition(self), ch);
    if (accepted != 0)
        InputField_InsertCharacter(self, accepted);
}

void AppendStringBody(InputField* self, QuarnString* s)
{
    if (self->m_ReadOnly || !InputField_EditsInPlace())
        return;
    // Control units other than tab, line feed and carriage return are dropped. The rest go one by
    // one through the overridable AppendCharacter, so each is validated against the text as it
    // stands by then and an override sees them all.
    for (char16_t unit : Units(s))
        if (unit >= u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r')
            InputField_AppendCharacter(self, unit);
}

int32_t InputFieldSlot(const char* name)
{
    // Finds the slot of an overridable method that takes one argument. The name must match the one
    // given in DeclareInputField.
    return quarn_virtual_slot(QuarnClassOf<InputField>, name, 1);
}
} // namespace

void InputField_AppendCharacter(InputField* self, char16_t ch)
{
    // The slot is looked up once and the call goes through it, so a derived class's override runs;
    // AppendCharacterBody is what runs without one.
    static const int32_t s_Slot = InputFieldSlot("AppendCharacter");
    quarn_call_virtual<void>(s_Slot, self, ch);
}

void InputField_AppendString(InputField* self, QuarnString* s)
{
    static const int32_t s_Slot = InputFieldSlot("AppendString");
    quarn_call_virtual<void>(s_Slot, self, s);
}

// Platform queries.

bool InputField_EditsInPlace()
{
    // Decides between the two ways of input: true means key events are read in OnSelectedUpdate,
    // false means text is taken from an on-screen keyboard in LateUpdate.
    return !TouchScreenKeyboard_get_isSupported();
}

bool InputField_get_hidesMobileInput(InputField* self)
{
    // The setting counts on the listed platforms alone; the rest answer true. UpdateCaretGeometry
    // draws no caret when this is false.
    switch (Application_get_platform())
    {
    case 8: case 11: case 22: case 23: case 31:
        return self->m_HideMobileInput;
    default:
        return true;
    }
}

bool InputField_get_activatesOnSelect()
{
    // On the one excluded platform, being selected does not start editing by itself; a click or a
    // submit is needed.
    return Application_get_platform() != 31;
}

// Label and line lookups.

namespace
{
int32_t LineCount(TextGenerator* g)
{
    return g ? TextGenerator_get_lineCount(g) : 0;
}
UILineInfo LineAt(TextGenerator* g, int32_t i)
{
    return QuarnListGet<UILineInfo>(TextGenerator_get_lines(g), i);
}
UICharInfo CharAt(TextGenerator* g, int32_t i)
{
    return QuarnListGet<UICharInfo>(TextGenerator_get_characters(g), i);
}
int32_t CharCount(TextGenerator* g)
{
    return quarn_list_count(TextGenerator_get_characters(g));
}
} // namespace

TextGenerator* InputField_get_labelGenerator(InputField* self)
{
    // Separate from the generator the label draws with. This one lays out the entire text, so
    // scrolling and line moves can reach characters outside the window, while the label's own
    // knows just the visible slice.
    if (!self->m_LabelGenerator)
    {
        self->m_LabelGenerator = static_cast<TextGenerator*>(quarn_object_new(QuarnClassOf<TextGenerator>));
        TextGenerator_ctor(self->m_LabelGenerator);
    }
    return self->m_LabelGenerator;
}

int32_t InputField_LineOfCharacter(int32_t index, TextGenerator* g)
{
    const int32_t count = LineCount(g);
    for (int32_t i = 0; i < count - 1; ++i)
        if (LineAt(g, i + 1).startCharIdx > index)
            return i;
    return std::max(0, count - 1);
}

int32_t InputField_LineStartIndex(TextGenerator* g, int32_t line)
{
    // Needs at least one line. The clamp then makes a line number out of range read the first or
    // the last line.
    line = std::clamp(line, 0, LineCount(g) - 1);
    return LineAt(g, line).startCharIdx;
}

int32_t InputField_LineEndIndex(TextGenerator* g, int32_t line)
{
    // The end is exclusive: it is the next line's start, so a line's closing break belongs to the
    // line itself. For the last line it is the number of visible characters.
    line = std::max(line, 0);
    if (line + 1 < LineCount(g))
        return LineAt(g, line + 1).startCharIdx;
    return TextGenerator_get_characterCountVisible(g);
}

// Moves the window from m_VisibleStart to m_VisibleEnd (exclusive) so that it holds the caret at c
// and fills the label's extents. RefreshLabel must have populated the generator with the whole
// text first, since the widths and heights are read from it.
void InputField_ScrollVisibleRangeToCaret(InputField* self, int32_t c)
{
    TextGenerator* g = InputField_get_labelGenerator(self);
    if (LineCount(g) == 0)
        return;
    const Rect extents = TextGenerator_get_rectExtents(g);
    const int32_t visible = TextGenerator_get_characterCountVisible(g);
    const int32_t chars = CharCount(g);
    // An index outside the character list counts as width 0, so the loops below need no bounds
    // checks of their own.
    auto advance = [&](int32_t i) { return i >= 0 && i < chars ? CharAt(g, i).charWidth : 0.0f; };
    if (!InputField_get_isMultiLine(self))
    {
        if (self->m_VisibleEnd > visible)
            self->m_VisibleEnd = visible;
        float w = 0;
        // The caret has passed the right edge, or sits on it in a scrolled window: the end is put
        // at c and the start found by walking back. With 10-wide characters, extents of 35 and c =
        // 10, indexes 9, 8 and 7 use 30 and index 6 would make 40, so the window starts at 7.
        if (c > self->m_VisibleEnd || (c == self->m_VisibleEnd && self->m_VisibleStart > 0))
        {
            self->m_VisibleEnd = c;
            self->m_VisibleStart = c;
            for (int32_t i = c - 1; i >= 0; --i)
            {
                if (w + advance(i) > extents.m_Width)
                    break;
                w += advance(i);
                self->m_VisibleStart = i;
            }
        }
        else
        {
            if (c < self->m_VisibleStart)
                self->m_VisibleStart = c;
            // The end is reset to the start because the loop below measures the window afresh from
            // there.
            self->m_VisibleEnd = self->m_VisibleStart;
        }
        // Extends the end while characters still fit. Shared by both cases: w already holds the
        // width gathered while walking back, or 0 when growing from the start.
        while (self->m_VisibleEnd < visible)
        {
            w += advance(self->m_VisibleEnd);
            if (w > extents.m_Width)
                break;
            ++self->m_VisibleEnd;
        }
        return;
    }
    int32_t h = static_cast<int32_t>(extents.m_Height);
    const int32_t lines = LineCount(g);
    const int32_t line = InputField_LineOfCharacter(c, g);
    if (c >= self->m_VisibleEnd)
    {
        self->m_VisibleEnd = InputField_LineEndIndex(g, line);
        for (int32_t i = std::min(line, lines - 1); i >= 0; --i)
        {
            h -= LineAt(g, i).height;
            if (h < 0)
                break;
            self->m_VisibleStart = InputField_LineStartIndex(g, i);
        }
        return;
    }
    if (c < self->m_VisibleStart)
        self->m_VisibleStart = InputField_LineStartIndex(g, line);
    int32_t startLine = InputField_LineOfCharacter(self->m_VisibleStart, g);
    int32_t endLine = startLine;
    self->m_VisibleEnd = InputField_LineEndIndex(g, endLine);
    h -= LineAt(g, endLine).height;
    for (;;)
    {
        if (endLine < lines - 1)
        {
            ++endLine;
            if (h < LineAt(g, endLine).height)
                break;
            self->m_VisibleEnd = InputField_LineEndIndex(g, endLine);
            h -= LineAt(g, endLine).height;
        }
        else if (startLine > 0)
        {
            --startLine;
            if (h < LineAt(g, startLine).height)
                break;
            self->m_VisibleStart = InputField_LineStartIndex(g, startLine);
            h -= LineAt(g, startLine).height;
        }
        else
            break;
    }
}

int32_t InputField_IndexOneLineUp(InputField* self, int32_t o, bool toStart)
{
    TextGenerator* g = InputField_get_labelGenerator(self);
    if (o >= TextGenerator_get_characterCountVisible(g) || o >= CharCount(g))
        return 0;
    const float x = CharAt(g, o).cursorPos.x;
    const int32_t line = InputField_LineOfCharacter(o, g);
    if (line <= 0)
        return toStart ? 0 : o;
    const int32_t start = LineAt(g, line).startCharIdx;
    // Looks along the line above for the first character at or right of the caret's x. If that
    // line spans 0 to 3 with x at 0, 10, 20 and 30, an x of 15 gives index 2; an x of 25 finds
    // none among 0 to 2 and gives 3, the line's last character.
    for (int32_t i = LineAt(g, line - 1).startCharIdx; i < start - 1; ++i)
        if (CharAt(g, i).cursorPos.x >= x)
            return i;
    return start - 1;
}

int32_t InputField_IndexOneLineDown(InputField* self, int32_t o, bool toEnd)
{
    TextGenerator* g = InputField_get_labelGenerator(self);
    const int32_t length = TextLength(self);
    if (o >= TextGenerator_get_characterCountVisible(g) || o >= CharCount(g))
        return length;
    const float x = CharAt(g, o).cursorPos.x;
    const int32_t line = InputField_LineOfCharacter(o, g);
    // On the last line there is nowhere further down: the caret goes to the end of the text if
    // toEnd is set and otherwise stays put.
    if (line + 1 >= LineCount(g))
        return toEnd ? length : o;
    const int32_t end = InputField_LineEndIndex(g, line + 1);
    // The same search by x as for the line above, here on the line below; a line too short to
    // reach x gives its end index.
    for (int32_t i = LineAt(g, line + 1).startCharIdx; i < end && i < CharCount(g); ++i)
        if (CharAt(g, i).cursorPos.x >= x)
            return i;
    return end;
}

// Rebuilds what the label shows from the text, the composition, the input kind and the focus. It
// needs a label with a font and otherwise does nothing. It runs after edits and caret moves, and
// is also registered as a listener for the label's dirty vertices.
void InputField_RefreshLabel(InputField* self)
{
    Text* label = self->m_TextComponent;
    if (!label || Object_CompareObjects(reinterpret_cast<Object*>(Text_get_font(label)), nullptr) ||
        self->m_RefreshingLabel)
        return;
    // Because this method listens to the label's dirty vertices, the text set below can lead back
    // into it; the flag makes that inner call return at once. It has to be cleared on the way out
    // or the label would stay frozen.
    self->m_RefreshingLabel = true;
    std::u16string full = Units(InputField_get_text(self));
    const std::u16string composition = Units(Input_get_compositionString());
    // The composed text is shown at the anchor but never stored, which is why positions are read
    // with its length added.
    if (!composition.empty())
        full.insert(static_cast<size_t>(std::clamp(self->m_AnchorIndex, 0, static_cast<int32_t>(full.size()))),
                    composition);
    // One mask unit per text unit keeps the length the same, so caret indexes and the window apply
    // to the masked text unchanged.
    std::u16string shown =
        self->m_InputType == InputKind::Password ? std::u16string(full.size(), self->m_AsteriskChar) : full;
    const bool empty = full.empty();
    if (self->m_Placeholder)
        Behaviour_set_enabled(reinterpret_cast<Behaviour*>(self->m_Placeholder), empty && !self->m_HasFocus);
    // Without focus the window opens to the whole text, so the next focus does not begin from an
    // old scroll position.
    if (!self->m_HasFocus)
    {
        self->m_VisibleStart = 0;
        self->m_VisibleEnd = quarn_string_length(self->m_Text);
    }
    if (!empty)
    {
        const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(reinterpret_cast<Graphic*>(label)));
        TextGenerationParams settings = Text_GetGenerationSettings(label, Vector2{rect.m_Width, rect.m_Height});
        // Characters beyond the label's rectangle have to be laid out as well, since scrolling
        // needs their widths and lines.
        settings.generateOutOfBounds = true;
        TextGenerator_Populate(InputField_get_labelGenerator(self), NewString(shown), settings);
        // Must follow Populate, as it reads the fresh layout, and come before the slice is cut, as
        // it decides the window.
        InputField_ScrollVisibleRangeToCaret(self, InputField_get_focusWithComposition(self));
        const auto from = static_cast<size_t>(std::clamp(self->m_VisibleStart, 0, static_cast<int32_t>(shown.size())));
        // Holds the end between the start and the length, so the substring's length cannot be
        // negative even if the window was left over from a longer text.
        const auto to = static_cast<size_t>(
            std::clamp(std::min(self->m_VisibleEnd, static_cast<int32_t>(shown.size())), static_cast<int32_t>(from),
                       static_cast<int32_t>(shown.size())));
        shown = shown.substr(from, to - from);
        // Starts the blink anew, so the caret is solid right after typing or moving.
        InputField_RestartCaretBlink(self);
    }
    // The label receives just the window. Code that reads the label's draw generator must add
    // m_VisibleStart to get text indexes, or subtract it to get label indexes.
    Text_set_text(label, NewString(shown));
    InputField_MarkCaretGeometryDirty(self);
    self->m_RefreshingLabel = false;
}

void InputField_RestartCaretBlink(InputField* self)
{
    if (!self->m_HasFocus)
        return;
    self->m_CaretVisible = true;
    // The blink phase is counted from here, and the caret shows in the first half of a period.
    // Unscaled time keeps it blinking when the game's time is slowed or stopped.
    self->m_BlinkStartTime = Time_get_unscaledTime();
    InputField_EnsureCaretBlinking(self);
}

void InputField_EnsureCaretBlinking(InputField* self)
{
    if (!self->m_HasFocus)
        return;
    // A rate of 0 or less means a steady caret, which needs no coroutine.
    if (self->m_CaretBlinkRate <= 0)
    {
        self->m_CaretVisible = true;
        return;
    }
    // One routine at a time: the handle is cleared when the routine ends itself or when the field
    // is disabled, and until then the running one picks up changes of rate.
    if (self->m_BlinkCoroutine)
        return;
    auto* routine = static_cast<InputFieldBlinkRoutine*>(quarn_object_new(QuarnClassOf<InputFieldBlinkRoutine>));
    routine->field = self;
    self->m_BlinkCoroutine = MonoBehaviour_StartCoroutine(self, routine);
}

bool InputFieldBlinkRoutine_MoveNext(InputFieldBlinkRoutine* self)
{
    InputField* field = self->field;
    self->current = nullptr;
    if (self->state == 0)
    {
        // The first step shows the caret and waits; blinking begins with the next one.
        field->m_CaretVisible = true;
        self->state = 1;
        return true;
    }
    if (self->state != 1)
        return false;
    if (field->m_HasFocus && field->m_CaretBlinkRate > 0)
    {
        // The rate is in blinks per second: at 0.85 a period lasts about 1.18 seconds, with the
        // caret visible for the first 0.59 and hidden for the rest.
        const float period = 1.0f / field->m_CaretBlinkRate;
        const bool visible = std::fmod(Time_get_unscaledTime() - field->m_BlinkStartTime, period) < period / 2;
        if (visible != field->m_CaretVisible)
        {
            field->m_CaretVisible = visible;
            // With a selection the mesh holds its quads and no caret, so a change of visibility
            // alone needs no rebuild.
            if (!InputField_get_hasSelection(field))
                InputField_MarkCaretGeometryDirty(field);
        }
        return true;
    }
    // Losing focus or a rate of 0 ends the routine. Clearing the handle lets EnsureCaretBlinking
    // start another one later.
    field->m_BlinkCoroutine = nullptr;
    self->state = -1;
    return false;
}

// Focus and the on-screen keyboard.

void InputField_Activate(InputField* self)
{
    Text* label = self->m_TextComponent;
    if (!label || Object_CompareObjects(reinterpret_cast<Object*>(Text_get_font(label)), nullptr) ||
        !UIComponent_IsActive(self) || !Selectable_IsInteractable(self))
        return;
    // Already focused but with its keyboard put away: the same keyboard is brought back with the
    // stored text.
    if (self->m_HasFocus && self->m_Keyboard && !TouchScreenKeyboard_get_active(self->m_Keyboard))
    {
        TouchScreenKeyboard_set_active(self->m_Keyboard, true);
        TouchScreenKeyboard_set_text(self->m_Keyboard, self->m_Text);
    }
    // Just a request: focus is taken in the next LateUpdate, so m_HasFocus may still be false when
    // this returns.
    self->m_ActivationPending = true;
}

void InputField_ActivateNow(InputField* self)
{
    EventSystem* system = EventSystem_get_current();
    // Makes this field the current selection first, because InputField_get_text serves the
    // keyboard's text to the selected field alone.
    if (system && !IsSelected(self))
        EventSystem_SelectObject(system, Component_get_gameObject(self), EventSystem_get_selectionRecord(system));
    if (!InputField_EditsInPlace())
    {
        if (Input_get_supportsTouch())
            TouchScreenKeyboard_set_hideInput(InputField_get_hidesMobileInput(self));
        const bool password = self->m_InputType == InputKind::Password;
        self->m_Keyboard = TouchScreenKeyboard_Open(self->m_Text, self->m_KeyboardType,
                                                    !password && self->m_InputType == InputKind::Autocorrect,
                                                    InputField_get_isMultiLine(self), password);
        Log("InputField: keyboard open");
        // On-screen editing starts with the caret at the end, while editing in place starts with
        // everything selected, so that typing replaces the old text.
        InputField_MoveCaretToEnd(self, false);
    }
    else
    {
        Input_set_imeCompositionMode(kCompositionOn);
        InputField_SelectAll(self);
    }
    // Must be set before the blink is restarted below, which returns at once without focus. The
    // text is saved at the same time so that cancelling can bring it back.
    self->m_HasFocus = true;
    self->m_TextAtActivation = InputField_get_text(self);
    self->m_WasCanceled = false;
    InputField_RestartCaretBlink(self);
    InputField_RefreshLabel(self);
}

void InputField_Deactivate(InputField* self)
{
    if (!self->m_HasFocus)
        return;
    self->m_PressShown = false;
    // Cleared before any listener runs, so a listener that deactivates the field again returns at
    // the check above.
    self->m_HasFocus = false;
    if (self->m_Placeholder)
        Behaviour_set_enabled(reinterpret_cast<Behaviour*>(self->m_Placeholder),
                              !self->m_Text || quarn_string_length(self->m_Text) == 0);
    if (self->m_TextComponent && Selectable_IsInteractable(self))
    {
        // Cancelling puts back the text from the time of activation. InputField_set_text raises
        // value-changed if that differs, and this comes before the end-edit event so that its
        // listeners get the restored text.
        if (self->m_WasCanceled)
            InputField_set_text(self, self->m_TextAtActivation);
        const bool released = self->m_Keyboard;
        if (released)
        {
            TouchScreenKeyboard_set_active(self->m_Keyboard, false);
            self->m_Keyboard = nullptr;
        }
        self->m_AnchorIndex = self->m_FocusIndex = 0;
        InputField_RaiseEndEdit(self);
        Input_set_imeCompositionMode(kCompositionAuto);
        // After the end-edit listeners, so that a log reads as the editing's last word.
        if (released)
            Log("InputField: keyboard closed");
    }
    // With focus gone the rebuild produces an empty mesh, which removes the caret and the
    // selection from the screen.
    InputField_MarkCaretGeometryDirty(self);
}

void InputField_OnSelected(InputField* self, SystemEventRecord* data)
{
    Selectable_BaseHandleSelect(self, data);
    if (InputField_get_activatesOnSelect())
        InputField_Activate(self);
}

void InputField_OnDeselected(InputField* self, SystemEventRecord* data)
{
    // Editing is finished, with its events, before the base class handles the loss of selection.
    // LateUpdate calls this with null data when the keyboard ends the editing.
    InputField_Deactivate(self);
    Selectable_BaseHandleDeselect(self, data);
}

void InputField_LateUpdate(InputField* self)
{
    if (self->m_ActivationPending)
    {
        self->m_ActivationPending = false;
        // A request made while the field already has focus is simply dropped, and the update goes
        // on as usual.
        if (!self->m_HasFocus)
        {
            InputField_ActivateNow(self);
            return;
        }
    }
    // From here on the on-screen keyboard is followed; editing in place is driven by
    // OnSelectedUpdate.
    if (InputField_EditsInPlace() || !self->m_HasFocus)
        return;
    InputField_SyncCaretTransform(self);
    TouchScreenKeyboard* keyboard = self->m_Keyboard;
    // The keyboard has gone away: its last text is taken over and a cancellation noted before
    // editing ends, because Deactivate looks at that flag to decide whether to restore the old
    // text.
    if (!keyboard || !TouchScreenKeyboard_get_active(keyboard))
    {
        if (keyboard)
        {
            if (!self->m_ReadOnly)
                InputField_set_text(self, TouchScreenKeyboard_get_text(keyboard));
            if (TouchScreenKeyboard_get_wasCanceled(keyboard))
                self->m_WasCanceled = true;
        }
        InputField_OnDeselected(self, nullptr);
        return;
    }
    QuarnString* val = TouchScreenKeyboard_get_text(keyboard);
    if (!quarn_string_equals(self->m_Text, val))
    {
        if (self->m_ReadOnly)
            TouchScreenKeyboard_set_text(keyboard, self->m_Text);
        else
        {
            std::u16string built;
            // The text is built up again unit by unit, so each is judged against what has been
            // accepted before it. With the Integer filter, "12a3" from the keyboard becomes "123".
            self->m_Text = quarn_string_empty();
            for (char16_t unit : Units(val))
            {
                // Carriage return and unit 3 are both treated as a line feed, so the submit test
                // below has one case to check.
                if (unit == u'\r' || unit == 3)
                    unit = u'\n';
                const char16_t accepted = Validate(self, self->m_Text, static_cast<int32_t>(built.size()), unit);
                // In this mode a line feed finishes editing instead of entering the text: "abc"
                // followed by one leaves "abc", which is also sent back to the keyboard.
                if (accepted == u'\n' && self->m_LineType == LineMode::MultiLineEnterSubmits)
                {
                    TouchScreenKeyboard_set_text(keyboard, self->m_Text);
                    InputField_OnDeselected(self, nullptr);
                    return;
                }
                if (accepted != 0)
                {
                    built.push_back(accepted);
                    self->m_Text = NewString(built);
                }
            }
            // The limit is applied after filtering, so refused units do not use it up.
            if (self->m_CharacterLimit > 0 && static_cast<int32_t>(built.size()) > self->m_CharacterLimit)
            {
                built.resize(static_cast<size_t>(self->m_CharacterLimit));
                self->m_Text = NewString(built);
            }
            // The caret goes to the end after each change from the keyboard.
            self->m_AnchorIndex = self->m_FocusIndex = static_cast<int32_t>(built.size());
            InputField_ClampToText(self, &self->m_AnchorIndex);
            InputField_ClampToText(self, &self->m_FocusIndex);
            // Writes back to the keyboard only when filtering or the limit changed something, so
            // it shows what was really accepted and the next update finds both texts equal.
            if (!quarn_string_equals(self->m_Text, val))
                TouchScreenKeyboard_set_text(keyboard, self->m_Text);
            InputField_RaiseValueChanged(self);
            InputField_RefreshLabel(self);
        }
    }
    if (TouchScreenKeyboard_get_done(keyboard))
    {
        if (TouchScreenKeyboard_get_wasCanceled(keyboard))
            self->m_WasCanceled = true;
        InputField_OnDeselected(self, nullptr);
    }
}

// Points to characters.

int32_t InputField_LineAtLocalY(InputField* self, Vector2 p, TextGenerator* g)
{
    if (!InputField_get_isMultiLine(self))
        return 0;
    // The generator's lines are measured in pixels, with y growing upwards, so the local point is
    // scaled to match.
    const float y = p.y * Text_get_pixelsPerUnit(self->m_TextComponent);
    float bottomOfPrevious = 0;
    const int32_t count = LineCount(g);
    for (int32_t i = 0; i < count; ++i)
    {
        const UILineInfo line = LineAt(g, i);
        const float top = line.topY;
        // The point lies in the gap above this line and goes to the nearer one. If the line above
        // ends at 20 and this one starts at 18, the middle is 19: 19.5 gives the upper line and
        // 18.5 this one. Above the first line the result can be -1, which the caller takes as
        // index 0.
        if (y > top)
            return y > top - 0.5f * (top - bottomOfPrevious) ? i - 1 : i;
        const float bottom = top - static_cast<float>(line.height);
        if (y > bottom)
            return i;
        bottomOfPrevious = bottom;
    }
    return count;
}

int32_t InputField_CharacterIndexAtLocalPoint(InputField* self, Vector2 p)
{
    // Searches the label's drawn text, so the result counts from the start of the visible window;
    // callers add m_VisibleStart.
    TextGenerator* g = Text_get_drawGenerator(self->m_TextComponent);
    const int32_t count = LineCount(g);
    if (count == 0)
        return 0;
    const int32_t line = InputField_LineAtLocalY(self, p, g);
    if (line < 0)
        return 0;
    const int32_t visible = TextGenerator_get_characterCountVisible(g);
    if (line >= count)
        return visible;
    const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
    const int32_t end = InputField_LineEndIndex(g, line);
    for (int32_t i = LineAt(g, line).startCharIdx; i < end && i < visible && i < CharCount(g); ++i)
    {
        const UICharInfo info = CharAt(g, i);
        const float x = info.cursorPos.x / ppu;
        const float w = info.charWidth / ppu;
        // True when the point is nearer to the character's left edge than to its right. With x =
        // 10 and w = 8, a point at 13 gives 3 < 5 and this index; at 15 it gives 5 < 3, which
        // fails, and the next character is tried.
        if (p.x - x < x + w - p.x)
            return i;
    }
    return end;
}

Vector2 InputField_ScreenPointToTextLocal(InputField* self, Vector2 s)
{
    Graphic* label = reinterpret_cast<Graphic*>(self->m_TextComponent);
    Canvas* canvas = Graphic_get_canvas(label);
    // Without a canvas there is nothing to convert by, so the screen point is handed back
    // unchanged.
    if (Object_CompareObjects(reinterpret_cast<Object*>(canvas), nullptr))
        return s;
    Transform* transform = Component_get_transform(label);
    // In this render mode screen coordinates serve directly as world positions, so no camera is
    // needed.
    if (Canvas_get_renderMode(canvas) == 0)
    {
        const Vector3 local = Transform_InverseTransformPoint(transform, Vector3{s.x, s.y, 0});
        return Vector2{local.x, local.y};
    }
    Camera* camera = Canvas_get_worldCamera(canvas);
    if (Object_CompareObjects(reinterpret_cast<Object*>(camera), nullptr))
        return Vector2{0, 0};
    const Ray ray = Camera_ScreenPointToRay(camera, Vector3{s.x, s.y, 0});
    const Vector3 n = Transform_get_forward(transform);
    const Vector3 o = Transform_get_position(transform);
    const float along = ray.m_Direction.x * n.x + ray.m_Direction.y * n.y + ray.m_Direction.z * n.z;
    if (along == 0)
        return Vector2{0, 0}; // the ray runs along the label's plane
    // Distance along the ray to the label's plane. For a ray from z = -10 heading along +z and a
    // label at z = 0 facing the same way, along is 1 and t is 10, which puts the hit at z = 0.
    const float t = ((o.x - ray.m_Origin.x) * n.x + (o.y - ray.m_Origin.y) * n.y + (o.z - ray.m_Origin.z) * n.z) / along;
    const Vector3 hit{ray.m_Origin.x + ray.m_Direction.x * t, ray.m_Origin.y + ray.m_Direction.y * t,
                      ray.m_Origin.z + ray.m_Direction.z * t};
    const Vector3 local = Transform_InverseTransformPoint(transform, hit);
    return Vector2{local.x, local.y};
}

// Keys.

namespace
{
constexpr int32_t kShift = 1, kControl = 2, kAlt = 4, kCommand = 8;
constexpr int32_t kKeyDown = 4, kValidateCommand = 13, kExecuteCommand = 14;
constexpr char kSelectAllCommand[] = "SelectAll";

int32_t CommandModifier()
{
    // The listed platforms use the Command key for shortcuts and word jumps, the others Control.
    switch (Application_get_platform())
    {
    case 0: case 1: case 3:
        return kCommand;
    default:
        return kControl;
    }
}

void CopySelection(InputField* self)
{
    // A password field puts an empty string on the clipboard, for copying and for cutting, so
    // hidden text does not leave the field that way.
    GUIUtility_set_systemCopyBuffer(self->m_InputType == InputKind::Password ? quarn_string_empty()
                                                                              : InputField_SelectedText(self));
}
} // namespace

bool InputField_IsDrawableCharacter(InputField* self, char16_t ch)
{
    // Decides which units typed keys may insert. Tab and line feed are accepted without asking the
    // font; anything else needs a glyph in the label's font, and a missing font refuses it.
    if (ch == 127)
        return false;
    if (ch == u'\t' || ch == u'\n')
        return true;
    if (!self->m_TextComponent)
        quarn_throw_null_reference();
    Font* font = Text_get_font(self->m_TextComponent);
    return font && Font_HasCharacter(font, ch);
}

EditResult InputField_HandleKeyEvent(InputField* self, Event* ev)
{
    const int32_t modifiers = Event_get_modifiers(ev);
    const bool cmd = (modifiers & CommandModifier()) != 0;
    const bool shift = (modifiers & kShift) != 0;
    // Letter shortcuts require the command key without Alt or Shift, so combinations with Alt that
    // produce characters still reach the text.
    const bool cmdOnly = cmd && (modifiers & (kAlt | kShift)) == 0;
    switch (Event_get_keyCode(ev))
    {
    case 8:
        InputField_DeleteBackward(self);
        return EditResult::Continue;
    case 127:
        InputField_DeleteForward(self);
        return EditResult::Continue;
    case 278:
        InputField_MoveCaretToStart(self, shift);
        return EditResult::Continue;
    case 279:
        InputField_MoveCaretToEnd(self, shift);
        return EditResult::Continue;
    case 97:
        // Without the shortcut modifier the key is an ordinary letter and leaves the switch for
        // the character handling below. The copy, paste and cut keys work the same way.
        if (!cmdOnly)
            break;
        InputField_SelectAll(self);
        return EditResult::Continue;
    case 99:
        if (!cmdOnly)
            break;
        CopySelection(self);
        return EditResult::Continue;
    case 118:
        if (!cmdOnly)
            break;
        // Pasted text takes the same route as typed text, so the filter, the limit and the
        // read-only setting apply to it.
        InputField_AppendString(self, GUIUtility_get_systemCopyBuffer());
        return EditResult::Continue;
    case 120:
        if (!cmdOnly)
            break;
        // Copying has to come first, since the deletion removes the selection it reads.
        CopySelection(self);
        InputField_DeleteSelection(self);
        InputField_RaiseValueChanged(self);
        InputField_RefreshLabel(self);
        return EditResult::Continue;
    case 276:
        InputField_MoveCaretLeft(self, shift, cmd);
        return EditResult::Continue;
    case 275:
        InputField_MoveCaretRight(self, shift, cmd);
        return EditResult::Continue;
    case 273:
        InputField_MoveCaretUp(self, shift, true);
        return EditResult::Continue;
    case 274:
        InputField_MoveCaretDown(self, shift, true);
        return EditResult::Continue;
    case 13:
    case 271:
        // Enter ends editing unless the line type lets it break lines; then it leaves the switch
        // and its character is inserted below.
        if (self->m_LineType != LineMode::MultiLineEnterBreaks)
            return EditResult::Finish;
        break;
    case 27:
        // The flag makes Deactivate, which follows on Finish, restore the text from the time of
        // activation.
        self->m_WasCanceled = true;
        return EditResult::Finish;
    default:
        break;
    }
    char16_t ch = Event_get_character(ev);
    if (!InputField_get_isMultiLine(self))
    {
        // A single-line field swallows tabs and line ends instead of inserting them.
        if (ch == u'\t' || ch == u'\n' || ch == u'\r')
            return EditResult::Continue;
        if (ch == 3)
            ch = u'\n';
    }
    else if (ch == u'\r' || ch == 3)
        ch = u'\n';
    if (InputField_IsDrawableCharacter(self, ch))
        InputField_AppendCharacter(self, ch);
    // An event without a character during composition means the composed text may have changed;
    // the stored text has not, so a refresh is enough.
    if (ch == 0 && CompositionLength() != 0)
        InputField_RefreshLabel(self);
    return EditResult::Continue;
}

void InputField_OnSelectedUpdate(InputField* self, SystemEventRecord* e)
{
    if (!self->m_HasFocus)
        return;
    bool consumed = false;
    // Takes all queued events in one go and refreshes the label once afterwards. On Finish the
    // loop stops, leaving later events in the queue.
    while (Event_PopEvent(self->m_PolledEvent))
    {
        const int32_t type = Event_get_rawType(self->m_PolledEvent);
        if (type == kKeyDown)
        {
            consumed = true;
            if (InputField_HandleKeyEvent(self, self->m_PolledEvent) == EditResult::Finish)
            {
                InputField_Deactivate(self);
                break;
            }
        }
        else if (type == kValidateCommand || type == kExecuteCommand)
        {
            static QuarnString* s_SelectAll = quarn_string_new(kSelectAllCommand);
            if (quarn_string_equals(Event_get_commandName(self->m_PolledEvent), s_SelectAll))
            {
                InputField_SelectAll(self);
                consumed = true;
            }
        }
    }
    if (consumed)
        InputField_RefreshLabel(self);
    if (!e)
        quarn_throw_null_reference();
    // Reached whenever the field has focus, even if no key was pressed, so the update record is
    // marked as used for as long as editing lasts.
    EventRecord_Use(e);
}

void InputField_OnPointerClicked(InputField* self, PointerEventRecord* data)
{
    if (!data)
        quarn_throw_null_reference();
    if (data->button == PointerButton::Left)
        InputField_Activate(self);
}

void InputField_OnSubmitted(InputField* self, SystemEventRecord*)
{
    // Sets the request directly. Submitting while already focused does nothing, since Enter is
    // then handled as a key.
    if (UIComponent_IsActive(self) && Selectable_IsInteractable(self) && !self->m_HasFocus)
        self->m_ActivationPending = true;
}

bool InputField_CanDrag(InputField* self, PointerEventRecord* e)
{
    if (!e)
        quarn_throw_null_reference();
    // Shared by pressing and dragging. It is false while an on-screen keyboard is held, so during
    // that time neither places the caret.
    return UIComponent_IsActive(self) && Selectable_IsInteractable(self) && e->button == PointerButton::Left &&
           self->m_TextComponent && !self->m_Keyboard;
}

void InputField_HandlePointerDown(InputField* self, PointerEventRecord* e)
{
    if (!InputField_CanDrag(self, e))
        return;
    if (EventSystem* system = EventSystem_get_current())
        EventSystem_SelectObject(system, Component_get_gameObject(self), e);
    // Focus comes in a later LateUpdate, so the press that first selects the field does not place
    // the caret; a press while editing does.
    const bool hadFocus = self->m_HasFocus;
    Selectable_BaseHandlePointerDown(self, e);
    // With on-screen input and no active keyboard, the press goes to the selection handler, which
    // asks for activation where selecting does so.
    if (!InputField_EditsInPlace() && (!self->m_Keyboard || !TouchScreenKeyboard_get_active(self->m_Keyboard)))
    {
        InputField_OnSelected(self, e);
        return;
    }
    if (hadFocus)
    {
        const Vector2 local = InputField_ScreenPointToTextLocal(self, e->position);
        // The index found counts within the visible slice: index 3 with a window starting at 7
        // means text index 10.
        const int32_t i = InputField_CharacterIndexAtLocalPoint(self, local) + self->m_VisibleStart;
        InputField_set_anchorWithComposition(self, i);
        InputField_set_focusWithComposition(self, i);
    }
    InputField_RefreshLabel(self);
    EventRecord_Use(e);
}

void InputField_ApplyStateTransition(InputField* self, SelectionState state, bool instant)
{
    // Once the pressed look has been shown, later changes appear as highlighted until Deactivate
    // clears the flag, so the field keeps that look while it is being edited.
    if (self->m_PressShown)
        state = SelectionState::Highlighted;
    else if (state == SelectionState::Pressed)
        self->m_PressShown = true;
    // The base class's version is found by name once and invoked with pointers to the arguments.
    // An exception comes back through the last argument and is raised again here, so callers see
    // it as from a direct call.
    static const QuarnMethod* s_Base =
        quarn_class_method_from_name(QuarnClassOf<Selectable>, "ApplyStateTransition", 2);
    int32_t shown = static_cast<int32_t>(state);
    void* args[2] = {&shown, &instant};
    QuarnException* thrown = nullptr;
    quarn_invoke(s_Base, self, args, &thrown);
    if (thrown)
        quarn_raise_exception(thrown);
}

namespace
{
/// The label's dirty-vertices listener that runs one of the field's own methods; a new one
/// equals the registered one, so it also unregisters it.
GraphicDirtied* LabelListener(InputField* self, const char* method)
{
    return static_cast<GraphicDirtied*>(quarn_delegate_new(QuarnClassOf<GraphicDirtied>, self,
                                                           quarn_class_method_from_name(QuarnClassOf<InputField>, method, 0)));
}
// These must match names declared for parameterless methods in DeclareInputField, as the listeners
// are looked up by them.
constexpr char kCaretListener[] = "MarkCaretGeometryDirty";
constexpr char kLabelListener[] = "ForceLabelRefresh";
} // namespace

void InputField_OnEnable(InputField* self)
{
    Selectable_OnEnable(self);
    // Data loaded into the field may leave the text null, while the length read below and other
    // code expect a string.
    if (!self->m_Text)
        self->m_Text = quarn_string_empty();
    self->m_VisibleStart = 0;
    self->m_VisibleEnd = quarn_string_length(self->m_Text);
    // The caret object outlives disabling, but OnDisable clears its renderer, so the material has
    // to be set again.
    if (!IsNullObject(self->m_CaretRenderer))
        CanvasRenderer_SetMaterial(self->m_CaretRenderer, reinterpret_cast<Object*>(Graphic_defaultGraphicMaterial()),
                                   reinterpret_cast<Texture*>(Graphic_WhiteTexture()));
    if (self->m_TextComponent)
    {
        Graphic* label = reinterpret_cast<Graphic*>(self->m_TextComponent);
        Graphic_RegisterDirtyVerticesCallback(label, LabelListener(self, kCaretListener));
        Graphic_RegisterDirtyVerticesCallback(label, LabelListener(self, kLabelListener));
        InputField_RefreshLabel(self);
    }
}

void InputField_OnDisable(InputField* self)
{
    // Drops the handle so that the next activation starts a new blink routine rather than relying
    // on the old one.
    self->m_BlinkCoroutine = nullptr;
    InputField_Deactivate(self);
    if (self->m_TextComponent)
    {
        Graphic* label = reinterpret_cast<Graphic*>(self->m_TextComponent);
        Graphic_UnregisterDirtyVerticesCallback(label, LabelListener(self, kCaretListener));
        Graphic_UnregisterDirtyVerticesCallback(label, LabelListener(self, kLabelListener));
    }
    // Has to follow Deactivate, which may mark the caret dirty and thereby register the field for
    // a rebuild.
    CanvasRebuildRegistry_UnregisterForRebuild(self);
    if (!IsNullObject(self->m_CaretRenderer))
        CanvasRenderer_Clear(self->m_CaretRenderer);
    // The field owns this mesh. Clearing the pointer makes InputField_get_caretMesh create another
    // when it is next needed.
    if (self->m_Mesh)
        Object_DestroyImmediate(reinterpret_cast<Object*>(self->m_Mesh));
    self->m_Mesh = nullptr;
    Selectable_OnDisable(self);
}

namespace
{
/// A getter that reads one field.
template <auto Field> auto FieldOf(InputField* self)
{
    return self->*Field;
}

char16_t InputValidator_Invoke(InputValidator* self, QuarnString* text, int32_t index, char16_t ch)
{
    return QuarnDelegateInvoke<char16_t, QuarnString*, int32_t, char16_t>(self, text, index, ch);
}

void SetOnValueChanged(InputField* self, InputFieldTextEvent* value)
{
    PropertySetter_SetReferenceIfChanged(&self->m_OnValueChanged, value);
}
void SetOnEndEdit(InputField* self, InputFieldTextEvent* value)
{
    PropertySetter_SetReferenceIfChanged(&self->m_OnEndEdit, value);
}
void SetOnValidateInput(InputField* self, InputValidator* value)
{
    PropertySetter_SetReferenceIfChanged(&self->m_OnValidateInput, value);
}
void SetTextComponent(InputField* self, Text* value)
{
    PropertySetter_SetReferenceIfChanged(&self->m_TextComponent, value);
}
void SetPlaceholder(InputField* self, Graphic* value)
{
    PropertySetter_SetReferenceIfChanged(&self->m_Placeholder, value);
}
void CaretRebuild(InputField* self, CanvasUpdatePhase phase)
{
    // The caret is built in the last phase before rendering; calls for other phases are ignored.
    if (phase == CanvasUpdatePhase::LateBeforeRender)
        InputField_UpdateCaretGeometry(self);
}
void NothingDone(InputField*) {}
Transform* ElementTransform(InputField* self)
{
    return Component_get_transform(self);
}
bool ElementIsDestroyed(InputField* self)
{
    return UIComponent_IsDestroyed(self);
}
QuarnString* GetClipboard()
{
    return GUIUtility_get_systemCopyBuffer();
}
void SetClipboard(QuarnString* value)
{
    GUIUtility_set_systemCopyBuffer(value);
}
} // namespace

namespace
{
// The enumerator members the two routines share.
template <class R> QuarnObject* Routine_get_Current(R* self)
{
    return self->current;
}
template <class R> void Routine_Dispose(R* self)
{
    // Both routines' MoveNext return false for state -1, so a disposed one does not run again.
    self->state = -1;
}
template <class R> void Routine_Reset(R*)
{
    quarn_raise_exception(quarn_not_supported_exception(nullptr));
}
} // namespace

// Registers the control's types with the runtime: enumerations, nested types, then the field's
// attributes, interfaces, fields and methods. The strings are what saved data and name lookups
// use, so renaming a C++ function is free while changing a string is not.
void DeclareInputField(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    const uint32_t slot = kQuarnMethodPublic | kQuarnMethodNewSlot;
    QuarnDeclareEnum<InputContentType>(image, "OrvexEngine.UI", "InputContentType");
    QuarnDeclareEnum<InputKind>(image, "OrvexEngine.UI", "InputKind");
    QuarnDeclareEnum<CharacterFilter>(image, "OrvexEngine.UI", "CharacterFilter");
    QuarnDeclareEnum<LineMode>(image, "OrvexEngine.UI", "LineMode");
    QuarnDeclareEnum<EditResult>(image, "OrvexEngine.UI", "EditResult");
    // Declared without members at first, because the nested types below name it as their declaring
    // class; its builder is taken up again further down.
    QuarnClass* field = QuarnDeclareClass<InputField>(image, "OrvexEngine.UI", "InputField");
    QuarnDeclareClass<InputFieldTextEvent>(image, "OrvexEngine.UI", "InputField/TextEvent")
        .DeclaringClass(field)
        .Parent(QuarnClassOf<Events::SerializableEvent<Events::EventObject>>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &InputFieldTextEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "InputValidator", &QuarnClassOf<InputValidator>,
                         kQuarnShapeReference, sizeof(InputValidator))
        .Parent(c.multicastDelegateClass)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Virtual("Invoke", &InputValidator_Invoke);
    const uint32_t hiddenSlot = kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    // The coroutine runner sees the routine through the enumerator interface, so MoveNext and
    // Current are the members that drive it.
    QuarnDeclareClass<InputFieldBlinkRoutine>(image, "OrvexEngine.UI", "<CaretBlink>c__Iterator0")
        .DeclaringClass(field)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &InputFieldBlinkRoutine::current, kQuarnFieldPrivate)
        .Field("$this", &InputFieldBlinkRoutine::field, kQuarnFieldPrivate)
        .Field("$PC", &InputFieldBlinkRoutine::state, kQuarnFieldPrivate)
        .Virtual("MoveNext", &InputFieldBlinkRoutine_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &Routine_get_Current<InputFieldBlinkRoutine>, hiddenSlot)
        .Virtual("Dispose", &Routine_Dispose<InputFieldBlinkRoutine>, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &Routine_Reset<InputFieldBlinkRoutine>, kQuarnMethodPublic | kQuarnMethodFinal);
    QuarnDeclareClass<InputFieldDragRoutine>(image, "OrvexEngine.UI", "<MouseDragOutsideRect>c__Iterator1")
        .DeclaringClass(field)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &InputFieldDragRoutine::current, kQuarnFieldPrivate)
        .Field("$this", &InputFieldDragRoutine::field, kQuarnFieldPrivate)
        .Field("eventData", &InputFieldDragRoutine::data, kQuarnFieldPrivate)
        .Field("$PC", &InputFieldDragRoutine::state, kQuarnFieldPrivate)
        .Virtual("MoveNext", &InputFieldDragRoutine_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &Routine_get_Current<InputFieldDragRoutine>, hiddenSlot)
        .Virtual("Dispose", &Routine_Dispose<InputFieldDragRoutine>, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &Routine_Reset<InputFieldDragRoutine>, kQuarnMethodPublic | kQuarnMethodFinal);
    // Fields marked with SerializeField are saved settings; those without it are run-time state. A
    // former name must stay for as long as saved data may use it.
    QuarnClassBuilder(field)
        .Parent(QuarnClassOf<Selectable>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &InputFieldMenu)
        .Interface(QuarnClassOf<ISelectedUpdateReceiver>)
        .Interface(QuarnClassOf<IPointerClickReceiver>)
        .Interface(QuarnClassOf<ISubmitReceiver>)
        .Interface(QuarnClassOf<IDragBeginReceiver>)
        .Interface(QuarnClassOf<IDragReceiver>)
        .Interface(QuarnClassOf<IDragEndReceiver>)
        .Interface(QuarnClassOf<ICanvasRebuildElement>)
        .Field("m_TextComponent", &InputField::m_TextComponent, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("text")
        .Field("m_Placeholder", &InputField::m_Placeholder, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ContentType", &InputField::m_ContentType, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_InputType", &InputField::m_InputType, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("inputType")
        .Field("m_AsteriskChar", &InputField::m_AsteriskChar, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("asteriskChar")
        .Field("m_KeyboardType", &InputField::m_KeyboardType, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("keyboardType")
        .Field("m_LineType", &InputField::m_LineType, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_HideMobileInput", &InputField::m_HideMobileInput, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("hideMobileInput")
        .Field("m_CharacterFilter", &InputField::m_CharacterFilter, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("validation")
        .Field("m_CharacterLimit", &InputField::m_CharacterLimit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("characterLimit")
        .Field("m_OnEndEdit", &InputField::m_OnEndEdit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("m_OnSubmit")
        .ORVEX_INPUT_FORMER_NAME("m_EndEdit")
        .ORVEX_INPUT_FORMER_NAME("onSubmit")
        .Field("m_OnValueChanged", &InputField::m_OnValueChanged, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("onValueChange")
        .ORVEX_INPUT_FORMER_NAME("m_OnValueChange")
        .Field("m_OnValidateInput", &InputField::m_OnValidateInput, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("onValidateInput")
        .Field("m_CaretColor", &InputField::m_CaretColor, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CustomCaretColor", &InputField::m_CustomCaretColor, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_SelectionColor", &InputField::m_SelectionColor, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("selectionColor")
        .Field("m_Text", &InputField::m_Text, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_INPUT_FORMER_NAME("mValue")
        .Field("m_CaretBlinkRate", &InputField::m_CaretBlinkRate, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CaretWidth", &InputField::m_CaretWidth, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ReadOnly", &InputField::m_ReadOnly, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_AnchorIndex", &InputField::m_AnchorIndex, hidden)
        .Field("m_FocusIndex", &InputField::m_FocusIndex, hidden)
        .Field("m_HasFocus", &InputField::m_HasFocus, hidden)
        .Field("m_ActivationPending", &InputField::m_ActivationPending, hidden)
        .Field("m_TextAtActivation", &InputField::m_TextAtActivation, hidden)
        .Field("m_WasCanceled", &InputField::m_WasCanceled, hidden)
        .Field("m_VisibleStart", &InputField::m_VisibleStart, hidden)
        .Field("m_VisibleEnd", &InputField::m_VisibleEnd, hidden)
        .Field("m_Keyboard", &InputField::m_Keyboard, hidden)
        .Field("m_PolledEvent", &InputField::m_PolledEvent, hidden)
        .Field("m_Dragging", &InputField::m_Dragging, hidden)
        .Field("m_DragOutsideText", &InputField::m_DragOutsideText, hidden)
        .Field("m_DragCoroutine", &InputField::m_DragCoroutine, hidden)
        .Field("m_PressShown", &InputField::m_PressShown, hidden)
        .Field("m_LabelGenerator", &InputField::m_LabelGenerator, hidden)
        .Field("m_Mesh", &InputField::m_Mesh, hidden)
        .Field("m_CaretRenderer", &InputField::m_CaretRenderer, hidden)
        .Field("m_CaretTransform", &InputField::m_CaretTransform, hidden)
        .Field("m_RefreshingLabel", &InputField::m_RefreshingLabel, hidden)
        .Field("m_CaretVisible", &InputField::m_CaretVisible, hidden)
        .Field("m_BlinkCoroutine", &InputField::m_BlinkCoroutine, hidden)
        .Field("m_BlinkStartTime", &InputField::m_BlinkStartTime, hidden)
        .Method(".ctor", &InputField_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("OnEnable", &InputField_OnEnable, kQuarnMethodFamily)
        .Virtual("OnDisable", &InputField_OnDisable, kQuarnMethodFamily)
        .Method("LateUpdate", &InputField_LateUpdate, kQuarnMethodFamily)
        .Virtual("ApplyStateTransition", &InputField_ApplyStateTransition, kQuarnMethodFamily)
        .Virtual("HandleSelect", &InputField_OnSelected, kQuarnMethodPublic)
        .Virtual("HandleDeselect", &InputField_OnDeselected, kQuarnMethodPublic)
        .Virtual("HandlePointerDown", &InputField_HandlePointerDown, kQuarnMethodPublic)
        .Virtual("OnSelectedUpdate", &InputField_OnSelectedUpdate, receiver)
        .Virtual("OnPointerClicked", &InputField_OnPointerClicked, receiver)
        .Virtual("OnSubmitted", &InputField_OnSubmitted, receiver)
        .Virtual("OnDragBegun", &InputField_OnDragBegun, receiver)
        .Virtual("OnDragged", &InputField_OnDragged, receiver)
        .Virtual("OnDragEnded", &InputField_OnDragEnded, receiver)
        .Virtual("Rebuild", &CaretRebuild, receiver)
        .Virtual("get_transform", &ElementTransform, receiver)
        .Virtual("OnLayoutDone", &NothingDone, receiver)
        .Virtual("OnGraphicUpdateDone", &NothingDone, receiver)
        .Virtual("IsDestroyed", &ElementIsDestroyed, receiver)
        .Virtual("AppendString", &AppendStringBody, slot)
        .Virtual("AppendCharacter", &AppendCharacterBody, slot)
        .StaticMethod("get_clipboard", &GetClipboard, kQuarnMethodPrivate)
        .StaticMethod("set_clipboard", &SetClipboard, kQuarnMethodPrivate)
        .Method("get_text", &InputField_get_text)
        .Method("set_text", &InputField_set_text)
        .Method("get_isFocused", &FieldOf<&InputField::m_HasFocus>)
        .Method("get_wasCanceled", &FieldOf<&InputField::m_WasCanceled>)
        .Method("get_onValueChanged", &FieldOf<&InputField::m_OnValueChanged>)
        .Method("set_onValueChanged", &SetOnValueChanged)
        .Method("get_onValueChange", &FieldOf<&InputField::m_OnValueChanged>)
        .Method("set_onValueChange", &SetOnValueChanged)
        .Method("get_onEndEdit", &FieldOf<&InputField::m_OnEndEdit>)
        .Method("set_onEndEdit", &SetOnEndEdit)
        .Method("get_onValidateInput", &FieldOf<&InputField::m_OnValidateInput>)
        .Method("set_onValidateInput", &SetOnValidateInput)
        .Method("get_characterLimit", &FieldOf<&InputField::m_CharacterLimit>)
        .Method("set_characterLimit", &InputField_set_characterLimit)
        .Method("get_contentType", &FieldOf<&InputField::m_ContentType>)
        .Method("set_contentType", &InputField_set_contentType)
        .Method("get_lineType", &FieldOf<&InputField::m_LineType>)
        .Method("set_lineType", &InputField_set_lineType)
        .Method("get_isMultiLine", &InputField_get_isMultiLine)
        .Method("get_caretPosition", &InputField_get_caretPosition)
        .Method("set_caretPosition", &InputField_set_caretPosition)
        .Method("get_selectionAnchorPosition", &InputField_get_selectionAnchorPosition)
        .Method("set_selectionAnchorPosition", &InputField_set_selectionAnchorPosition)
        .Method("get_selectionFocusPosition", &InputField_get_selectionFocusPosition)
        .Method("set_selectionFocusPosition", &InputField_set_selectionFocusPosition)
        .Method("Activate", &InputField_Activate)
        .Method("Deactivate", &InputField_Deactivate)
        .Method("ProcessKeyEvent", &InputField_HandleKeyEvent)
        .Method("ForceLabelRefresh", &InputField_RefreshLabel)
        .Method("SelectAll", &InputField_SelectAll)
        .Method("MoveCaretToEnd", &InputField_MoveCaretToEnd)
        .Method("MoveCaretToStart", &InputField_MoveCaretToStart)
        .Method("MarkCaretGeometryDirty", &InputField_MarkCaretGeometryDirty, kQuarnMethodPrivate)
        .Method("IsSelectionInVisibleRange", &InputField_IsSelectionInVisibleRange, kQuarnMethodPrivate)
        .Method("get_caretMesh", &InputField_get_caretMesh, kQuarnMethodPrivate)
        .Method("get_textComponent", &FieldOf<&InputField::m_TextComponent>)
        .Method("set_textComponent", &SetTextComponent)
        .Method("get_placeholder", &FieldOf<&InputField::m_Placeholder>)
        .Method("set_placeholder", &SetPlaceholder)
        .Method("get_inputType", &FieldOf<&InputField::m_InputType>)
        .Method("set_inputType", &InputField_set_inputType)
        .Method("get_keyboardType", &FieldOf<&InputField::m_KeyboardType>)
        .Method("set_keyboardType", &InputField_set_keyboardType)
        .Method("get_characterFilter", &FieldOf<&InputField::m_CharacterFilter>)
        .Method("set_characterFilter", &InputField_set_characterFilter)
        .Method("get_asteriskChar", &FieldOf<&InputField::m_AsteriskChar>)
        .Method("set_asteriskChar", &InputField_set_asteriskChar)
        .Method("get_caretBlinkRate", &FieldOf<&InputField::m_CaretBlinkRate>)
        .Method("set_caretBlinkRate", &InputField_set_caretBlinkRate)
        .Method("get_caretWidth", &FieldOf<&InputField::m_CaretWidth>)
        .Method("set_caretWidth", &InputField_set_caretWidth)
        .Method("get_caretColor", &InputField_get_caretColor)
        .Method("set_caretColor", &InputField_set_caretColor)
        .Method("get_customCaretColor", &FieldOf<&InputField::m_CustomCaretColor>)
        .Method("set_customCaretColor", &InputField_set_customCaretColor)
        .Method("get_selectionColor", &FieldOf<&InputField::m_SelectionColor>)
        .Method("set_selectionColor", &InputField_set_selectionColor)
        .Method("get_readOnly", &FieldOf<&InputField::m_ReadOnly>)
        .Method("set_readOnly", &InputField_set_readOnly)
        .Method("get_hidesMobileInput", &InputField_get_hidesMobileInput);
}
} // namespace OrvexEngine::UI
#undef ORVEX_INPUT_FORMER_NAME

// Caret and selection geometry, in the label's local space.

namespace OrvexEngine::UI
{
namespace
{
void AddQuad(VertexHelper* vh, float left, float bottom, float right, float top, Color32 colour, Vector2 offset)
{
    // Indexes continue from the vertices already present, so several quads can share one helper.
    // With 4 vertices there, the triangles are 4, 5, 6 and 6, 7, 4, meeting along the diagonal.
    const int32_t s = VertexHelper_get_currentVertCount(vh);
    const Vector2 uv{0, 0};
    VertexHelper_AddVert(vh, Vector3{left + offset.x, bottom + offset.y, 0}, colour, uv);
    VertexHelper_AddVert(vh, Vector3{right + offset.x, bottom + offset.y, 0}, colour, uv);
    VertexHelper_AddVert(vh, Vector3{right + offset.x, top + offset.y, 0}, colour, uv);
    VertexHelper_AddVert(vh, Vector3{left + offset.x, top + offset.y, 0}, colour, uv);
    VertexHelper_AddTriangle(vh, s, s + 1, s + 2);
    VertexHelper_AddTriangle(vh, s + 2, s + 3, s);
}

Rect LabelRect(InputField* self)
{
    return RectTransform_get_rect(Graphic_get_rectTransform(reinterpret_cast<Graphic*>(self->m_TextComponent)));
}
} // namespace

void InputField_BuildCaretQuad(InputField* self, VertexHelper* vh, Vector2 offset)
{
    if (!self->m_CaretVisible)
        return;
    // Turns the text position into one within the visible slice: anchor 12 with a window from 7
    // gives 5. Positions before the window become 0.
    const int32_t p = std::max(0, InputField_get_anchorWithComposition(self) - self->m_VisibleStart);
    TextGenerator* g = Text_get_drawGenerator(self->m_TextComponent);
    if (LineCount(g) == 0)
        return;
    const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
    // Remains 0 when the label has no character at that index.
    float x = 0;
    if (p < CharCount(g) && (p <= TextGenerator_get_characterCountVisible(g) || p == 0))
        x = CharAt(g, p).cursorPos.x;
    x /= ppu;
    const Rect rect = LabelRect(self);
    // Keeps the caret from being placed beyond the label's right edge.
    x = std::min(x, rect.m_XMin + rect.m_Width);
    const UILineInfo line = LineAt(g, InputField_LineOfCharacter(p, g));
    const float top = line.topY / ppu;
    const float height = static_cast<float>(line.height) / ppu;
    // A line is given by its top, so the quad hangs down from there by the line's height.
    AddQuad(vh, x, top - height, x + static_cast<float>(self->m_CaretWidth), top,
            Color32_op_Implicit(InputField_get_caretColor(self)), offset);
    Input_set_compositionCursorPos(Vector2{x, static_cast<float>(Screen_get_height()) - top});
}

void InputField_BuildSelectionQuads(InputField* self, VertexHelper* vh, Vector2 offset)
{
    const int32_t a = std::max(0, InputField_get_anchorWithComposition(self) - self->m_VisibleStart);
    const int32_t b = std::max(0, InputField_get_focusWithComposition(self) - self->m_VisibleStart);
    int32_t start = std::min(a, b);
    // Index of the last selected character, inclusive, as the focus or anchor stands after it.
    const int32_t last = std::max(a, b) - 1;
    TextGenerator* g = Text_get_drawGenerator(self->m_TextComponent);
    if (LineCount(g) == 0)
        return;
    const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
    const Rect rect = LabelRect(self);
    const float xMax = rect.m_XMin + rect.m_Width;
    const Color32 colour = Color32_op_Implicit(self->m_SelectionColor);
    int32_t line = InputField_LineOfCharacter(start, g);
    int32_t lineEnd = InputField_LineEndIndex(g, line);
    const int32_t visible = std::min(TextGenerator_get_characterCountVisible(g), CharCount(g));
    for (int32_t c = start; c <= last && c < visible; ++c)
    {
        // A quad is made at the end of a line or of the selection, not for each character. With
        // line ends at 5 and 9 and a selection from 2 to 7, the first quad covers 2 to 4 and the
        // second 5 to 6.
        if (c + 1 != lineEnd && c != last)
            continue;
        const UILineInfo info = LineAt(g, std::min(line, LineCount(g) - 1));
        const float top = info.topY / ppu;
        const float left = CharAt(g, start).cursorPos.x / ppu;
        float right = (CharAt(g, c).cursorPos.x + CharAt(g, c).charWidth) / ppu;
        // A right edge outside the label is replaced by the label's own, so the highlight of such
        // a line runs to the border.
        if (right > xMax || right < rect.m_XMin)
            right = xMax;
        AddQuad(vh, left, top - static_cast<float>(info.height) / ppu, right, top, colour, offset);
        start = c + 1;
        ++line;
        lineEnd = InputField_LineEndIndex(g, line);
    }
}

bool InputField_IsSelectionInVisibleRange(InputField* self)
{
    // True when both ends lie in the window, borders included, since the caret can stand right
    // after the last visible character.
    const int32_t anchor = InputField_get_anchorWithComposition(self);
    const int32_t focus = InputField_get_focusWithComposition(self);
    return self->m_VisibleStart <= anchor && self->m_VisibleStart <= focus && self->m_VisibleEnd >= anchor &&
           self->m_VisibleEnd >= focus;
}

// The caret object.

namespace
{
constexpr char16_t kCaretNameSuffix[] = u" Input Caret";
// Hidden and left out of saving, as the field makes it anew.
constexpr int32_t kCaretHideFlags = 52;
} // namespace

Mesh* InputField_get_caretMesh(InputField* self)
{
    if (!self->m_Mesh)
        self->m_Mesh = Mesh_ctor();
    return self->m_Mesh;
}

void InputField_MarkCaretGeometryDirty(InputField* self)
{
    // Only queues the field. The registry later calls CaretRebuild, so several changes before a
    // frame is drawn can share one rebuild.
    CanvasRebuildRegistry_RegisterForGraphicRebuild(self);
}

void InputField_UpdateCaretGeometry(InputField* self)
{
    // The caret shows only where the keyboard's own text line is hidden.
    if (!InputField_get_hidesMobileInput(self))
        return;
    // Builds the caret object once, when a label exists and no renderer is alive; later calls skip
    // to filling the mesh.
    if (IsNullObject(self->m_CaretRenderer) && !IsNullObject(self->m_TextComponent))
    {
        const std::u16string name =
            Units(Object_get_name(reinterpret_cast<Object*>(Component_get_transform(self)))) + kCaretNameSuffix;
        GameObject* caret = GameObject_ctor(NewString(name));
        Object_set_hideFlags(caret, kCaretHideFlags);
        Transform* caretTransform = GameObject_get_transform(caret);
        // The caret becomes a sibling of the label so that the label's local transform values can
        // be copied to it as they are. As first sibling it is drawn before the label, which puts
        // the selection behind the text.
        Transform_SetParent(caretTransform, Transform_get_parent(Component_get_transform(self->m_TextComponent)), true);
        Transform_SetAsFirstSibling(caretTransform);
        GameObject_set_layer(caret, GameObject_get_layer(Component_get_gameObject(self)));
        self->m_CaretTransform = GameObject_AddComponent<RectTransform>(caret);
        self->m_CaretRenderer = GameObject_AddComponent<CanvasRenderer>(caret);
        CanvasRenderer_SetMaterial(self->m_CaretRenderer, reinterpret_cast<Object*>(Graphic_defaultGraphicMaterial()),
                                   reinterpret_cast<Texture*>(Graphic_WhiteTexture()));
        // Keeps a layout group on the shared parent from giving the caret a place of its own.
        LayoutElement_set_ignoreLayout(GameObject_AddComponent<LayoutElement>(caret), true);
        InputField_SyncCaretTransform(self);
    }
    if (IsNullObject(self->m_CaretRenderer))
        return;
    Mesh* mesh = InputField_get_caretMesh(self);
    InputField_FillCaretMesh(self, mesh);
    CanvasRenderer_SetMesh(self->m_CaretRenderer, reinterpret_cast<Object*>(mesh));
}

void InputField_SyncCaretTransform(InputField* self)
{
    if (IsNullObject(self->m_TextComponent) || IsNullObject(self->m_CaretTransform))
        return;
    RectTransform* from = Graphic_get_rectTransform(reinterpret_cast<Graphic*>(self->m_TextComponent));
    RectTransform* to = self->m_CaretTransform;
    // Compares all eight properties first, as LateUpdate calls this continually during on-screen
    // editing and an unchanged label should cost no writes to the caret's transform.
    const bool same =
        Vector3_op_Equality(Transform_get_localPosition(from), Transform_get_localPosition(to)) &&
        !Quaternion_op_Inequality(Transform_get_localRotation(from), Transform_get_localRotation(to)) &&
        Vector3_op_Equality(Transform_get_localScale(from), Transform_get_localScale(to)) &&
        Vector2_op_Equality(RectTransform_get_anchorMin(from), RectTransform_get_anchorMin(to)) &&
        Vector2_op_Equality(RectTransform_get_anchorMax(from), RectTransform_get_anchorMax(to)) &&
        Vector2_op_Equality(RectTransform_get_anchoredPosition(from), RectTransform_get_anchoredPosition(to)) &&
        Vector2_op_Equality(RectTransform_get_sizeDelta(from), RectTransform_get_sizeDelta(to)) &&
        Vector2_op_Equality(RectTransform_get_pivot(from), RectTransform_get_pivot(to));
    if (same)
        return;
    Transform_set_localPosition(to, Transform_get_localPosition(from));
    Transform_set_localRotation(to, Transform_get_localRotation(from));
    Transform_set_localScale(to, Transform_get_localScale(from));
    RectTransform_set_anchorMin(to, RectTransform_get_anchorMin(from));
    RectTransform_set_anchorMax(to, RectTransform_get_anchorMax(from));
    RectTransform_set_anchoredPosition(to, RectTransform_get_anchoredPosition(from));
    RectTransform_set_sizeDelta(to, RectTransform_get_sizeDelta(from));
    RectTransform_set_pivot(to, RectTransform_get_pivot(from));
}

void InputField_FillCaretMesh(InputField* self, Mesh* mesh)
{
    VertexHelper* vh = VertexHelper_ctor();
    // Returns the helper on each way out, including the early return for a field without focus.
    struct Disposer
    {
        VertexHelper* vh;
        ~Disposer() { VertexHelper_Dispose(vh); }
    } disposer{vh};
    if (!self->m_HasFocus)
    {
        // Fills the mesh from an empty helper, which wipes the caret or selection drawn earlier.
        VertexHelper_FillMesh(vh, mesh);
        return;
    }
    Graphic* label = reinterpret_cast<Graphic*>(self->m_TextComponent);
    const Rect rect = LabelRect(self);
    const Vector2 pivot = Text_GetTextAnchorPivot(Text_get_alignment(self->m_TextComponent));
    // The reference point is where the text's alignment anchors it in the rectangle; the
    // difference after pixel adjustment tells how far the label's text has been shifted.
    const Vector2 ref{Mathf_Lerp(rect.m_XMin, rect.m_XMin + rect.m_Width, pivot.x),
                      Mathf_Lerp(rect.m_YMin, rect.m_YMin + rect.m_Height, pivot.y)};
    const Vector2 adjusted = Graphic_PixelAdjustPoint(label, ref);
    Vector2 offset{adjusted.x - ref.x + rect.m_Width * pivot.x, adjusted.y - ref.y + rect.m_Height * pivot.y};
    // Only the sub-pixel remainder moves the caret.
    offset.x -= std::floor(offset.x + 0.5f);
    // Subtracting the nearest whole number leaves a value between -0.5 and 0.5: 3.3 becomes 0.3,
    // and 2.7 becomes -0.3.
    offset.y -= std::floor(offset.y + 0.5f);
    if (!InputField_get_hasSelection(self))
        InputField_BuildCaretQuad(self, vh, offset);
    else
        InputField_BuildSelectionQuads(self, vh, offset);
    VertexHelper_FillMesh(vh, mesh);
}

// Dragging.

void InputField_OnDragBegun(InputField* self, PointerEventRecord* data)
{
    if (InputField_CanDrag(self, data))
        self->m_Dragging = true;
}

void InputField_OnDragEnded(InputField* self, PointerEventRecord* data)
{
    if (InputField_CanDrag(self, data))
        self->m_Dragging = false;
}

void InputField_OnDragged(InputField* self, PointerEventRecord* data)
{
    if (!InputField_CanDrag(self, data))
        return;
    RectTransform* labelTransform = Graphic_get_rectTransform(reinterpret_cast<Graphic*>(self->m_TextComponent));
    Camera* camera = PointerEventRecord_get_pressCamera(data);
    Vector2 local{0, 0};
    RectTransformUtility_ScreenPointToLocalPointInRectangle(labelTransform, data->position, camera, &local);
    // Moves the focus and leaves the anchor where the press put it, so the selection stretches
    // from there to the pointer.
    self->m_FocusIndex = InputField_CharacterIndexAtLocalPoint(self, local) + self->m_VisibleStart;
    InputField_ClampToText(self, &self->m_FocusIndex);
    InputField_MarkCaretGeometryDirty(self);
    self->m_DragOutsideText =
        !RectTransformUtility_RectangleContainsScreenPoint(labelTransform, data->position, camera);
    // Outside the label, moves alone would not scroll a resting pointer, so a routine takes over.
    // The handle keeps further drag events from starting a second one.
    if (self->m_DragOutsideText && !self->m_DragCoroutine)
    {
        auto* routine = static_cast<InputFieldDragRoutine*>(quarn_object_new(QuarnClassOf<InputFieldDragRoutine>));
        routine->field = self;
        // The routine keeps the record itself and reads its position at each step, rather than a
        // position fixed at the start.
        routine->data = data;
        self->m_DragCoroutine = reinterpret_cast<QuarnObject*>(MonoBehaviour_StartCoroutine(self, routine));
    }
    EventRecord_Use(data);
}

bool InputFieldDragRoutine_MoveNext(InputFieldDragRoutine* self)
{
    InputField* field = self->field;
    self->current = nullptr;
    if (self->state < 0)
        return false;
    // Ends when the drag is over or the pointer is back over the label. Clearing the handle lets
    // OnDragged start a new routine if the pointer leaves again.
    if (!field->m_Dragging || !field->m_DragOutsideText)
    {
        field->m_DragCoroutine = nullptr;
        self->state = -1;
        return false;
    }
    self->state = 1;
    RectTransform* labelTransform = Graphic_get_rectTransform(reinterpret_cast<Graphic*>(field->m_TextComponent));
    Vector2 local{0, 0};
    RectTransformUtility_ScreenPointToLocalPointInRectangle(labelTransform, self->data->position,
                                                            PointerEventRecord_get_pressCamera(self->data), &local);
    const Rect rect = LabelRect(field);
    const bool multiLine = InputField_get_isMultiLine(field);
    // A multi-line field scrolls by lines when the pointer is above or below, a single-line one by
    // characters when it is to the left or right. Shift is passed as true so the anchor stays and
    // the selection grows.
    if (multiLine)
    {
        if (local.y > rect.m_YMin + rect.m_Height)
            InputField_MoveCaretUp(field, true, true);
        else if (local.y < rect.m_YMin)
            InputField_MoveCaretDown(field, true, true);
    }
    else if (local.x < rect.m_XMin)
        InputField_MoveCaretLeft(field, true, false);
    else if (local.x > rect.m_XMin + rect.m_Width)
        InputField_MoveCaretRight(field, true, false);
    // The caret moves above do not refresh the label; this scrolls the window to the new focus.
    InputField_RefreshLabel(field);
    auto* wait = static_cast<WaitForSeconds*>(quarn_object_new(QuarnClassOf<WaitForSeconds>));
    // Sets the pace: at most about ten lines or twenty characters a second.
    wait->m_Seconds = multiLine ? 0.1f : 0.05f;
    self->current = wait;
    return true;
}
} // namespace OrvexEngine::UI
