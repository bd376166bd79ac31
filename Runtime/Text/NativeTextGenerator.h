#pragma once
// The native record behind a script TextGenerator: lays a string out inside a rectangle
// with overflow modes, the best-fit size search and anchoring around a pivot, and keeps
// the vertices, characters and lines for scripts to read, y flipped upward.
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/UIVertex.h"

namespace TextRendering
{
class Font;

/// Cursor position and advance width of one character index: the layout of UICharInfo.
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};
static_assert(sizeof(UICharInfo) == 12, "the managed character record");

/// The inputs of a populate, in the order scripts pass them.
struct TextGeneratorSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int32_t minSize = 0;
    int32_t maxSize = 0;
    int32_t verticalOverflow = 0;   ///< 1: no height limit, anything else truncates
    int32_t horizontalOverflow = 0; ///< 1: no width limit, anything else wraps
    bool updateBounds = false;
    int32_t anchor = 0;
    Vector2f extents = Vector2f(0, 0);
    Vector2f pivot = Vector2f(0, 0);
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

class NativeTextGenerator
{
public:
    NativeTextGenerator();

    /// The generated flag: false without a font, when the last results stay but count 0.
    bool Populate(const std::string& utf8, Font* font, const TextGeneratorSettings& settings);

    int32_t GetVertexCount() const { return generated ? vertexCount : 0; }
    int32_t GetLineCount() const { return generated ? int32_t(lines.size()) : 0; }

    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<TextLineInfo> lines;
    bool generated = false;
    Vector2f extents = Vector2f(0, 0);
    int32_t vertexCount = 0;
    int32_t fontSizeUsed = 0;
};
} // namespace TextRendering
