/*
 * Declares the free functions behind the managed GUI classes, together with two argument records
 * that are passed by pointer. Calls that take self start from a managed object, calls that take a
 * void* style are handed an address directly, and the rest work on state that is not named in
 * their parameters. Rectangles, vectors and colors cross by pointer, const for input and non-const
 * for output, while numbers and flags are passed or returned by value. The signatures and the
 * field order of both records form a contract with the managed side, so a change here needs the
 * same change there.
 */
#pragma once
// The internal calls of OrvexEngine.Event, GUI, GUILayoutUtility, GUISettings, GUIStyleState,
// GUIStyle and GUIUtility. A managed Event, GUIStyleState or GUIStyle keeps its native
// record's address in its first field; calls on one without it raise NullReferenceException
// "GetRef" unless the call says otherwise.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct GUIStyle;
struct InputEvent;

/// The managed GUIStyle.Internal_DrawArguments.
struct GUIDrawArguments
{
    // The sole pointer in the record. Internal_Draw has no separate style parameter, unlike
    // Internal_Draw2, so whatever address the drawing needs besides the content has to arrive
    // here.
    void* target;
    Rectf position;
    // Flags are full 32-bit integers, not bools, which fixes the layout. With 8-byte pointers
    // target takes bytes 0 to 7, position 8 to 23 and these four 24 to 39, 40 bytes in all.
    // Narrowing one to bool would shift or shrink what follows.
    int32_t isHover, isActive, on, hasKeyboardFocus;
};

/// The managed GUIStyle.Internal_DrawWithTextSelectionArguments.
struct GUIDrawWithTextSelectionArguments
{
    // Target and position lie where they do in GUIDrawArguments, but the records part after that,
    // so a pointer to one cannot stand in for a pointer to the other.
    void* target;
    Rectf position;
    // With 8-byte pointers these sit at offsets 24 and 28, where GUIDrawArguments has isHover and
    // isActive. The flags of this record come after the two colors instead.
    int32_t firstPos, lastPos;
    ColorRGBAf cursorColor, selectionColor;
    int32_t isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};

/// The default skin's instance ID is remembered; a clean-up that drops the skin is noticed.
constexpr const char* kGUIDefaultSkinName = "GameSkin/GameSkin.guiskin";

// ---- Event ----
void Event_CUSTOM_Init(ScriptingObjectPtr self, int32_t displayIndex);
void Event_CUSTOM_Cleanup(ScriptingObjectPtr self);
int32_t Event_CUSTOM_get_rawType(ScriptingObjectPtr self);
int32_t Event_CUSTOM_get_type(ScriptingObjectPtr self);
// The position is written to the caller's vector, so value has to point at writable storage for
// two floats.
void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value);
int32_t Event_CUSTOM_get_modifiers(ScriptingObjectPtr self);
// A managed char is one UTF-16 code unit, hence 16 bits. A character beyond U+FFFF needs two units
// and cannot be returned in one call.
uint16_t Event_CUSTOM_get_character(ScriptingObjectPtr self);
ScriptingStringPtr Event_CUSTOM_get_commandName(ScriptingObjectPtr self);
uint16_t Event_CUSTOM_get_keyCode(ScriptingObjectPtr self);
// Takes a raw event address and no self, so there is no managed Event whose first field could be
// looked up or updated through this call.
void Event_CUSTOM_Internal_SetNativeEvent(void* event);
void Event_CUSTOM_set_displayIndex(ScriptingObjectPtr self, int32_t value);
bool Event_CUSTOM_PopEvent(ScriptingObjectPtr self);

// ---- GUI, GUILayoutUtility, GUISettings ----
void GUI_CUSTOM_set_changed(bool value);
// The window is chosen by its ID, and the constness tells the direction: the rectangle is written
// here and read by Internal_MoveWindow.
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* value);
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* r);
float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed();

// ---- GUIStyleState ----
void GUIStyleState_CUSTOM_Init(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectPtr self);
// Shares its signature with GetBackgroundInternal, so swapping the two when they are registered
// would compile without a word. The same holds for the two font getters of GUIStyle.
ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self);
ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value);

