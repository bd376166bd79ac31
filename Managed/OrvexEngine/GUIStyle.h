/*
 * Declares how a style is laid out as a managed object and the free functions that work on it,
 * with self as the style where one is needed. State and offset wrappers are reached through an
 * index from one of the two enums, so one getter and one setter serve each group. The two argument
 * structs carry a draw request to the native side as a block of memory, and their static_asserts
 * stop the build when a checked field moves.
 */
#pragma once
// OrvexEngine.GUIStyle: a handle on a native style, with its state and offset wrappers made once
// per slot, the drawing and measuring entry points and the text cursor's blink.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Font;
struct GUIContent;
struct GUIStyleState;
struct RectOffset;
struct Texture;

struct GUIStyle : QuarnObject
{
    QuarnIntPtr m_Ptr;
    GUIStyleState* m_States[8]; ///< normal, hover, active, focused, on normal, on hover, on active, on focused
    RectOffset* m_Border;
    // The fields run border, padding, margin, overflow, while GUIStyleOffsetIndex runs border,
    // margin, padding, overflow. Index 1 therefore means the margin although the second field is
    // the padding, so an index must be mapped to its field by name and not used as a step from
    // m_Border.
    RectOffset* m_Padding;
    RectOffset* m_Margin;
    RectOffset* m_Overflow;
    Font* m_Font;
};

struct GUIStyleStatics
{
    bool showKeyboardFocus;
    GUIStyle* s_None;
};

/// Passed by address to "Internal_Draw".
struct Internal_DrawArguments
{
    // The checked offsets follow from the sizes: 8 bytes of handle and 16 bytes of Rect put
    // isHover at 24, and the three flags after it follow in steps of 4, so the last one ends at
    // 40.
    QuarnIntPtr target;
    Rect position;
    // The flags are int32_t because one-byte bools would pack at 24, 25, 26 and 27 and miss the
    // offsets checked below.
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};
static_assert(offsetof(Internal_DrawArguments, position) == 8 && offsetof(Internal_DrawArguments, isHover) == 24 &&
                  offsetof(Internal_DrawArguments, isActive) == 28 && offsetof(Internal_DrawArguments, on) == 32 &&
                  offsetof(Internal_DrawArguments, hasKeyboardFocus) == 36,
              "the native draw reads these offsets");

/// Passed by address to "Internal_DrawWithTextSelection".
struct Internal_DrawWithTextSelectionArguments
{
    QuarnIntPtr target;
    Rect position;
    // The range takes 24 and 28 and the two 16-byte colours 32 and 48, which puts isHover at 64
    // here against 24 in Internal_DrawArguments. The structs share only target and position as a
    // common start, so one cannot be passed in place of the other.
    int32_t firstPos;
    int32_t lastPos;
    Color cursorColor;
    Color selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, position) == 8 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, firstPos) == 24 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, lastPos) == 28 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, cursorColor) == 32 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, selectionColor) == 48 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, isHover) == 64 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, isActive) == 68 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, on) == 72 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, hasKeyboardFocus) == 76 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, drawSelectionAsComposition) == 80,
              "the native draw reads these offsets");

// Each on state lies four above its plain counterpart, so hover at 1 becomes on hover at 5. The
// values 0 to 7 match the eight slots of m_States.
enum GUIStyleStateIndex : int32_t
{
    kStateNormal = 0,
    kStateHover,
    kStateActive,
    kStateFocused,
    kStateOnNormal,
    kStateOnHover,
    kStateOnActive,
    kStateOnFocused,
};
enum GUIStyleOffsetIndex : int32_t
{
    kOffsetBorder = 0,
    kOffsetMargin,
    kOffsetPadding,
    kOffsetOverflow,
};

GUIStyleStatics* GUIStyle_Statics();
GUIStyle* GUIStyle_new();
GUIStyle* GUIStyle_new(GUIStyle* other);
/// The shared plain style of "no style".
GUIStyle* GUIStyle_get_none();

GUIStyleState* GUIStyle_GetState(GUIStyle* self, int32_t index);
void GUIStyle_SetState(GUIStyle* self, int32_t index, GUIStyleState* value);
RectOffset* GUIStyle_GetOffset(GUIStyle* self, int32_t index);
void GUIStyle_SetOffset(GUIStyle* self, int32_t index, RectOffset* value);
inline RectOffset* GUIStyle_get_margin(GUIStyle* self) { return GUIStyle_GetOffset(self, kOffsetMargin); }
inline RectOffset* GUIStyle_get_padding(GUIStyle* self) { return GUIStyle_GetOffset(self, kOffsetPadding); }

QuarnString* GUIStyle_get_name(GUIStyle* self);
void GUIStyle_set_name(GUIStyle* self, QuarnString* value);
float GUIStyle_get_fixedWidth(GUIStyle* self);
void GUIStyle_set_fixedWidth(GUIStyle* self, float value);
float GUIStyle_get_fixedHeight(GUIStyle* self);
void GUIStyle_set_fixedHeight(GUIStyle* self, float value);
bool GUIStyle_get_stretchWidth(GUIStyle* self);
void GUIStyle_set_stretchWidth(GUIStyle* self, bool value);
bool GUIStyle_get_stretchHeight(GUIStyle* self);
void GUIStyle_set_stretchHeight(GUIStyle* self, bool value);
bool GUIStyle_get_wordWrap(GUIStyle* self);
int32_t GUIStyle_get_imagePosition(GUIStyle* self);
Font* GUIStyle_get_font(GUIStyle* self);
void GUIStyle_set_font(GUIStyle* self, Font* value);
void GUIStyle_SetDefaultFont(Font* font);
float GUIStyle_get_lineHeight(GUIStyle* self);

void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
                   bool hasKeyboardFocus);
// Takes a control ID where the overload above takes explicit hover, active and keyboard focus
// flags; on is still given by the caller. The number of arguments selects the overload, five here
// against seven there.
void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on);
void GUIStyle_DrawCursor(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t character);
void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID,
                                    int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                    bool drawSelectionAsComposition);
/// The colour the text cursor is drawn in now: clear during the dark half of a blink.
Color GUIStyle_CursorColor();

Vector2 GUIStyle_CalcSize(GUIStyle* self, GUIContent* content);
float GUIStyle_CalcHeight(GUIStyle* self, GUIContent* content, float width);
void GUIStyle_CalcMinMaxWidth(GUIStyle* self, GUIContent* content, float* minWidth, float* maxWidth);
Vector2 GUIStyle_CalcOuterSize(GUIStyle* self, Vector2 contentSize);
bool GUIStyle_get_heightDependsOnWidth(GUIStyle* self);
/// A style by name from the current skin; the error style when there is no skin.
GUIStyle* GUIStyle_op_Implicit(QuarnString* name);
void GUIStyle_InternalOnAfterDeserialize(GUIStyle* self);
void GUIStyle_Finalize(GUIStyle* self);

void DeclareGUIStyle(QuarnImage* image);
} // namespace OrvexEngine
