/*
 * Implements the native side of the managed GUI classes: events, styles, style states and GUI
 * utilities. A managed object keeps its native record in its first field; Init fills that slot,
 * Cleanup deletes the record and clears the slot, and the calls between go through GetRef, which
 * raises on null. Drawing and measuring calls first turn the managed content into a reused native
 * GUIContent and then pass it with the style to the GUI functions. State such as the hot control
 * or the changed flag is read from or written to the current GUI state.
 */
#include "Runtime/IMGUI/GUIBindings.h"

#include <new>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/SystemCopyBuffer.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Resources/BuiltinResourceManager.h"

namespace
{
// A managed object's first field follows the object header.
constexpr size_t kFirstFieldOffset = 16;
constexpr float kCursorFlashSpeed = 2.0f;
constexpr int kMonoBehaviourClassID = 114;

// Returns the slot itself by reference, so callers can read it or assign a new record. It does not
// test managed for null, and T has to match the class of the wrapper because nothing checks the
// cast.
template <class T>
T*& NativeField(ScriptingObjectPtr managed)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(managed) + kFirstFieldOffset);
}

// Raises both for a null wrapper and for one whose slot is null, such as after its Cleanup.
template <class T>
T& GetRef(ScriptingObjectPtr managed)
{
    T* native = managed ? NativeField<T>(managed) : nullptr;
    if (!native)
        RaiseNullReferenceException("GetRef");
    return *native;
}

// Overload for calls that receive the native pointer itself instead of a wrapper. A void* carries
// no type, so the caller has to name the right T.
template <class T>
T& GetRef(void* native)
{
    if (!native)
        RaiseNullReferenceException("GetRef");
    return *static_cast<T*>(native);
}

GUIStyle& Style(ScriptingObjectPtr self)
{
    return GetRef<GUIStyle>(self);
}

// With a count of 8, index 7 passes, while 8 and -1 raise with the range 0 to 7 in the message.
void CheckIndex(int32_t index, int32_t count)
{
    if (index < 0 || index >= count)
        RaiseArgumentOutOfRangeException("index %d is outside 0 to %d", index, count - 1);
}

// A null wrapper becomes ID 0, so clearing a font is an ordinary assignment.
int32_t InstanceIDOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? GetInstanceIDFromScriptingObject(wrapper) : 0;
}

/// The field offsets of the managed GUIContent, found on the first content of its class.
struct ContentFields
{
    // The class the two offsets belong to; ConvertContent compares it to decide whether they still
    // apply.
    ScriptingClassPtr klass = nullptr;
    // An offset of -1 means the class has no such field, and ConvertContent then skips it.
    int32_t text = -1, image = -1;
};
ContentFields s_ContentFields;

// Labels drawn through the prefix-label call have a record of their own.
GUIContent s_Content, s_PrefixLabelContent;

// Copies a managed content into the given record and returns that same record. With s_Content the
// result holds only until the next conversion into it, so two contents that are needed at once
// need two records.
GUIContent& ConvertContent(ScriptingObjectPtr managed, GUIContent& out)
{
    // The record is reused between calls, so text or image from the previous content must not
    // remain.
    out = GUIContent();
    if (!managed)
    {
        // A null content is not an error here: the caller goes on with an empty one.
        WarningString("GUIContent is null. Use GUIContent.none.");
        return out;
    }
    ScriptingClassPtr klass = GetScriptingObjectClass(managed);
    // Only one class is remembered. Contents of another class trigger a new lookup, and switching
    // back triggers one again.
    if (klass != s_ContentFields.klass)
    {
        // Sets both offsets back to -1, so a field the new class lacks does not keep the offset of
        // the old one.
        s_ContentFields = ContentFields{klass};
        if (ScriptingFieldPtr text = GetScriptingClassFieldByName(klass, "m_Text"))
            s_ContentFields.text = GetScriptingFieldOffset(text);
        if (ScriptingFieldPtr image = GetScriptingClassFieldByName(klass, "m_Image"))
            s_ContentFields.image = GetScriptingFieldOffset(image);
    }
    char* base = reinterpret_cast<char*>(managed);
    // A null managed string leaves the text empty. The length is passed explicitly, so the copy
    // does not depend on a terminator.
    if (s_ContentFields.text >= 0)
        if (QuarnString* text = *reinterpret_cast<QuarnString**>(base + s_ContentFields.text))
            out.text = UTF16String(quarn_string_chars(text), uint32_t(quarn_string_length(text)));
    if (s_ContentFields.image >= 0)
    {
        ScriptingObjectPtr image = *reinterpret_cast<ScriptingObjectPtr*>(base + s_ContentFields.image);
        // A wrapper can outlive its native object. Without a cached native pointer the image is
        // left unset, as if none had been given.
        if (image && GetCachedPtrFromScriptingObject(image))
            out.image = GetInstanceIDFromScriptingObject(image);
    }
    return out;
}

