#pragma once
// OrvexEngine.UI.InputField: the editable text box. It owns the text, a caret and a
// selection as two indices in UTF-16 units, filters typed characters by its content preset,
// and shows the text through a separate Text component; with an on-screen keyboard the
// keyboard's own text is the authority while the field has focus.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/TouchScreenKeyboard.h"

namespace OrvexEngine
{
struct Event;
struct Mesh;
struct TextGenerator;
struct CanvasRenderer;
struct Coroutine;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
struct Text;
struct Graphic;
struct VertexHelper;

enum class InputContentType : int32_t
{
    Standard = 0,
    Autocorrect = 1,
    Integer = 2,
    Decimal = 3,
    Alphanumeric = 4,
    PersonName = 5,
    Email = 6,
    Password = 7,
    Pin = 8,
    Custom = 9,
};

enum class InputKind : int32_t
{
    Standard = 0,
    Autocorrect = 1,
    Password = 2,
};

enum class CharacterFilter : int32_t
{
    None = 0,
    Integer = 1,
    Decimal = 2,
    Alphanumeric = 3,
    PersonName = 4,
    Email = 5,
};

enum class LineMode : int32_t
{
    SingleLine = 0,
    MultiLineEnterSubmits = 1,
    MultiLineEnterBreaks = 2,
};

enum class EditResult : int32_t
{
    Continue = 0,
    Finish = 1,
};

/// The string events: the argument is the text.
struct InputFieldTextEvent : Events::SerializableEvent<Events::EventObject>
{
};

/// (text, index, unit added) -> the unit to insert, 0 to refuse it.
struct InputValidator : QuarnDelegate
{
};

struct InputField : Selectable
{
    Text* m_TextComponent;
    Graphic* m_Placeholder;
    InputContentType m_ContentType;
    InputKind m_InputType;
    char16_t m_AsteriskChar;
    TouchScreenKeyboardType m_KeyboardType;
    LineMode m_LineType;
    bool m_HideMobileInput;
    CharacterFilter m_CharacterFilter;
    int32_t m_CharacterLimit;
    InputFieldTextEvent* m_OnEndEdit;
    InputFieldTextEvent* m_OnValueChanged;
    InputValidator* m_OnValidateInput;
    Color m_CaretColor;
    bool m_CustomCaretColor;
    Color m_SelectionColor;
    QuarnString* m_Text;
    float m_CaretBlinkRate;
    int32_t m_CaretWidth;
    bool m_ReadOnly;

    int32_t m_AnchorIndex;
    int32_t m_FocusIndex;
    bool m_HasFocus;
    bool m_ActivationPending;
    QuarnString* m_TextAtActivation;
    bool m_WasCanceled;
    int32_t m_VisibleStart;
    int32_t m_VisibleEnd;
    TouchScreenKeyboard* m_Keyboard;

    Event* m_PolledEvent;
    bool m_Dragging;
    bool m_DragOutsideText;
    QuarnObject* m_DragCoroutine;
    bool m_PressShown;

