/*
 * Gives managed code a style object whose data lives in a native record behind m_Ptr. Simple
 * members fetch a function from the internal-call table and pass it either the style or its m_Ptr.
 * The managed side keeps the font and wrappers for eight states and four offsets, made on first
 * access or, for states, also after deserialization. Drawing either gathers flags into an argument
 * record or passes a control ID, and the cursor and selection paths read their colours from the
 * current skin's settings. A constructor must have made the record before the other calls use it,
 * and the finalizer releases it.
 */
#include "Managed/OrvexEngine/GUIStyle.h"

#include <cmath>
#include <string>

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/GUIContent.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyleState.h"
#include "Managed/OrvexEngine/GUIUtility.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/StringUtf8.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GUISTYLE_INTERNAL_CALLS(X)                                                                     \
    X(InitCall, "OrvexEngine.GUIStyle::Init()", void (*)(GUIStyle*))                                         \
    X(InitCopyCall, "OrvexEngine.GUIStyle::InitCopy(OrvexEngine.GUIStyle)", void (*)(GUIStyle*, GUIStyle*))  \
    X(CleanupCall, "OrvexEngine.GUIStyle::Cleanup()", void (*)(GUIStyle*))                                   \
    X(GetName, "OrvexEngine.GUIStyle::get_name()", QuarnString* (*)(GUIStyle*))                             \
    X(SetName, "OrvexEngine.GUIStyle::set_name(System.String)", void (*)(GUIStyle*, QuarnString*))           \
    X(GetStyleStatePtr, "OrvexEngine.GUIStyle::GetStyleStatePtr(System.Int32)", QuarnIntPtr (*)(GUIStyle*, int32_t)) \
    X(AssignStyleState, "OrvexEngine.GUIStyle::AssignStyleState(System.Int32,System.IntPtr)",               \
      void (*)(GUIStyle*, int32_t, QuarnIntPtr))                                                             \
    X(GetRectOffsetPtr, "OrvexEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", QuarnIntPtr (*)(GUIStyle*, int32_t)) \
    X(AssignRectOffset, "OrvexEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)",               \
      void (*)(GUIStyle*, int32_t, QuarnIntPtr))                                                             \
    X(GetImagePosition, "OrvexEngine.GUIStyle::get_imagePosition()", int32_t (*)(GUIStyle*))                 \
    X(SetImagePosition, "OrvexEngine.GUIStyle::set_imagePosition(OrvexEngine.ImagePosition)",                \
      void (*)(GUIStyle*, int32_t))                                                                          \
    X(GetAlignment, "OrvexEngine.GUIStyle::get_alignment()", int32_t (*)(GUIStyle*))                         \
    X(SetAlignment, "OrvexEngine.GUIStyle::set_alignment(OrvexEngine.TextAnchor)", void (*)(GUIStyle*, int32_t)) \
    X(GetWordWrap, "OrvexEngine.GUIStyle::get_wordWrap()", bool (*)(GUIStyle*))                              \
    X(SetWordWrap, "OrvexEngine.GUIStyle::set_wordWrap(System.Boolean)", void (*)(GUIStyle*, bool))          \
    X(GetClipping, "OrvexEngine.GUIStyle::get_clipping()", int32_t (*)(GUIStyle*))                           \
    X(SetClipping, "OrvexEngine.GUIStyle::set_clipping(OrvexEngine.TextClipping)", void (*)(GUIStyle*, int32_t)) \
    X(GetFixedWidth, "OrvexEngine.GUIStyle::get_fixedWidth()", float (*)(GUIStyle*))                         \
    X(SetFixedWidth, "OrvexEngine.GUIStyle::set_fixedWidth(System.Single)", void (*)(GUIStyle*, float))      \
    X(GetFixedHeight, "OrvexEngine.GUIStyle::get_fixedHeight()", float (*)(GUIStyle*))                       \
    X(SetFixedHeight, "OrvexEngine.GUIStyle::set_fixedHeight(System.Single)", void (*)(GUIStyle*, float))    \
    X(GetStretchWidth, "OrvexEngine.GUIStyle::get_stretchWidth()", bool (*)(GUIStyle*))                      \
    X(SetStretchWidth, "OrvexEngine.GUIStyle::set_stretchWidth(System.Boolean)", void (*)(GUIStyle*, bool))  \
    X(GetStretchHeight, "OrvexEngine.GUIStyle::get_stretchHeight()", bool (*)(GUIStyle*))                    \
    X(SetStretchHeight, "OrvexEngine.GUIStyle::set_stretchHeight(System.Boolean)", void (*)(GUIStyle*, bool)) \
    X(GetFontSize, "OrvexEngine.GUIStyle::get_fontSize()", int32_t (*)(GUIStyle*))                           \
    X(SetFontSize, "OrvexEngine.GUIStyle::set_fontSize(System.Int32)", void (*)(GUIStyle*, int32_t))         \
    X(GetFontStyle, "OrvexEngine.GUIStyle::get_fontStyle()", int32_t (*)(GUIStyle*))                         \
    X(SetFontStyle, "OrvexEngine.GUIStyle::set_fontStyle(OrvexEngine.FontStyle)", void (*)(GUIStyle*, int32_t)) \
    X(GetRichText, "OrvexEngine.GUIStyle::get_richText()", bool (*)(GUIStyle*))                              \
    X(SetRichText, "OrvexEngine.GUIStyle::set_richText(System.Boolean)", void (*)(GUIStyle*, bool))          \
    X(GetContentOffset, "OrvexEngine.GUIStyle::INTERNAL_get_contentOffset(OrvexEngine.Vector2&)",            \
      void (*)(GUIStyle*, Vector2*))                                                                         \
    X(SetContentOffset, "OrvexEngine.GUIStyle::INTERNAL_set_contentOffset(OrvexEngine.Vector2&)",            \
      void (*)(GUIStyle*, Vector2*))                                                                         \
    X(GetClipOffset, "OrvexEngine.GUIStyle::INTERNAL_get_Internal_clipOffset(OrvexEngine.Vector2&)",         \
      void (*)(GUIStyle*, Vector2*))                                                                         \
    X(SetClipOffset, "OrvexEngine.GUIStyle::INTERNAL_set_Internal_clipOffset(OrvexEngine.Vector2&)",         \
      void (*)(GUIStyle*, Vector2*))                                                                         \
    X(GetFontInternal, "OrvexEngine.GUIStyle::GetFontInternal()", Font* (*)(GUIStyle*))                      \
    X(GetFontLoading, "OrvexEngine.GUIStyle::GetFontInternalDuringLoadingThread()", Font* (*)(GUIStyle*))    \
    X(SetFontInternal, "OrvexEngine.GUIStyle::SetFontInternal(OrvexEngine.Font)", void (*)(GUIStyle*, Font*)) \
    X(SetDefaultFont, "OrvexEngine.GUIStyle::SetDefaultFont(OrvexEngine.Font)", void (*)(Font*))             \
    X(GetLineHeight, "OrvexEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)", float (*)(QuarnIntPtr))  \
    X(DrawCall, "OrvexEngine.GUIStyle::Internal_Draw(OrvexEngine.GUIContent,OrvexEngine.Internal_DrawArguments&)", \
      void (*)(GUIContent*, Internal_DrawArguments*))                                                        \
    X(Draw2, "OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,OrvexEngine.Rect&,"           \
             "OrvexEngine.GUIContent,System.Int32,System.Boolean)",                                          \
      void (*)(QuarnIntPtr, Rect*, GUIContent*, int32_t, bool))                                              \
    X(DrawPrefixLabel, "OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel(System.IntPtr,"         \
                       "OrvexEngine.Rect&,OrvexEngine.GUIContent,System.Int32,System.Boolean)",              \
      void (*)(QuarnIntPtr, Rect*, GUIContent*, int32_t, bool))                                              \
    X(GetCursorFlashOffset, "OrvexEngine.GUIStyle::Internal_GetCursorFlashOffset()", float (*)())            \
    X(DrawCursorCall, "OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,"               \
                      "OrvexEngine.Rect&,OrvexEngine.GUIContent,System.Int32,OrvexEngine.Color&)",           \
      void (*)(QuarnIntPtr, Rect*, GUIContent*, int32_t, Color*))                                            \
    X(DrawWithTextSelectionCall, "OrvexEngine.GUIStyle::Internal_DrawWithTextSelection(OrvexEngine.GUIContent," \
                                 "OrvexEngine.Internal_DrawWithTextSelectionArguments&)",                    \
      void (*)(GUIContent*, Internal_DrawWithTextSelectionArguments*))                                       \
    X(GetCursorPixelPosition, "OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition("         \
                              "System.IntPtr,OrvexEngine.Rect&,OrvexEngine.GUIContent,System.Int32,"         \
                              "OrvexEngine.Vector2&)",                                                       \
      void (*)(QuarnIntPtr, Rect*, GUIContent*, int32_t, Vector2*))                                          \
    X(GetCursorStringIndex, "OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr," \
                            "OrvexEngine.Rect&,OrvexEngine.GUIContent,OrvexEngine.Vector2&)",                \
      int32_t (*)(QuarnIntPtr, Rect*, GUIContent*, Vector2*))                                                \
    X(GetNumCharactersThatFit, "OrvexEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth("          \
                               "System.IntPtr,System.String,System.Single)",                                 \
      int32_t (*)(QuarnIntPtr, QuarnString*, float))                                                         \
    X(CalcSizeCall, "OrvexEngine.GUIStyle::Internal_CalcSize(System.IntPtr,OrvexEngine.GUIContent,"          \
                    "OrvexEngine.Vector2&)",                                                                 \
      void (*)(QuarnIntPtr, GUIContent*, Vector2*))                                                          \
    X(CalcSizeWithConstraintsCall, "OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints("   \
                                   "System.IntPtr,OrvexEngine.GUIContent,OrvexEngine.Vector2&,"              \
                                   "OrvexEngine.Vector2&)",                                                  \
      void (*)(QuarnIntPtr, GUIContent*, Vector2*, Vector2*))                                                \
    X(CalcHeightCall, "OrvexEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,OrvexEngine.GUIContent,"      \
                      "System.Single)",                                                                      \
      float (*)(QuarnIntPtr, GUIContent*, float))                                                            \
    X(CalcMinMaxWidthCall, "OrvexEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,"                   \
                           "OrvexEngine.GUIContent,System.Single&,System.Single&)",                          \
      void (*)(QuarnIntPtr, GUIContent*, float*, float*))

