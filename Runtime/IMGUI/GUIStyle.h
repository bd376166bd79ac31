#pragma once
// The native record behind a script-level GUI style: the looks of its eight interaction states,
// its box offsets, font and content placement, and the drawing, measuring, caret and selection
// of a control with it into the current display's GUI. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct DisplayGUIState;
class Texture;
namespace TextRendering
{
class Font;
class TextMeshGenerator;
} // namespace TextRendering
using TextRendering::Font;

struct GUIStyleState
{
    int32_t background = 0; ///< texture instance ID; 0 = none
    ColorRGBAf textColor = ColorRGBAf(0, 0, 0, 1);
};

struct RectOffset
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

/// What a control shows: the text borrows the managed string's characters.
struct GUIContent
{
    UTF16String text;
    int32_t image = 0; ///< texture instance ID; 0 = none
};

enum GUIStyleStateIndex
{
    kGUIStyleNormal,
    kGUIStyleHover,
    kGUIStyleActive,
    kGUIStyleFocused,
    kGUIStyleOnNormal,
    kGUIStyleOnHover,
    kGUIStyleOnActive,
    kGUIStyleOnFocused,
    kGUIStyleStateCount
};
constexpr int kGUIStyleRectOffsetCount = 4; ///< border, margin, padding, overflow

struct GUIStyle
{
    EngineString name;
    GUIStyleState states[kGUIStyleStateCount];
    RectOffset border, margin, padding, overflow;
    int32_t font = 0; ///< instance ID; 0 = the default font
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    int32_t clipping = 0;
    int32_t imagePosition = 0;
    Vector2f contentOffset = Vector2f(0, 0);
    Vector2f clipOffset = Vector2f(0, 0);
    float fixedWidth = 0;
    float fixedHeight = 0;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool stretchWidth = true;
    bool stretchHeight = false;

    GUIStyleState& State(int index) { return states[index]; }
    /// 0 border, 1 margin, 2 padding, 3 overflow.
    RectOffset& Offset(int index)
    {
        RectOffset* const offsets[kGUIStyleRectOffsetCount] = {&border, &margin, &padding, &overflow};
        return *offsets[index];
    }

    Rectf ContentRect(const Rectf& r) const
    {
        return Rectf(r.x + padding.left, r.y + padding.top, r.width - padding.left - padding.right,
                     r.height - padding.top - padding.bottom);
    }
};

/// The GUI default font's instance ID (0 = none).
void SetGUIDefaultFont(int32_t instanceID);
/// The style's font, else the GUI default font, else the built-in "Arial.ttf"; null (logged)
/// when none can be had.
Font* GetStyleFont(const GUIStyle& style);

const GUIStyleState& ChooseState(const GUIStyle& style, const DisplayGUIState& state, bool hover, bool active,
                                 bool on, bool keyboard);
void DrawWithStates(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                    bool hover, bool active, bool on, bool keyboard);
void DrawControl(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                 int controlID, bool on);
void DrawBackground(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect, const GUIStyleState& s);
void DrawContent(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                 const GUIStyleState& s);

struct GUIContentLayout
{
    Rectf imageRect = Rectf(0, 0, 0, 0);
    Rectf textRect = Rectf(0, 0, 0, 0);
    float width = 0, height = 0;
};
GUIContentLayout LayoutContent(const Rectf& area, Vector2f imageSize, Vector2f textSize, int imagePosition,
                               int alignment, const Vector2f& offset);

TextRendering::TextMeshGenerator* GetTextMesh(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                              const ColorRGBA32& color);
void DrawText(const GUIStyle& style, const Rectf& textRect, TextRendering::TextMeshGenerator& generator,
              const ColorRGBAf& color);

// Measuring, caret and selection, on the current display's state.
Vector2f CalcSize(const GUIStyle& style, const GUIContent& content);
Vector2f CalcSizeWithConstraints(const GUIStyle& style, const GUIContent& content, const Vector2f& limits);
float CalcHeight(const GUIStyle& style, const GUIContent& content, float width);
void CalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth);
float GetLineHeight(const GUIStyle& style);
int CountCharactersThatFit(const GUIStyle& style, const UTF16String& text, float width);
Vector2f GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index);
int GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                         const Vector2f& point);
void DrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index,
                const ColorRGBAf& color);
void DrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool hover,
                           bool active, bool on, bool keyboard, bool composition, int first, int last,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