    TextGenerator* m_LabelGenerator;
    Mesh* m_Mesh;
    CanvasRenderer* m_CaretRenderer;
    RectTransform* m_CaretTransform;
    QuarnArray* m_CaretQuad;
    bool m_RefreshingLabel;
    bool m_CaretVisible;
    Coroutine* m_BlinkCoroutine;
    float m_BlinkStartTime;
};

/// The caret's blink coroutine: visible at once, then the phase of unscaled time each frame.
struct InputFieldBlinkRoutine : QuarnObject
{
    QuarnObject* current;
    InputField* field;
    int32_t state; ///< 0 before the first step, 1 blinking, -1 ended
};
bool InputFieldBlinkRoutine_MoveNext(InputFieldBlinkRoutine* self);

/// The drag-outside coroutine: while a drag stays outside the label, the selection's moving
/// end steps towards the pointer, a line (0.1 s) or a unit (0.05 s) at a time.
struct InputFieldDragRoutine : QuarnObject
{
    QuarnObject* current;
    InputField* field;
    PointerEventRecord* data;
    int32_t state; ///< 0 before the first step, 1 waiting, -1 ended
};
bool InputFieldDragRoutine_MoveNext(InputFieldDragRoutine* self);

/// The word separators, in order: space, full stop, comma.
extern const char16_t kInputWordBreakCharacters[3];

void InputField_ctor(InputField* self);

// Positions: the composition (pending input-method text) counts as inserted at the anchor.
int32_t InputField_get_anchorWithComposition(InputField* self);
void InputField_set_anchorWithComposition(InputField* self, int32_t value);
int32_t InputField_get_focusWithComposition(InputField* self);
void InputField_set_focusWithComposition(InputField* self, int32_t value);
bool InputField_get_hasSelection(InputField* self);
int32_t InputField_get_caretPosition(InputField* self);
void InputField_set_caretPosition(InputField* self, int32_t value);
int32_t InputField_get_selectionAnchorPosition(InputField* self);
void InputField_set_selectionAnchorPosition(InputField* self, int32_t value);
int32_t InputField_get_selectionFocusPosition(InputField* self);
void InputField_set_selectionFocusPosition(InputField* self, int32_t value);
void InputField_ClampToText(InputField* self, int32_t* index);

/// The keyboard's text while it edits for this selected field; else the stored text.
QuarnString* InputField_get_text(InputField* self);
/// Neither filter nor limit applies here.
void InputField_set_text(InputField* self, QuarnString* value);
void InputField_RaiseValueChanged(InputField* self);
void InputField_RaiseEndEdit(InputField* self);

// Settings.
void InputField_set_contentType(InputField* self, InputContentType value);
void InputField_set_lineType(InputField* self, LineMode value);
void InputField_set_inputType(InputField* self, InputKind value);
void InputField_set_keyboardType(InputField* self, TouchScreenKeyboardType value);
void InputField_set_characterFilter(InputField* self, CharacterFilter value);
void InputField_set_characterLimit(InputField* self, int32_t value);
void InputField_set_asteriskChar(InputField* self, char16_t value);
void InputField_set_caretBlinkRate(InputField* self, float value);
void InputField_set_readOnly(InputField* self, bool value);
void InputField_set_caretWidth(InputField* self, int32_t value);
void InputField_set_caretColor(InputField* self, Color value);
void InputField_set_customCaretColor(InputField* self, bool value);
void InputField_set_selectionColor(InputField* self, Color value);
bool InputField_get_isMultiLine(InputField* self);
Color InputField_get_caretColor(InputField* self);
void InputField_ApplyContentType(InputField* self);
void InputField_SwitchToCustom(InputField* self);

// Editing.
void InputField_SelectAll(InputField* self);
void InputField_MoveCaretToStart(InputField* self, bool shift);
void InputField_MoveCaretToEnd(InputField* self, bool shift);
void InputField_MoveCaretLeft(InputField* self, bool shift, bool word);
void InputField_MoveCaretRight(InputField* self, bool shift, bool word);
void InputField_MoveCaretUp(InputField* self, bool shift, bool toFirstCharacter);
void InputField_MoveCaretDown(InputField* self, bool shift, bool toLastCharacter);
int32_t InputField_NextWordStart(InputField* self);
int32_t InputField_PreviousWordStart(InputField* self);
QuarnString* InputField_SelectedText(InputField* self);
void InputField_DeleteSelection(InputField* self);
void InputField_DeleteBackward(InputField* self);
void InputField_DeleteForward(InputField* self);
void InputField_InsertCharacter(InputField* self, char16_t ch);
/// Virtual: through the validator or the filter, then inserted.
void InputField_AppendCharacter(InputField* self, char16_t ch);
/// Virtual: printable units and tab, LF and CR go to AppendCharacter; other controls dropped.
void InputField_AppendString(InputField* self, QuarnString* s);
/// 0 refuses the unit.
char16_t InputField_ValidateCharacter(InputField* self, QuarnString* text, int32_t pos, char16_t ch);

// Platform queries.
bool InputField_EditsInPlace();
bool InputField_get_hidesMobileInput(InputField* self);

bool InputField_get_activatesOnSelect();

// Label and line lookups; the generator is the label's own, made on first use.
TextGenerator* InputField_get_labelGenerator(InputField* self);
void InputField_RefreshLabel(InputField* self);
void InputField_ScrollVisibleRangeToCaret(InputField* self, int32_t caret);
int32_t InputField_LineOfCharacter(int32_t index, TextGenerator* generator);
int32_t InputField_LineStartIndex(TextGenerator* generator, int32_t line);
int32_t InputField_LineEndIndex(TextGenerator* generator, int32_t line);
int32_t InputField_IndexOneLineUp(InputField* self, int32_t index, bool toStart);
int32_t InputField_IndexOneLineDown(InputField* self, int32_t index, bool toEnd);
bool InputField_IsDrawableCharacter(InputField* self, char16_t ch);
/// The line under a local y of the drawn label: -1 above the first, the line count below the last.
int32_t InputField_LineAtLocalY(InputField* self, Vector2 point, TextGenerator* generator);
/// The character whose left half, or anything before it on its line, holds the point.
int32_t InputField_CharacterIndexAtLocalPoint(InputField* self, Vector2 point);
/// A screen point in the label's local space, through its canvas's camera when it has one.
Vector2 InputField_ScreenPointToTextLocal(InputField* self, Vector2 screen);
void InputField_RestartCaretBlink(InputField* self);
/// A positive rate runs the blink routine (one at a time); zero or less holds the caret shown.
void InputField_EnsureCaretBlinking(InputField* self);
/// The caret as one quad in the blink's visible phase, moved by the sub-pixel offset.
void InputField_BuildCaretQuad(InputField* self, VertexHelper* vh, Vector2 offset);
/// One rectangle per line the selection covers.
void InputField_BuildSelectionQuads(InputField* self, VertexHelper* vh, Vector2 offset);
/// Both selection ends lie inside the label's visible range.
bool InputField_IsSelectionInVisibleRange(InputField* self);

// The caret object: a sibling before the label with its own renderer and mesh, made at the
// first late pre-render rebuild after a geometry change.
Mesh* InputField_get_caretMesh(InputField* self);
/// Queues the field for the canvases' graphic rebuild.
void InputField_MarkCaretGeometryDirty(InputField* self);
void InputField_UpdateCaretGeometry(InputField* self);
/// The caret's rect transform follows the label's.
void InputField_SyncCaretTransform(InputField* self);
/// The caret or the selection, empty while unfocused.
void InputField_FillCaretMesh(InputField* self, Mesh* mesh);

// Focus and the on-screen keyboard.
void InputField_Activate(InputField* self);
void InputField_ActivateNow(InputField* self);
void InputField_Deactivate(InputField* self);
void InputField_LateUpdate(InputField* self);
/// The selectable's select step, then activation.
void InputField_OnSelected(InputField* self, SystemEventRecord* data);
/// Deactivation, then the selectable's deselect step; data may be null.
void InputField_OnDeselected(InputField* self, SystemEventRecord* data);
void InputField_OnSubmitted(InputField* self, SystemEventRecord* data);
void InputField_OnPointerClicked(InputField* self, PointerEventRecord* data);
void InputField_HandlePointerDown(InputField* self, PointerEventRecord* data);
bool InputField_CanDrag(InputField* self, PointerEventRecord* data);
void InputField_OnDragBegun(InputField* self, PointerEventRecord* data);
/// Moves the selection's focus end to the character under the pointer.
void InputField_OnDragged(InputField* self, PointerEventRecord* data);
void InputField_OnDragEnded(InputField* self, PointerEventRecord* data);
/// Pops the queued GUI events: key-downs and the select-all command.
void InputField_OnSelectedUpdate(InputField* self, SystemEventRecord* data);
EditResult InputField_HandleKeyEvent(InputField* self, Event* ev);
/// The pressed look shows once per focus; after it the field stays highlighted.
void InputField_ApplyStateTransition(InputField* self, SelectionState state, bool instant);
void InputField_OnEnable(InputField* self);
void InputField_OnDisable(InputField* self);

void DeclareInputField(QuarnImage* image);
} // namespace OrvexEngine::UI