namespace
{
// Each table row becomes a function that returns the internal call, so a use reads
// GetName()(self): the first pair of parentheses fetches the call and the second makes it. The
// string holds the managed signature, and the function type beside it must agree with it, because
// arguments are passed by that type.
ORVEX_GUISTYLE_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

constexpr int32_t kImageOnly = 2;

QuarnStringLiteral s_NullContent("Style.Draw may not be called with GUIContent that is null.");
QuarnStringLiteral s_NoSkin("Unable to use a named GUIStyle without a current skin. Most likely you need to move "
                            "your GUIStyle initialization code to OnGUI");

// Init makes the native record; until it has run, m_Ptr holds no pointer that the other calls
// could use.
void Construct(GUIStyle* self) { InitCall()(self); }
void ConstructCopy(GUIStyle* self, GUIStyle* other) { InitCopyCall()(self, other); }
// A style whose record was never made (its Init raised) has nothing to release.
void Release(GUIStyle* self)
{
    if (self->m_Ptr.value)
        CleanupCall()(self);
}

void StaticConstructor()
{
    // Reads the statics directly: GUIStyle_Statics would request this same constructor while it is
    // running.
    QuarnStatics<GUIStyleStatics>(QuarnClassOf<GUIStyle>)->showKeyboardFocus = true;
}

// Returns a reference to the field itself, so GUIStyle_GetOffset can test and fill the cached
// wrapper through it.
RectOffset*& OffsetSlot(GUIStyle* self, int32_t index)
{
    switch (index)
    {
    case kOffsetBorder:
        return self->m_Border;
    case kOffsetMargin:
        return self->m_Margin;
    case kOffsetPadding:
        return self->m_Padding;
    // kOffsetOverflow lands here, as does any index not listed above.
    default:
        return self->m_Overflow;
    }
}

// One accessor pair per slot, for the declaration.
template <int32_t I> GUIStyleState* StateGetter(GUIStyle* self) { return GUIStyle_GetState(self, I); }
template <int32_t I> void StateSetter(GUIStyle* self, GUIStyleState* value) { GUIStyle_SetState(self, I, value); }
template <int32_t I> RectOffset* OffsetGetter(GUIStyle* self) { return GUIStyle_GetOffset(self, I); }
template <int32_t I> void OffsetSetter(GUIStyle* self, RectOffset* value) { GUIStyle_SetOffset(self, I, value); }

Vector2 GetContentOffsetValue(GUIStyle* self)
{
    // The internal call returns its vector through a pointer, so a local receives it; the local
    // starts at zero.
    Vector2 v{};
    GetContentOffset()(self, &v);
    return v;
}
// The by-value parameter gives the call an address to read from, and the caller's vector stays out
// of reach.
void SetContentOffsetValue(GUIStyle* self, Vector2 v) { SetContentOffset()(self, &v); }
Vector2 GetClipOffsetValue(GUIStyle* self)
{
    Vector2 v{};
    GetClipOffset()(self, &v);
    return v;
}
void SetClipOffsetValue(GUIStyle* self, Vector2 v) { SetClipOffset()(self, &v); }

// The managed Draw overloads with four flags differ only in where the content comes from:
// GUIContent_get_none here, then a text, an image or the caller's own content.
void DrawPlain(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    GUIStyle_Draw(self, position, GUIContent_get_none(), isHover, isActive, on, hasKeyboardFocus);
}
void DrawText(GUIStyle* self, Rect position, QuarnString* text, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus)
{
    GUIStyle_Draw(self, position, GUIContent_TempText(text), isHover, isActive, on, hasKeyboardFocus);
}
void DrawImage(GUIStyle* self, Rect position, Texture* image, bool isHover, bool isActive, bool on,
               bool hasKeyboardFocus)
{
    GUIStyle_Draw(self, position, GUIContent_TempImage(image), isHover, isActive, on, hasKeyboardFocus);
}
void DrawContent(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
                 bool hasKeyboardFocus)
{
    GUIStyle_Draw(self, position, content, isHover, isActive, on, hasKeyboardFocus);
}
void DrawForControl(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID)
{
    // The int32_t and bool arguments pick the control-ID overload of GUIStyle_Draw; on is fixed to
    // false here.
    GUIStyle_Draw(self, position, content, controlID, false);
}
void DrawForControlOn(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on)
{
    GUIStyle_Draw(self, position, content, controlID, on);
}
void DrawWithTextSelection5(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t first,
                            int32_t last)
{
    // The overload without a composition flag draws an ordinary selection by passing false.
    GUIStyle_DrawWithTextSelection(self, position, content, controlID, first, last, false);
}
void DrawWithTextSelection6(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t first,
                            int32_t last, bool composition)
{
    GUIStyle_DrawWithTextSelection(self, position, content, controlID, first, last, composition);
}
Vector2 CursorPixelPosition(GUIStyle* self, Rect position, GUIContent* content, int32_t cursorStringIndex)
{
    // position is this function's own copy, so passing its address cannot change the caller's
    // rectangle.
    Vector2 v{};
    GetCursorPixelPosition()(self->m_Ptr, &position, content, cursorStringIndex, &v);
    return v;
}
// Works the other way round from CursorPixelPosition: a point goes in and a string index comes
// out.
int32_t CursorStringIndex(GUIStyle* self, Rect position, GUIContent* content, Vector2 cursorPixelPosition)
{
    return GetCursorStringIndex()(self->m_Ptr, &position, content, &cursorPixelPosition);
}
int32_t CharactersThatFit(GUIStyle* self, QuarnString* text, float width)
{
    return GetNumCharactersThatFit()(self->m_Ptr, text, width);
}
Vector2 CalcSizeWithConstraints(GUIStyle* self, GUIContent* content, Vector2 constraints)
{
    // constraints goes in and v comes back, both by address; swapping them would still compile, as
    // both are Vector2 pointers.
    Vector2 v{};
    CalcSizeWithConstraintsCall()(self->m_Ptr, content, &constraints, &v);
    return v;
}
// A style named button prints as GUIStyle 'button'.
QuarnString* ToString(GUIStyle* self)
{
    return quarn_string_new(("GUIStyle '" + ToUtf8(GUIStyle_get_name(self)) + "'").c_str());
}
} // namespace

