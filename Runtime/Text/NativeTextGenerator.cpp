/*
 * Lays text out in a scaled rectangle and stores vertices, characters and lines placed around a
 * pivot. Populate converts the text to UTF-16, then runs one fresh TextLayoutState per candidate
 * font size, each writing into the object's own vertex array. The last state supplies the block
 * size, cursors, advances and lines, which all receive the same offset and y flip. The generated
 * flag is cleared on entry and set at the end, so the count getters give 0 after a failed call.
 */
#include "Runtime/Text/NativeTextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace
{
// Rounds down, so 15 at scale 1.5 gives 22, and caps the result at the largest font size.
int32_t ScaledSize(int32_t size, float scale)
{
    return std::min(int32_t(std::floor(float(size) * scale)), Font::kMaxFontSize);
}

// Anchors 0 to 8 number a 3 x 3 grid row by row, and this gives the column: 5 is the middle row's
// right column, hence 2. Values outside the grid count as left.
int32_t ColumnAlignment(int32_t anchor)
{
    switch (anchor)
    {
    case 1:
    case 4:
    case 7: return 1;
    case 2:
    case 5:
    case 8: return 2;
    default: return 0;
    }
}
} // namespace

NativeTextGenerator::NativeTextGenerator() : vertices(kMemFont), characters(kMemFont), lines(kMemFont) {}

bool NativeTextGenerator::Populate(const std::string& utf8, Font* font, const TextGeneratorSettings& s)
{
    generated = false;
    if (!font)
        return false;
    int32_t anchor = s.anchor;
    const int32_t alignment = ColumnAlignment(anchor);

    // The small slack keeps text exactly as wide or high as the rectangle from being rejected
    // through float rounding.
    const float widthLimit = s.extents.x * s.scaleFactor + 0.0001f;
    const float heightLimit = s.extents.y * s.scaleFactor + 0.0001f;
    const float layoutWidth = s.horizontalOverflow == 1 ? FLT_MAX : widthLimit;
    const float layoutHeight = s.verticalOverflow == 1 ? FLT_MAX : heightLimit;

    const int32_t minSize = ScaledSize(s.minSize, s.scaleFactor);
    const int32_t maxSize = ScaledSize(std::max(s.maxSize, s.minSize), s.scaleFactor);
    // With both limits lifted there is nothing to fit into, so the search is dropped.
    const bool bestFit = s.bestFit && !(s.horizontalOverflow == 1 && s.verticalOverflow == 1);
    int32_t start = ScaledSize(s.fontSize, s.scaleFactor);
    // std::clamp needs ordered bounds, and a negative scale factor can put maxSize below minSize.
    if (bestFit)
        start = std::clamp(start, minSize, std::max(minSize, maxSize));

    // UTF-16 never needs more units than UTF-8 has bytes.
    std::vector<uint16_t> text(utf8.size() + 1);
    const uint32_t length = utf8.empty() ? 0 : ConvertUTF8toUTF16(utf8.data(), utf8.size(), text.data(), text.size());

    TextLayoutSettings layout;
    layout.text = text.data();
    layout.length = int32_t(length);
    layout.font = font;
    layout.color = s.color;
    layout.fontSize = start;
    layout.fontStyle = s.fontStyle;
    layout.richText = s.richText;
    layout.scaleFactor = s.scaleFactor;
    layout.lineSpacing = s.lineSpacing;
    layout.roundingUnit = 1.0f;
    layout.pixelRounding = true;
    layout.alignment = alignment;
    layout.tabSize = 4;
    layout.widthLimit = layoutWidth;
    layout.heightLimit = layoutHeight;
    layout.generateOutOfBounds = s.generateOutOfBounds;
    layout.alignByGeometry = s.alignByGeometry;

    std::unique_ptr<TextLayoutState> state;
    int32_t size = start, low = minSize, high = maxSize;
    // Binary search for the largest size that fits. From 10 to 20 starting at 14, if 15 is the
    // largest fit, it tries 14, 17, 15, 16 and then 15 again. That last round matters: the results
    // are read from the final state, which must be laid out at the chosen size. Rounding the step
    // up avoids retrying low forever when high is one above it. The minimum size is accepted even
    // if it does not fit.
    for (;;)
    {
        vertices.resize_initialized(utf8.size() * 4 + 4, UIVertex());
        // layout.fontSize stays at the start size, and the candidate is expressed as a ratio to
        // it: 21 against 14 gives 1.5.
        layout.sizeRatio = start != 0 ? float(size) / float(start) : 1.0f;
        state.reset(new TextLayoutState(layout, vertices));
        const bool fits = state->Prepare() && state->LayOut();
        if (!bestFit || low >= high)
            break;
        if (fits)
            low = size;
        else
            high = size - 1;
        size = low + int32_t(std::ceil(float(high - low) * 0.5f));
    }

    fontSizeUsed = size;
    if (state->GetLineHeight() > layoutHeight && anchor >= 3 && anchor <= 8)
        anchor %= 3; // a rectangle lower than one line anchors at its top
    const Rectf block = state->Measure();
    extents.x = s.horizontalOverflow == 1 && s.updateBounds ? block.width : widthLimit;
    extents.y = s.verticalOverflow == 1 && s.updateBounds ? block.height : heightLimit;

    // F is the height left over, negative when the block overflows. With H 100, a block of 40, the
    // middle row and pivot.y 0.5, oy is 30 - 50 = -20; after the flip the block runs from 20 down
    // to -20, centred on the pivot. The horizontal offset uses the full width instead, because the
    // column was already given to the layout as its alignment.
    const float W = extents.x, H = extents.y, F = H - block.height;
    const bool anchored = anchor >= 0 && anchor <= 8;
    const int column = anchored ? anchor % 3 : 0, row = anchored ? anchor / 3 : 0;
    const float ox = (column == 0 ? 0.0f : column == 1 ? std::floor(W * 0.5f + 0.5f) : std::floor(W + 0.5f)) -
                     s.pivot.x * W;
    const float oy = (row == 0 ? 0.0f : row == 1 ? std::floor(F * 0.5f + 0.5f) : std::floor(F + 0.5f)) -
                     (1.0f - s.pivot.y) * H;

    vertexCount = state->GetWrittenVertexCount();
    vertices.resize_uninitialized(size_t(vertexCount));
    for (UIVertex& v : vertices)
    {
        v.position.x += ox;
        v.position.y = -(v.position.y + oy);
    }
    const dynamic_array<Vector2f>& cursors = state->GetCursorPositions();
    const dynamic_array<float>& advances = state->GetAdvanceWidths();
    characters.resize_uninitialized(cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i)
    {
        characters[i].cursorPos = Vector2f(cursors[i].x + ox, -(cursors[i].y + oy));
        // There can be more cursor positions than advances; the surplus ones get width 0.
        characters[i].charWidth = i < advances.size() ? advances[i] : 0.0f;
    }
    const dynamic_array<TextLineInfo>& laidOut = state->GetLines();
    lines.resize_uninitialized(laidOut.size());
    for (size_t i = 0; i < laidOut.size(); ++i)
    {
        lines[i] = laidOut[i];
        lines[i].topY = -(laidOut[i].topY + oy);
    }
    generated = true;
    return true;
}
} // namespace TextRendering