// ---- GUIStyle ----
void GUIStyle_CUSTOM_Init(ScriptingObjectPtr self);
// Both arguments are managed objects, so the source's record is reached through other and not
// passed as an address, in contrast to the Assign calls below.
void GUIStyle_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other);
void GUIStyle_CUSTOM_Cleanup(ScriptingObjectPtr self);
ScriptingStringPtr GUIStyle_CUSTOM_get_name(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_name(ScriptingObjectPtr self, ScriptingStringPtr value);
// The address comes back untyped, and GetRectOffsetPtr has the same signature. The compiler cannot
// tell a style state from a rect offset, so an address must be kept with its own kind of Get and
// Assign call and with the index it was asked for.
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index);
void GUIStyle_CUSTOM_AssignStyleState(ScriptingObjectPtr self, int32_t index, void* source);
void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index);
void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObjectPtr self, int32_t index, void* source);
// Image position, alignment, clipping and font style cross as plain 32-bit integers. The
// declarations put no limit on the values, so a range has to be enforced on one side of the call.
int32_t GUIStyle_CUSTOM_get_imagePosition(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_imagePosition(ScriptingObjectPtr self, int32_t value);
int32_t GUIStyle_CUSTOM_get_alignment(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_alignment(ScriptingObjectPtr self, int32_t value);
bool GUIStyle_CUSTOM_get_wordWrap(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_wordWrap(ScriptingObjectPtr self, bool value);
int32_t GUIStyle_CUSTOM_get_clipping(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_clipping(ScriptingObjectPtr self, int32_t value);
void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, const Vector2f* value);
float GUIStyle_CUSTOM_get_fixedWidth(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fixedWidth(ScriptingObjectPtr self, float value);
float GUIStyle_CUSTOM_get_fixedHeight(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fixedHeight(ScriptingObjectPtr self, float value);
bool GUIStyle_CUSTOM_get_stretchWidth(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_stretchWidth(ScriptingObjectPtr self, bool value);
bool GUIStyle_CUSTOM_get_stretchHeight(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_stretchHeight(ScriptingObjectPtr self, bool value);
int32_t GUIStyle_CUSTOM_get_fontSize(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fontSize(ScriptingObjectPtr self, int32_t value);
int32_t GUIStyle_CUSTOM_get_fontStyle(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_fontStyle(ScriptingObjectPtr self, int32_t value);
bool GUIStyle_CUSTOM_get_richText(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_set_richText(ScriptingObjectPtr self, bool value);
// From here on, several calls take the style as an address instead of a managed object. There is
// then no first field to read the record from, and the caller must supply a live style.
float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style);
void GUIStyle_CUSTOM_SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font);
ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(ScriptingObjectPtr self);
ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_Internal_Draw(ScriptingObjectPtr content, const GUIDrawArguments* arguments);
// Differs from Internal_Draw in what the caller supplies: a control ID and the on flag, with no
// hover, active or focus flags.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* position, ScriptingObjectPtr content,
                                                  int32_t controlID, bool on);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, const Rectf* position,
                                                            ScriptingObjectPtr content, int32_t controlID, bool on);
float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset();
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(void* style, const Rectf* position, ScriptingObjectPtr content,
                                                       int32_t index, const ColorRGBAf* cursorColor);
void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObjectPtr content,
                                                    const GUIDrawWithTextSelectionArguments* arguments);
void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectPtr font);
// Goes from a string index to a point, while Internal_GetCursorStringIndex goes from a point to an
// index. Both depend on style, position and content, so a round trip makes sense when these are
// the same in the two calls.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf* position,
                                                                   ScriptingObjectPtr content, int32_t index,
                                                                   Vector2f* value);
int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, const Rectf* position,
                                                                    ScriptingObjectPtr content,
                                                                    const Vector2f* cursorPixelPosition);
int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptingStringPtr text,
                                                                    float width);
// The measuring calls take no position, since they answer for a size alone. This one writes width
// and height together, whereas Internal_CalcHeight is given a width and returns one number.
void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectPtr content, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptingObjectPtr content,
                                                                    const Vector2f* constraints, Vector2f* value);
float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectPtr content, float width);
void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectPtr content, float* minWidth,
                                              float* maxWidth);

// ---- GUIUtility ----
float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint();
int32_t GUIUtility_CUSTOM_Internal_GetHotControl();
int32_t GUIUtility_CUSTOM_get_keyboardControl();
ScriptingStringPtr GUIUtility_CUSTOM_get_systemCopyBuffer();
void GUIUtility_CUSTOM_set_systemCopyBuffer(ScriptingStringPtr value);
ScriptingObjectPtr GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t skinMode);
void GUIUtility_CUSTOM_Internal_ExitGUI();
int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth();