GUIStyleStatics* GUIStyle_Statics()
{
    // Makes sure the static constructor has run, so showKeyboardFocus is already true at the first
    // read unless code has changed it.
    quarn_run_class_constructor(QuarnClassOf<GUIStyle>);
    return QuarnStatics<GUIStyleStatics>(QuarnClassOf<GUIStyle>);
}
GUIStyle* GUIStyle_new()
{
    // Allocation and construction are separate steps: without Construct the object would have no
    // native record.
    auto* self = static_cast<GUIStyle*>(quarn_object_new(QuarnClassOf<GUIStyle>));
    Construct(self);
    return self;
}
GUIStyle* GUIStyle_new(GUIStyle* other)
{
    auto* self = static_cast<GUIStyle*>(quarn_object_new(QuarnClassOf<GUIStyle>));
    // InitCopy does the whole job; this side sets no managed field, so wrappers are made on first
    // access.
    ConstructCopy(self, other);
    return self;
}
GUIStyle* GUIStyle_get_none()
{
    GUIStyleStatics* s = GUIStyle_Statics();
    // One instance serves all callers, so a change made through it shows up everywhere it is used.
    if (!s->s_None)
        s->s_None = GUIStyle_new();
    return s->s_None;
}

// index must lie in 0 to 7. The wrapper is made on the first read and kept in its slot, so a
// second read returns the same object without asking for the pointer again.
GUIStyleState* GUIStyle_GetState(GUIStyle* self, int32_t index)
{
    GUIStyleState*& slot = self->m_States[index];
    if (!slot)
        slot = GUIStyleState_FromStyle(self, GetStyleStatePtr()(self, index));
    return slot;
}
void GUIStyle_SetState(GUIStyle* self, int32_t index, GUIStyleState* value)
{
    // The record's address is read from value, so null has to be caught before that.
    if (!value)
        quarn_throw_null_reference();
    // Only the native side is told. m_States is not written, so a wrapper already handed out for
    // this slot stays the one GetState returns.
    AssignStyleState()(self, index, value->m_Ptr);
}
RectOffset* GUIStyle_GetOffset(GUIStyle* self, int32_t index)
{
    // Same scheme as GetState, but the slots are four named fields, so OffsetSlot picks one. The
    // wrapper receives the style along with the pointer obtained from it.
    RectOffset*& slot = OffsetSlot(self, index);
    if (!slot)
        slot = RectOffset_newOwned(self, GetRectOffsetPtr()(self, index));
    return slot;
}
void GUIStyle_SetOffset(GUIStyle* self, int32_t index, RectOffset* value)
{
    if (!value)
        quarn_throw_null_reference();
    // As with states, m_Border and the other cached wrappers are left as they are.
    AssignRectOffset()(self, index, value->m_Ptr);
}

