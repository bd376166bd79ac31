#pragma once
// Text layout: one UTF-16 string in one font becomes a quad per character index, triangle
// lists per material, cursor positions, line records and the block's extents. Positions are
// laid out with x to the right from each line's start and y downward from the top of the
// first line; the front ends flip y when they publish them.
#include <cfloat>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Text/TextFormat.h"
#include "Runtime/Text/UIVertex.h"

namespace TextRendering
{
class Font;

constexpr int32_t kMaxTextMaterials = 8;
/// Characters of one layout: 4 vertices each, plus the final line end, under 16-bit indices.
constexpr int32_t kMaxLayoutCharacters = 16382;

struct TextLayoutSettings
{
    const uint16_t* text = nullptr;
    int32_t length = 0;
    Font* font = nullptr; ///< never null
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0; ///< 0: the font's own
    int32_t fontStyle = 0;
    bool richText = false;
    float scaleFactor = 1.0f; ///< multiplies the sizes of size markup
    float lineSpacing = 1.0f;
    float sizeRatio = 1.0f;
    float roundingUnit = 1.0f;
    bool pixelRounding = false;
    int32_t alignment = 0; ///< 0 left, 1 centre, 2 right, others unaligned
    int32_t tabSize = 4;   ///< in space widths; 0 makes a tab advance like a space
    float widthLimit = 0.0f; ///< 0 or less: no wrapping
    float heightLimit = FLT_MAX;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

/// The font's line height at a size; 0 is its own size.
float LineHeightForSize(const Font& font, int32_t size);

/// Start character, height truncated toward zero, top y: the layout of UILineInfo.
struct TextLineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
};
static_assert(sizeof(TextLineInfo) == 12, "the managed line record");

class TextLayoutState
{
public:
    /// vertices belongs to the caller; its size bounds the characters laid out (4 each, plus 4).
    TextLayoutState(const TextLayoutSettings& settings, dynamic_array<UIVertex>& vertices);

    /// Whether one line of the base line height fits the height limit.
    bool Prepare();
    /// Whether everything fitted the limits; run only after Prepare returned true.
    bool LayOut();
    /// (x, 0, width, height) of the laid-out block.
    Rectf Measure() const;

    int32_t GetWrittenVertexCount() const { return m_WrittenQuads * 4; }
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetAdvanceWidths() const { return m_AdvanceWidths; }
    const dynamic_array<TextLineInfo>& GetLines() const { return m_Lines; }
    float GetLineHeight() const { return m_LineHeight; }

private:
    inline float Round(float v) const;
    float LineOffset(float height) const;
    bool ApplyFormatChanges(int32_t& i);
    void DrawImage(int32_t i);
    bool LayOutCharacter(int32_t i, uint16_t c);
    void LayOutSpace(int32_t i);
    bool LayOutTab(int32_t i);
    bool EndLine(int32_t i);
    bool Wrap(int32_t i);
    void AlignLine(int32_t first, int32_t last, int32_t end);
    void ShiftQuads(int32_t first, int32_t last, float dx, float dy, bool cursors);
    void Truncate(int32_t t);
    void WriteQuad(int32_t i, const Vector3f corners[4], const Vector2f uvs[4], bool drawn);
    void CollapsedQuad(int32_t i);

    TextLayoutSettings m_Settings;
    dynamic_array<UIVertex>& m_Vertices;
    std::vector<TextFormatChange> m_FormatChanges;
    dynamic_array<uint16_t> m_Indices[kMaxTextMaterials];
    int32_t m_EffectiveSize = 0;
    int32_t m_TabWidth = 0;
    size_t m_NextFormatChange = 0;
    int32_t m_PreviousChar = -1;
    int32_t m_WordStart = 0;
    int32_t m_LineStart = 0;
    int32_t m_MeasuredEnd = 0;
    int32_t m_CharacterCount = 0;
    int32_t m_MaterialCount = 1;
    float m_ExtraSpacing = 0.0f;
    float m_LineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    int32_t m_PendingSpaces = 0;
    float m_WidestLine = 0.0f;
    Vector3f m_Pen = Vector3f(0, 0, 0);
    std::vector<TextFormat> m_FormatStack;
    float m_BaseLineHeight = 0.0f;
    float m_TopLineHeight = 0.0f; ///< line height of the format stack's top
    bool m_Fits = true;
    bool m_LinesPreOffset = false; ///< quads take their line's offset when written
    float m_PreOffsetY = 0.0f;
    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_AdvanceWidths;
    dynamic_array<float> m_IndexHeights;
    dynamic_array<TextLineInfo> m_Lines;
    int32_t m_WrittenQuads = 0;
};
} // namespace TextRendering