// An event may carry any display index, since set_displayIndex stores the value as given. One
// outside 0 to kGUIDisplayCount - 1, such as -1, falls back to display 0.
DisplayGUIState& EventState(const InputEvent& event)
{
    const int display = event.displayIndex >= 0 && event.displayIndex < kGUIDisplayCount ? event.displayIndex : 0;
    return GetGUIState(display);
}

// Held as an ID and not as a pointer, so a skin that has since been destroyed is found missing and
// fetched again.
int32_t s_DefaultSkinID = 0;
} // namespace

// ---- Event ------------------------------------------------------------------------------

void Event_CUSTOM_Init(ScriptingObjectPtr self, int32_t displayIndex)
{
    InputEvent* event = ORVEX_NEW(InputEvent, kMemEditorGui)();
    // The event is initialized before its address goes into the slot, so the wrapper does not
    // expose a half-prepared record.
    event->InitIgnored(displayIndex);
    NativeField<InputEvent>(self) = event;
}

void Event_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    // Returns quietly where GetRef would raise, so cleaning up twice, or before any Init, does
    // nothing.
    if (!self || !NativeField<InputEvent>(self))
        return;
    ORVEX_DELETE(NativeField<InputEvent>(self), kMemEditorGui);
    // Cleared so that later calls on the wrapper raise a null reference instead of using the
    // deleted event.
    NativeField<InputEvent>(self) = nullptr;
}

// The stored type without the filtering that get_type applies.
int32_t Event_CUSTOM_get_rawType(ScriptingObjectPtr self)
{
    return GetRef<InputEvent>(self).type;
}

// Reports the type as the current control should see it, so the same event can read differently as
// the clip stack or the enabled state changes. The stored type is left as it is.
int32_t Event_CUSTOM_get_type(ScriptingObjectPtr self)
{
    const InputEvent& event = GetRef<InputEvent>(self);
    const DisplayGUIState& state = EventState(event);
    const int32_t t = event.type;
    if (state.enabled)
    {
        // With the GUI enabled, only these mouse types depend on the pointer: type 0 outside the
        // clip area reads as kGUIEventIgnore, inside it stays 0. Other types pass unchanged.
        const bool mouse = t == 0 || t == 1 || t == 9 || t == 10 || t == 16;
        return mouse && !state.clipStack.IsMouseInside() ? kGUIEventIgnore : t;
    }
    // With the GUI disabled, repaint, layout and used events still come through; anything else,
    // such as type 0, reads as ignored.
    return t == kGUIEventRepaint || t == kGUIEventLayout || t == kGUIEventUsed ? t : kGUIEventIgnore;
}

void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value)
{
    const InputEvent& event = GetRef<InputEvent>(self);
    *value = Vector2f(event.mousePositionX, event.mousePositionY);
}

int32_t Event_CUSTOM_get_modifiers(ScriptingObjectPtr self)
{
    return GetRef<InputEvent>(self).modifiers;
}

uint16_t Event_CUSTOM_get_character(ScriptingObjectPtr self)
{
    return GetRef<InputEvent>(self).character;
}

ScriptingStringPtr Event_CUSTOM_get_commandName(ScriptingObjectPtr self)
{
    const char* name = GetRef<InputEvent>(self).GetCommandName();
    // A missing command name becomes an empty managed string, so scripts do not receive null for
    // it.
    return NewScriptingStringFromUTF8(name ? name : "");
}

uint16_t Event_CUSTOM_get_keyCode(ScriptingObjectPtr self)
{
    return GetRef<InputEvent>(self).keyCode;
}

void Event_CUSTOM_Internal_SetNativeEvent(void* event)
{
    InputEvent& native = GetRef<InputEvent>(event);
    // Passes the address of the event itself, not of a copy, to the state of the display it names.
    SetNativeEvent(EventState(native), &native);
}