// The accessors from here to the image position keep no managed copy: each read or write goes
// through an internal call on the style, so there is nothing to keep in step.
QuarnString* GUIStyle_get_name(GUIStyle* self) { return GetName()(self); }
void GUIStyle_set_name(GUIStyle* self, QuarnString* value) { SetName()(self, value); }
float GUIStyle_get_fixedWidth(GUIStyle* self) { return GetFixedWidth()(self); }
void GUIStyle_set_fixedWidth(GUIStyle* self, float value) { SetFixedWidth()(self, value); }
float GUIStyle_get_fixedHeight(GUIStyle* self) { return GetFixedHeight()(self); }
void GUIStyle_set_fixedHeight(GUIStyle* self, float value) { SetFixedHeight()(self, value); }
bool GUIStyle_get_stretchWidth(GUIStyle* self) { return GetStretchWidth()(self); }
void GUIStyle_set_stretchWidth(GUIStyle* self, bool value) { SetStretchWidth()(self, value); }
bool GUIStyle_get_stretchHeight(GUIStyle* self) { return GetStretchHeight()(self); }
void GUIStyle_set_stretchHeight(GUIStyle* self, bool value) { SetStretchHeight()(self, value); }
bool GUIStyle_get_wordWrap(GUIStyle* self) { return GetWordWrap()(self); }
int32_t GUIStyle_get_imagePosition(GUIStyle* self) { return GetImagePosition()(self); }
Font* GUIStyle_get_font(GUIStyle* self) { return self->m_Font; }
void GUIStyle_set_font(GUIStyle* self, Font* value)
{
    // The font is the exception: it is held by the native side and also in m_Font, which get_font
    // reads, so both must be set together. The native call goes first, so an exception from it
    // leaves m_Font unchanged.
    SetFontInternal()(self, value);
    self->m_Font = value;
}
// Called by GUISkin when a skin is activated or the current skin's font changes; it takes no
// style, as the default belongs to no single one.
void GUIStyle_SetDefaultFont(Font* font) { SetDefaultFont()(font); }
// The native height may be fractional; callers get a whole number, so 15.3 becomes 15.
float GUIStyle_get_lineHeight(GUIStyle* self) { return Mathf_Round(GetLineHeight()(self->m_Ptr)); }

void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
                   bool hasKeyboardFocus)
{
    // The record carries flags as integers, so each bool is turned into 1 or 0. Its fields are
    // filled by position, so the order here must match the declaration of Internal_DrawArguments.
    Internal_DrawArguments args{self->m_Ptr, position, isHover ? 1 : 0, isActive ? 1 : 0, on ? 1 : 0,
                                hasKeyboardFocus ? 1 : 0};
    DrawCall()(content, &args);
}
void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // Null content is reported and nothing is drawn; the call then returns normally.
    if (!content)
    {
        Debug_LogError(s_NullContent.Get());
        return;
    }
    // No hover, active or focus flags are passed; the native side gets the control ID instead.
    Draw2()(self->m_Ptr, &position, content, controlID, on);
}

Color GUIStyle_CursorColor()
{
    GUISettings* settings = GUISkin_get_settings(GUI_get_skin());
    // Despite its name, this is the length of one flash period in seconds: larger values blink
    // more slowly.
    const float flashSpeed = GUISettings_get_cursorFlashSpeed(settings);
    // Zero means a steady cursor, and returning here also keeps zero out of the modulus and the
    // division below.
    if (flashSpeed == 0.0f)
        return settings->m_CursorColor;
    // Position within the current period, counted from the offset the native side supplies. With a
    // flashSpeed of 1 and 2.25 seconds elapsed, the phase is 0.25 and the cursor shows; at 2.75 it
    // is 0.75 and the colour is fully transparent.
    const float phase = std::fmod(Time_get_realtimeSinceStartup() - GetCursorFlashOffset()(), flashSpeed);
    return phase / flashSpeed < 0.5f ? settings->m_CursorColor : Color{0, 0, 0, 0};
}