void Event_CUSTOM_set_displayIndex(ScriptingObjectPtr self, int32_t value)
{
    GetRef<InputEvent>(self).displayIndex = value;
}

bool Event_CUSTOM_PopEvent(ScriptingObjectPtr self)
{
    InputEvent& event = GetRef<InputEvent>(self);
    GUIEventManager* manager = GetGUIEventManager();
    // The wrapper's own record is handed over by reference to receive the next event. Without a
    // manager the result is false and the record stays untouched.
    return manager && manager->GetNextEvent(event);
}

// ---- GUI, GUILayoutUtility, GUISettings -------------------------------------------------

void GUI_CUSTOM_set_changed(bool value)
{
    GetCurrentGUIState().changed = value;
}

// The GUI states hold no windows.
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t, Rectf* value)
{
    *value = Rectf(0, 0, 0, 0);
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t, const Rectf*) {}

float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed()
{
    return kCursorFlashSpeed;
}

// ---- GUIStyleState ----------------------------------------------------------------------

void GUIStyleState_CUSTOM_Init(ScriptingObjectPtr self)
{
    NativeField<GUIStyleState>(self) = ORVEX_NEW(GUIStyleState, kMemEditorGui)();
}

void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    // Same rule as for events: an empty slot is accepted, and the slot is cleared after the
    // delete.
    if (!self || !NativeField<GUIStyleState>(self))
        return;
    ORVEX_DELETE(NativeField<GUIStyleState>(self), kMemEditorGui);
    NativeField<GUIStyleState>(self) = nullptr;
}

// Differs from GetBackgroundInternal only in the loading-thread flag passed to the wrapper lookup.
ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self)
{
    return ScriptingWrapperForInstanceID(GetRef<GUIStyleState>(self).background, kScriptingWrapperLoadingThread);
}

ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectPtr self)
{
    return ScriptingWrapperForInstanceID(GetRef<GUIStyleState>(self).background, 0);
}

void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    GetRef<GUIStyleState>(self).textColor = *value;
}

// ---- GUIStyle ---------------------------------------------------------------------------

void GUIStyle_CUSTOM_Init(ScriptingObjectPtr self)
{
    NativeField<GUIStyle>(self) = ORVEX_NEW(GUIStyle, kMemEditorGui)();
}

void GUIStyle_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // The other style is checked first: nothing is allocated before the exception unwinds.
    const GUIStyle& source = Style(other);
    // The new record is copy-constructed, so the wrapper owns a style of its own, and both styles
    // need their own Cleanup.
    NativeField<GUIStyle>(self) = ORVEX_NEW(GUIStyle, kMemEditorGui)(source);
}

// Pointers given out by GetStyleStatePtr and GetRectOffsetPtr lead into this record and become
// invalid with it.
void GUIStyle_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    if (!self || !NativeField<GUIStyle>(self))
        return;
    ORVEX_DELETE(NativeField<GUIStyle>(self), kMemEditorGui);
    NativeField<GUIStyle>(self) = nullptr;
}

ScriptingStringPtr GUIStyle_CUSTOM_get_name(ScriptingObjectPtr self)
{
    return NewScriptingStringFromUTF8(Style(self).name.c_str());
}

void GUIStyle_CUSTOM_set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // The UTF-8 temporary lives until the end of the statement, long enough for the assignment
    // from its characters.
    Style(self).name = ScriptingStringArg{value}.ToUTF8().c_str();
}

// The indices are checked: the record has eight states and four offsets, nothing beyond.
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = Style(self);
    CheckIndex(index, kGUIStyleStateCount);
    // The address lies inside the style: it is valid only as long as the style and must not be
    // deleted on its own.
    return &style.State(index);
}

void GUIStyle_CUSTOM_AssignStyleState(ScriptingObjectPtr self, int32_t index, void* source)
{
    GUIStyle& style = Style(self);
    CheckIndex(index, kGUIStyleStateCount);
    // The index and the source are both checked before the first write, so a raised exception
    // leaves the style unchanged.
    const GUIStyleState& from = GetRef<GUIStyleState>(source);
    style.State(index).background = from.background;
    style.State(index).textColor = from.textColor;
}

void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = Style(self);
    CheckIndex(index, kGUIStyleRectOffsetCount);
    // As with the states, the result points into the style and ends with it.
    return &style.Offset(index);
}