// The fourth parameter is unnamed and has no effect on the result.
void GUIStyle_DrawCursor(GUIStyle* self, Rect position, GUIContent* content, int32_t, int32_t character)
{
    // The cursor is drawn on repaint events only; other events return before any colour is worked
    // out.
    if (Event_get_type(Event_get_current()) != kEventRepaint)
        return;
    // During the hidden half of a flash the draw call is still made, with a fully transparent
    // colour.
    Color color = GUIStyle_CursorColor();
    DrawCursorCall()(self->m_Ptr, &position, content, character, &color);
}

void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID,
                                    int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                    bool drawSelectionAsComposition)
{
    Event* current = Event_get_current();
    // Zeroes every field first, so one not set below would reach native code as 0 and not as
    // leftover stack data.
    Internal_DrawWithTextSelectionArguments args{};
    args.cursorColor = GUIStyle_CursorColor();
    args.target = self->m_Ptr;
    args.position = position;
    args.firstPos = firstSelectedCharacter;
    args.lastPos = lastSelectedCharacter;
    // Selection and cursor colours both come from the current skin's settings, not from this
    // style.
    args.selectionColor = GUISkin_get_settings(GUI_get_skin())->m_SelectionColor;
    const Vector2 mouse = Event_get_mousePosition(current);
    // Left and top edges count as inside, right and bottom ones do not: with m_XMin 10 and m_Width
    // 100, an x of 10 is inside and 110 is outside. Two rectangles that only share an edge
    // therefore never both claim the mouse.
    const bool inside = mouse.x >= position.m_XMin && mouse.x < position.m_XMin + position.m_Width &&
                        mouse.y >= position.m_YMin && mouse.y < position.m_YMin + position.m_Height;
    args.isHover = inside ? 1 : 0;
    // Depends on the hot control alone, so the flag stays on even while the pointer is outside the
    // rectangle.
    args.isActive = controlID == GUIUtility_get_hotControl() ? 1 : 0;
    args.on = 0;
    // Needs both the matching control ID and the global switch; && binds tighter than the
    // conditional operator, so the pair is tested as one condition.
    args.hasKeyboardFocus =
        controlID == GUIUtility_get_keyboardControl() && GUIStyle_Statics()->showKeyboardFocus ? 1 : 0;
    args.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
    DrawWithTextSelectionCall()(content, &args);
}

Vector2 GUIStyle_CalcSize(GUIStyle* self, GUIContent* content)
{
    Vector2 v{};
    CalcSizeCall()(self->m_Ptr, content, &v);
    return v;
}
float GUIStyle_CalcHeight(GUIStyle* self, GUIContent* content, float width)
{
    return CalcHeightCall()(self->m_Ptr, content, width);
}
void GUIStyle_CalcMinMaxWidth(GUIStyle* self, GUIContent* content, float* minWidth, float* maxWidth)
{
    // Both results are written through the caller's pointers, which must be valid.
    CalcMinMaxWidthCall()(self->m_Ptr, content, minWidth, maxWidth);
}
// Goes from a content size to the size of the whole element. Each axis is settled on its own: a
// non-zero fixed size wins outright and ignores content and padding.
Vector2 GUIStyle_CalcOuterSize(GUIStyle* self, Vector2 contentSize)
{
    Vector2 size{};
    RectOffset* padding = GUIStyle_get_padding(self);
    const float fixedWidth = GUIStyle_get_fixedWidth(self);
    // Rounds up so that the content never loses a fraction of a unit: content 40.2 with paddings 3
    // and 4 gives 47.2, hence 48. A fixed width of 100 gives 100 whatever the content.
    size.x = fixedWidth != 0.0f ? fixedWidth
                                : std::ceil(contentSize.x + RectOffset_get_left(padding) + RectOffset_get_right(padding));
    // Width and height do not affect each other, so a style may fix one and leave the other to its
    // content.
    const float fixedHeight = GUIStyle_get_fixedHeight(self);
    size.y = fixedHeight != 0.0f ? fixedHeight
                                 : std::ceil(contentSize.y + RectOffset_get_top(padding) + RectOffset_get_bottom(padding));
    return size;
}
bool GUIStyle_get_heightDependsOnWidth(GUIStyle* self)
{
    // Height varies with width only if text can wrap: a fixed height settles it beforehand,
    // without word wrap a narrower width adds no lines, and an image-only style has no text to
    // wrap.
    return GUIStyle_get_fixedHeight(self) == 0.0f && GUIStyle_get_wordWrap(self) &&
           GUIStyle_get_imagePosition(self) != kImageOnly;
}
GUIStyle* GUIStyle_op_Implicit(QuarnString* name)
{
    GUISkin* skin = GUISkin_Statics()->current;
    // Without a live skin there is no table to search, so the shared error style is returned and
    // the caller gets an object, not null.
    if (!Object_op_Implicit(skin))
    {
        Debug_LogError(s_NoSkin.Get());
        return GUISkin_get_error();
    }
    // A name the skin does not know also ends at the error style, by way of GetStyle; a null name
    // raises there.
    return GUISkin_GetStyle(skin, name);
}
void GUIStyle_InternalOnAfterDeserialize(GUIStyle* self)
{
    // Uses the separate loading-thread getter, not GetFontInternal, and refreshes m_Font, which
    // get_font reads without asking the native side.
    self->m_Font = GetFontLoading()(self);
    // Replaces all eight wrappers at once, where GetState would make them one by one on demand;
    // those cached earlier are dropped from the slots. Offsets are left to GUIStyle_GetOffset.
    for (int32_t i = 0; i < 8; ++i)
        self->m_States[i] = GUIStyleState_FromDeserialization(self, GetStyleStatePtr()(self, i));
}
// Hands Release to the finalizer helper, so the native record is given up along with the managed
// object and a style without a record is passed over.
void GUIStyle_Finalize(GUIStyle* self) { FinalizeAfterRelease(self, &Release); }

void DeclareGUIStyle(QuarnImage* image)
{
    // In index order: entry i names m_States[i], so m_OnNormal is slot 4. Reordering the names
    // would attach them to the wrong slots.
    static const char* const kStateNames[8] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                               "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    s_NullContent.Declare();
    s_NoSkin.Declare();
    QuarnClassBuilder style = QuarnDeclareClass<GUIStyle>(image, "OrvexEngine", "GUIStyle");
    style.Field("m_Ptr", &GUIStyle::m_Ptr, kQuarnFieldPrivate);
    const QuarnTypeRef stateType = QuarnTypeRefOf<GUIStyleState*>();
    // Registers the array as eight separate managed fields; slot 2, m_Active, lies two pointers
    // past the start of m_States.
    for (int32_t i = 0; i < 8; ++i)
        style.Field(kStateNames[i], QUARN_OFFSETOF(GUIStyle, m_States) + i * sizeof(GUIStyleState*), stateType,
                    kQuarnFieldPrivate);
    // Methods registered under one name, such as .ctor and Draw, differ in the signature of the
    // function given. The + before a lambda turns it into a plain function pointer; lambdas serve
    // the properties that have no named function in this code and go straight to the internal
    // call.
    style.Field("m_Border", &GUIStyle::m_Border, kQuarnFieldPrivate)
        .Field("m_Padding", &GUIStyle::m_Padding, kQuarnFieldPrivate)
        .Field("m_Margin", &GUIStyle::m_Margin, kQuarnFieldPrivate)
        .Field("m_Overflow", &GUIStyle::m_Overflow, kQuarnFieldPrivate)
        .Field("m_Font", &GUIStyle::m_Font, kQuarnFieldPrivate)
        .StaticField("showKeyboardFocus", &GUIStyleStatics::showKeyboardFocus)
        .StaticField("s_None", &GUIStyleStatics::s_None, kQuarnFieldPrivate)
        .StaticConstructor(&StaticConstructor)
        .Method(".ctor", &Construct)
        .Method(".ctor", &ConstructCopy)
        .Method("get_normal", &StateGetter<kStateNormal>)
        .Method("set_normal", &StateSetter<kStateNormal>)
        .Method("get_hover", &StateGetter<kStateHover>)
        .Method("set_hover", &StateSetter<kStateHover>)
        .Method("get_active", &StateGetter<kStateActive>)
        .Method("set_active", &StateSetter<kStateActive>)
        .Method("get_focused", &StateGetter<kStateFocused>)
        .Method("set_focused", &StateSetter<kStateFocused>)
        .Method("get_onNormal", &StateGetter<kStateOnNormal>)
        .Method("set_onNormal", &StateSetter<kStateOnNormal>)
        .Method("get_onHover", &StateGetter<kStateOnHover>)
        .Method("set_onHover", &StateSetter<kStateOnHover>)
        .Method("get_onActive", &StateGetter<kStateOnActive>)
        .Method("set_onActive", &StateSetter<kStateOnActive>)
        .Method("get_onFocused", &StateGetter<kStateOnFocused>)
        .Method("set_onFocused", &StateSetter<kStateOnFocused>)
        .Method("get_border", &OffsetGetter<kOffsetBorder>)
        .Method("set_border", &OffsetSetter<kOffsetBorder>)
        .Method("get_margin", &OffsetGetter<kOffsetMargin>)
        .Method("set_margin", &OffsetSetter<kOffsetMargin>)
        .Method("get_padding", &OffsetGetter<kOffsetPadding>)
        .Method("set_padding", &OffsetSetter<kOffsetPadding>)
        .Method("get_overflow", &OffsetGetter<kOffsetOverflow>)
        .Method("set_overflow", &OffsetSetter<kOffsetOverflow>)
        .Method("get_name", &GUIStyle_get_name)
        .Method("set_name", &GUIStyle_set_name)
        .Method("get_imagePosition", &GUIStyle_get_imagePosition)
        .Method("set_imagePosition", +[](GUIStyle* s, int32_t v) { SetImagePosition()(s, v); })
        .Method("get_alignment", +[](GUIStyle* s) { return GetAlignment()(s); })
        .Method("set_alignment", +[](GUIStyle* s, int32_t v) { SetAlignment()(s, v); })
        .Method("get_wordWrap", &GUIStyle_get_wordWrap)
        .Method("set_wordWrap", +[](GUIStyle* s, bool v) { SetWordWrap()(s, v); })
        .Method("get_clipping", +[](GUIStyle* s) { return GetClipping()(s); })
        .Method("set_clipping", +[](GUIStyle* s, int32_t v) { SetClipping()(s, v); })
        .Method("get_fixedWidth", &GUIStyle_get_fixedWidth)
        .Method("set_fixedWidth", &GUIStyle_set_fixedWidth)
        .Method("get_fixedHeight", &GUIStyle_get_fixedHeight)
        .Method("set_fixedHeight", &GUIStyle_set_fixedHeight)
        .Method("get_stretchWidth", &GUIStyle_get_stretchWidth)
        .Method("set_stretchWidth", &GUIStyle_set_stretchWidth)
        .Method("get_stretchHeight", &GUIStyle_get_stretchHeight)
        .Method("set_stretchHeight", &GUIStyle_set_stretchHeight)
        .Method("get_fontSize", +[](GUIStyle* s) { return GetFontSize()(s); })
        .Method("set_fontSize", +[](GUIStyle* s, int32_t v) { SetFontSize()(s, v); })
        .Method("get_fontStyle", +[](GUIStyle* s) { return GetFontStyle()(s); })
        .Method("set_fontStyle", +[](GUIStyle* s, int32_t v) { SetFontStyle()(s, v); })
        .Method("get_richText", +[](GUIStyle* s) { return GetRichText()(s); })
        .Method("set_richText", +[](GUIStyle* s, bool v) { SetRichText()(s, v); })
        .Method("get_contentOffset", &GetContentOffsetValue)
        .Method("set_contentOffset", &SetContentOffsetValue)
        .Method("get_clipOffset", &GetClipOffsetValue)
        .Method("set_clipOffset", &SetClipOffsetValue)
        .Method("get_font", &GUIStyle_get_font)
        .Method("set_font", &GUIStyle_set_font)
        .StaticMethod("SetDefaultFont", &GUIStyle_SetDefaultFont, kQuarnMethodAssembly)
        .Method("get_lineHeight", &GUIStyle_get_lineHeight)
        .Method("Draw", &DrawPlain)
        .Method("Draw", &DrawText)
        .Method("Draw", &DrawImage)
        .Method("Draw", &DrawContent)
        .Method("Draw", &DrawForControl)
        .Method("Draw", &DrawForControlOn)
        .Method("DrawCursor", &GUIStyle_DrawCursor)
        .Method("DrawWithTextSelection", &DrawWithTextSelection5)
        .Method("DrawWithTextSelection", &DrawWithTextSelection6)
        .Method("GetCursorPixelPosition", &CursorPixelPosition)
        .Method("GetCursorStringIndex", &CursorStringIndex)
        .Method("GetNumCharactersThatFitWithinWidth", &CharactersThatFit, kQuarnMethodAssembly)
        .Method("CalcSize", &GUIStyle_CalcSize)
        .Method("CalcSizeWithConstraints", &CalcSizeWithConstraints, kQuarnMethodAssembly)
        .Method("CalcHeight", &GUIStyle_CalcHeight)
        .Method("CalcMinMaxWidth", &GUIStyle_CalcMinMaxWidth)
        .Method("CalcOuterSize", &GUIStyle_CalcOuterSize)
        .Method("get_heightDependsOnWidth", &GUIStyle_get_heightDependsOnWidth)
        .StaticMethod("op_Implicit", &GUIStyle_op_Implicit)
        .Method("InternalOnAfterDeserialize", &GUIStyle_InternalOnAfterDeserialize, kQuarnMethodPrivate)
        .Virtual("ToString", &ToString)
        .Virtual("Finalize", &GUIStyle_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