void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObjectPtr self, int32_t index, void* source)
{
    GUIStyle& style = Style(self);
    CheckIndex(index, kGUIStyleRectOffsetCount);
    // GetRef raises on a null source before anything is assigned.
    style.Offset(index) = GetRef<RectOffset>(source);
}

// Expands to a getter and a setter that both go through Style, so each raises for a missing native
// record. The setter stores the value as given.
#define GUISTYLE_PROPERTY(type, name, field)                                                                 \
    type GUIStyle_CUSTOM_get_##name(ScriptingObjectPtr self) { return Style(self).field; }                   \
    void GUIStyle_CUSTOM_set_##name(ScriptingObjectPtr self, type value) { Style(self).field = value; }
// The first argument is the type that crosses to managed code, the second forms the function names
// and the third is the member used.
GUISTYLE_PROPERTY(int32_t, imagePosition, imagePosition)
GUISTYLE_PROPERTY(int32_t, alignment, alignment)
GUISTYLE_PROPERTY(bool, wordWrap, wordWrap)
GUISTYLE_PROPERTY(int32_t, clipping, clipping)
GUISTYLE_PROPERTY(float, fixedWidth, fixedWidth)
GUISTYLE_PROPERTY(float, fixedHeight, fixedHeight)
GUISTYLE_PROPERTY(bool, stretchWidth, stretchWidth)
GUISTYLE_PROPERTY(bool, stretchHeight, stretchHeight)
GUISTYLE_PROPERTY(int32_t, fontSize, fontSize)
GUISTYLE_PROPERTY(int32_t, fontStyle, fontStyle)
GUISTYLE_PROPERTY(bool, richText, richText)
#undef GUISTYLE_PROPERTY

void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Style(self).contentOffset;
}

void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    Style(self).contentOffset = *value;
}

void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Style(self).clipOffset;
}

void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    Style(self).clipOffset = *value;
}

float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style)
{
    // Takes the native style pointer, so the void* overload of GetRef does the null check.
    return GetLineHeight(GetRef<GUIStyle>(style));
}

void GUIStyle_CUSTOM_SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    // The style keeps the instance ID and not the object; the font getters turn it back into a
    // wrapper.
    Style(self).font = InstanceIDOf(font);
}

ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(ScriptingObjectPtr self)
{
    return ScriptingWrapperForInstanceID(Style(self).font, kScriptingWrapperLoadingThread);
}

ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectPtr self)
{
    return ScriptingWrapperForInstanceID(Style(self).font, 0);
}

void GUIStyle_CUSTOM_Internal_Draw(ScriptingObjectPtr content, const GUIDrawArguments* arguments)
{
    const GUIStyle& style = GetRef<GUIStyle>(arguments->target);
    // The flags arrive as integers, and the comparison makes any nonzero value true. Here the
    // caller states hover, active and focus itself.
    DrawWithStates(style, GetCurrentGUIState(), arguments->position, ConvertContent(content, s_Content),
                   arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0,
                   arguments->hasKeyboardFocus != 0);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* position, ScriptingObjectPtr content,
                                                  int32_t controlID, bool on)
{
    // Unlike Internal_Draw, this passes a control ID and no hover, active or focus flags.
    DrawControl(GetRef<GUIStyle>(style), GetCurrentGUIState(), *position, ConvertContent(content, s_Content),
                controlID, on);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, const Rectf* position,
                                                            ScriptingObjectPtr content, int32_t controlID, bool on)
{
    // Converting into s_PrefixLabelContent leaves s_Content with whatever the last ordinary call
    // put there.
    DrawControl(GetRef<GUIStyle>(style), GetCurrentGUIState(), *position,
                ConvertContent(content, s_PrefixLabelContent), controlID, on);
}

float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset()
{
    const GUIDispatcher* dispatcher = GetGUIDispatcherPtr();
    // The time belongs to the display now being drawn; without a dispatcher the offset is 0.
    return dispatcher ? dispatcher->GetLastInputTime(GetCurrentGUIDisplay()) : 0.0f;
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(void* style, const Rectf* position, ScriptingObjectPtr content,
                                                       int32_t index, const ColorRGBAf* cursorColor)
{
    DrawCursor(GetRef<GUIStyle>(style), *position, ConvertContent(content, s_Content), index, *cursorColor);
}

void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObjectPtr content,
                                                    const GUIDrawWithTextSelectionArguments* a)
{
    // Everything but the content comes from the argument record, whose integer flags become bools
    // as in Internal_Draw.
    DrawWithTextSelection(GetRef<GUIStyle>(a->target), a->position, ConvertContent(content, s_Content),
                          a->isHover != 0, a->isActive != 0, a->on != 0, a->hasKeyboardFocus != 0,
                          a->drawSelectionAsComposition != 0, a->firstPos, a->lastPos, a->cursorColor,
                          a->selectionColor);
}

void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectPtr font)
{
    SetGUIDefaultFont(InstanceIDOf(font));
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf* position,
                                                                   ScriptingObjectPtr content, int32_t index,
                                                                   Vector2f* value)
{
    *value = GetCursorPixelPosition(GetRef<GUIStyle>(style), *position, ConvertContent(content, s_Content), index);
}

int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, const Rectf* position,
                                                                    ScriptingObjectPtr content,
                                                                    const Vector2f* cursorPixelPosition)
{
    return GetCursorStringIndex(GetRef<GUIStyle>(style), *position, ConvertContent(content, s_Content),
                                *cursorPixelPosition);
}

int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptingStringPtr text,
                                                                    float width)
{
    const GUIStyle& native = GetRef<GUIStyle>(style);
    // The text goes from managed string to UTF-8 and then to UTF-16; the temporary only has to
    // last for this declaration.
    const UTF16String units(ScriptingStringArg{text}.ToUTF8().c_str());
    return CountCharactersThatFit(native, units, width);
}

void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectPtr content, Vector2f* value)
{
    *value = CalcSize(GetRef<GUIStyle>(style), ConvertContent(content, s_Content));
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptingObjectPtr content,
                                                                    const Vector2f* constraints, Vector2f* value)
{
    *value = CalcSizeWithConstraints(GetRef<GUIStyle>(style), ConvertContent(content, s_Content), *constraints);
}

float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectPtr content, float width)
{
    return CalcHeight(GetRef<GUIStyle>(style), ConvertContent(content, s_Content), width);
}

void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectPtr content, float* minWidth,
                                              float* maxWidth)
{
    // The two pointers are dereferenced into reference parameters, so both must be valid.
    CalcMinMaxWidth(GetRef<GUIStyle>(style), ConvertContent(content, s_Content), *minWidth, *maxWidth);
}

// ---- GUIUtility -------------------------------------------------------------------------

float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint()
{
    return GetCurrentGUIState().pixelsPerPoint;
}

int32_t GUIUtility_CUSTOM_Internal_GetHotControl()
{
    // The hot control is reached through the shared record, whereas the keyboard control is a
    // member of the state itself.
    return GetCurrentGUIState().shared->hotControl;
}

int32_t GUIUtility_CUSTOM_get_keyboardControl()
{
    return GetCurrentGUIState().keyboardControl;
}

ScriptingStringPtr GUIUtility_CUSTOM_get_systemCopyBuffer()
{
    return NewScriptingStringFromUTF8(GetSystemCopyBuffer().c_str());
}

void GUIUtility_CUSTOM_set_systemCopyBuffer(ScriptingStringPtr value)
{
    SetSystemCopyBuffer(ScriptingStringArg{value}.ToUTF8());
}

// The skin argument is ignored: every value gives the same built-in skin.
ScriptingObjectPtr GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t)
{
    Object* skin = Object::IDToPointer(s_DefaultSkinID);
    if (!skin)
    {
        skin = GetBuiltinResourceManager().GetResource(kMonoBehaviourClassID, kGUIDefaultSkinName);
        // If the resource is not found the ID returns to 0, so the next call tries again.
        s_DefaultSkinID = skin ? skin->GetInstanceID() : 0;
    }
    // The type is checked before the cast; a missing skin or an object of another class ends as a
    // null result.
    MonoBehaviour* behaviour = skin && skin->IsDerivedFrom<MonoBehaviour>() ? static_cast<MonoBehaviour*>(skin)
                                                                           : nullptr;
    return behaviour ? behaviour->GetInstance() : nullptr;
}

void GUIUtility_CUSTOM_Internal_ExitGUI() {}

int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth()
{
    // The depth is the OnGUI nesting count of the current state.
    return GetCurrentGUIState().onGUINesting;
}
