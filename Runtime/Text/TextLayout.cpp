/*
 * Lays text out in a single forward pass that writes a quad for each character index as it goes
 * and corrects finished quads afterwards. Prepare has to run first: it parses the markup, requests
 * the glyphs and sizes the arrays that LayOut then fills by index. LayOut dispatches on the
 * character, and the pen, the line start and the word start carry the state from one index to the
 * next. A line is closed by EndLine at a newline or the text's end, or by Wrap at the width limit;
 * both then align its quads and move them to the baseline. Measure reads the widest line and the
 * final pen.
 */
#include "Runtime/Text/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichTextMarkup.h"

namespace TextRendering
{
namespace
{
/// Restores the destruction rule when the glyph requests are done.
class ImmediateDestructionForbidden
{
public:
    // The previous state is saved before the flag is set, so a nested guard leaves the flag on
    // when it ends and only the outermost one restores the original value.
    ImmediateDestructionForbidden() : m_Previous(IsDestroyImmediateForbidden()) { SetDestroyImmediateForbidden(true); }
    ~ImmediateDestructionForbidden() { SetDestroyImmediateForbidden(m_Previous); }

private:
    bool m_Previous;
};

constexpr uint16_t kTab = 9, kNewline = 10, kSpace = 32;

/// std::floor without the library call for the values a layout meets.
__attribute__((always_inline)) inline float Floor(float v)
{
    // From 2^23 upward a float has no fraction bits left, and below that the value fits an
    // int32_t, so the conversion further down cannot overflow. The negated comparison also sends
    // NaN to the library call.
    if (!(std::fabs(v) < 8388608.0f))
        return std::floor(v); // already whole, infinite or not a number
    // The conversion truncates toward zero, which is one too high for negative fractions: -1.5
    // becomes -1, is greater than v, and is corrected to -2.
    const float t = float(int32_t(v));
    return t > v ? t - 1.0f : t;
}
} // namespace

TextLayoutState::TextLayoutState(const TextLayoutSettings& settings, dynamic_array<UIVertex>& vertices)
    : m_Settings(settings), m_Vertices(vertices), m_CursorPositions(kMemFont), m_AdvanceWidths(kMemFont),
      m_IndexHeights(kMemFont), m_Lines(kMemFont)
{
    // The array's elements are default constructed, so each list gets its memory label here
    // instead of in the initialiser list.
    for (dynamic_array<uint16_t>& list : m_Indices)
        list.set_memory_label(kMemFont);
    const Font& font = *settings.font;
    const int32_t size = settings.fontSize != 0 ? settings.fontSize : font.m_FontSize;
    // Rounds half up to a whole size: 13 with a ratio of 1.5 gives 19.5, which becomes 20.
    m_EffectiveSize = int32_t(std::floor(float(size) * settings.sizeRatio + 0.5f));
}

// Every position passes here: it must not cost a call.
__attribute__((always_inline)) inline float TextLayoutState::Round(float v) const
{
    if (!m_Settings.pixelRounding)
        return v;
    // Positions snap to multiples of 1/unit, halves going up. With a unit of 2, 1.3 becomes 2.6,
    // then floor(3.1) = 3, then 1.5.
    const float unit = m_Settings.roundingUnit;
    // A unit of 1 needs neither the product nor the quotient.
    return unit == 1.0f ? Floor(v + 0.5f) : Floor(v * unit + 0.5f) / unit;
}

float LineHeightForSize(const Font& font, int32_t size)
{
    // Scales the font's own line spacing in proportion: a font of size 16 with a spacing of 18 has
    // a line height of 36 at size 32. Sizes above the maximum count as the maximum, and a zero on
    // either side falls back to the unscaled spacing, which also avoids the division by zero.
    if (size != 0 && font.m_FontSize != 0)
        return float(std::min(size, Font::kMaxFontSize)) * font.m_LineSpacing / float(font.m_FontSize);
    return font.m_LineSpacing;
}

float TextLayoutState::LineOffset(float height) const
{
    // How far quads move down from the line's top once its height is known. A dynamic font puts
    // the baseline at the ascent's share of the height: spacing 20, ascent 15 and height 40 give
    // 30. Other fonts move only by what the line exceeds the base height, so an ordinary line
    // stays where it is.
    const Font& font = *m_Settings.font;
    if (font.IsDynamic())
        return Round(height / font.m_LineSpacing * font.m_Ascent);
    return height - m_BaseLineHeight;
}

bool TextLayoutState::Prepare()
{
    // Sets up one layout. The format change cursor and the line and word starts are not reset
    // here, so a state object serves a single Prepare and LayOut.
    const TextLayoutSettings& s = m_Settings;
    Font& font = *s.font;
    m_FormatChanges.clear();
    if (s.richText)
        ParseRichTextMarkup(s.text, s.length, m_FormatChanges);

    m_MaterialCount = 1;
    for (TextFormatChange& change : m_FormatChanges)
    {
        // Sizes are scaled in place before the glyph requests, because the requests and the later
        // lookups must name the same size. The product is truncated, and a size of 0 stands for
        // the effective size.
        if (change.code & TextFormatChange::kSize)
            change.format.size = change.format.size != 0
                                     ? int32_t(float(change.format.size) * s.scaleFactor * s.sizeRatio)
                                     : int32_t(float(m_EffectiveSize) * s.scaleFactor);
        if (change.code & (TextFormatChange::kMaterial | TextFormatChange::kImage))
        {
            // The material number later picks an entry of m_Indices, so one outside the array is
            // replaced by 0. The count becomes the highest number used plus one, even if lower
            // numbers are unused.
            if (change.format.material < 0 || change.format.material >= kMaxTextMaterials)
            {
                WarningString(FormatString("Only %d materials are allowed per TextMesh.", kMaxTextMaterials).c_str());
                change.format.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, change.format.material + 1);
        }
    }

    {
        ImmediateDestructionForbidden forbidden;
        const uint16_t space = kSpace;
        // The space is requested separately in the base size and style, because the tab width
        // below is measured from it even when the text contains no space.
        font.EnsureCharacters(&space, 1, m_EffectiveSize, s.fontStyle, std::vector<TextFormatChange>(), 1.0f);
        font.EnsureCharacters(s.text, s.length, m_EffectiveSize, s.fontStyle, m_FormatChanges, s.roundingUnit);
    }

    TextFormat base;
    base.color = s.color;
    base.size = m_EffectiveSize;
    base.style = s.fontStyle;
    base.material = 0;
    m_FormatStack.assign(1, base);

    float spaceAdvance = font.GetGlyphAdvance(kSpace, m_EffectiveSize, s.fontStyle);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    // Truncated to whole units: a tab size of 4 with an advance of 5.5 gives 22. The fallback
    // advance of 4 keeps tab stops apart when the space glyph has no width.
    m_TabWidth = int32_t(float(s.tabSize) * spaceAdvance);

    m_BaseLineHeight = m_LineHeight = m_TopLineHeight = LineHeightForSize(*m_Settings.font, m_EffectiveSize);
    // The part of the line spacing beyond the line itself, always taken from the base height: a
    // height of 20 with a spacing of 1.5 gives 10, and a spacing below 1 gives a negative value
    // that pulls lines together.
    m_ExtraSpacing = m_BaseLineHeight * (s.lineSpacing - 1.0f);
    m_Lines.clear();
    m_Pen = Vector3f(0, 0, 0);

    // Fewer than 4 vertices leave room for no quad at all, not even the final line end.
    const int64_t room = m_Vertices.size() >= 4 ? int64_t(m_Vertices.size() - 4) / 4 : -1;
    // Four vertices are set aside for the final line end: 12 vertices leave room for (12 - 4) / 4
    // = 2 characters. A count of -1 makes the arrays empty and LayOut's loop run zero times.
    int64_t count = std::min<int64_t>(s.length, room);
    // Indices are 16 bits wide. The largest accepted count, 16382, uses 4 * 16382 + 4 = 65532
    // vertices; one more character would reach 65536.
    if (4 * count + 4 >= 65536)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        count = kMaxLayoutCharacters;
    }
    m_CharacterCount = int32_t(count);
    // One entry more than there are characters, because the position after the last character is
    // laid out as an index of its own.
    m_CursorPositions.resize_initialized(size_t(count + 1), Vector2f(0, 0));
    m_AdvanceWidths.resize_initialized(size_t(count + 1), 0.0f);
    m_IndexHeights.resize_initialized(size_t(count + 1), 0.0f);
    m_WrittenQuads = 0;
    m_Indices[0].reserve(size_t(std::max<int64_t>(count, 0)) * 6);

    // Without markup every line is of the base height, so its offset is known before the line
    // closes; in whole pixels adding it early gives the same sums.
    m_LinesPreOffset = m_FormatChanges.empty() && s.pixelRounding && s.roundingUnit == 1.0f;
    m_PreOffsetY = m_LinesPreOffset ? LineOffset(m_BaseLineHeight) : 0.0f;

    m_Fits = Round(m_BaseLineHeight) <= s.heightLimit;
    return m_Fits;
}

__attribute__((always_inline)) inline void TextLayoutState::WriteQuad(int32_t i, const Vector3f corners[4],
                                                                      const Vector2f uvs[4], bool drawn)
{
    // Read before the vertex stores, which the compiler must assume may change them.
    const TextFormat& top = m_FormatStack.back();
    // The quad of character i always occupies vertices 4i to 4i + 3, whether drawn or not, which
    // lets the shifting and alignment address quads by character index. Undrawn quads get vertices
    // but no triangles.
    const ColorRGBA32 color = top.color;
    dynamic_array<uint16_t>& list = m_Indices[top.material];
    const bool preOffset = m_LinesPreOffset;
    const float dy = m_PreOffsetY;
    m_WrittenQuads = std::max(m_WrittenQuads, i + 1);
    UIVertex* quad = &m_Vertices[size_t(i) * 4];
    for (int k = 0; k < 4; ++k)
    {
        quad[k].position = corners[k];
        if (preOffset)
            quad[k].position.y += dy;
        quad[k].uv0 = uvs[k];
        quad[k].color = color;
    }
    if (!drawn)
        return;
    const size_t at = list.size();
    list.resize_uninitialized(at + 6);
    if (list.size() != at + 6)
        return; // out of memory: reported by the allocator
    uint16_t* out = &list[at];
    // Two triangles share the quad's first and third corners: for i = 2 the indices are 9, 10, 8
    // and 10, 11, 8. Truncate relies on the third index being the quad's first vertex.
    const uint16_t v = uint16_t(4 * i);
    out[0] = uint16_t(v + 1);
    out[1] = uint16_t(v + 2);
    out[2] = v;
    out[3] = uint16_t(v + 2);
    out[4] = uint16_t(v + 3);
    out[5] = v;
}

void TextLayoutState::CollapsedQuad(int32_t i)
{
    // Four equal corners at the pen keep the vertex numbering intact for indices that show
    // nothing, such as tag characters and line ends.
    const Vector3f corners[4] = {m_Pen, m_Pen, m_Pen, m_Pen};
    const Vector2f uvs[4];
    WriteQuad(i, corners, uvs, false);
}

void TextLayoutState::DrawImage(int32_t i)
{
    const Font& font = *m_Settings.font;
    const TextFormat& top = m_FormatStack.back();
    // The image is as tall as the current text size and keeps the proportions of its texture
    // rectangle: at size 20, a rectangle of 0.5 by 0.25 becomes 40 wide. Its bottom lies b below
    // the pen, b being the part of the font size the ascent leaves over.
    float s = Round(float(top.size));
    if (s == 0.0f)
        s = font.m_FontSize != 0 ? float(font.m_FontSize) : font.m_Ascent;
    const float b = Round(float(font.m_FontSize) - font.m_Ascent);
    const Rectf& r = top.imageRect;
    const float w = Round(r.height != 0.0f ? s * r.width / r.height : 0.0f);
    const Vector3f corners[4] = {Vector3f(m_Pen.x, m_Pen.y + b - s, m_Pen.z), Vector3f(m_Pen.x + w, m_Pen.y + b - s, m_Pen.z),
                                 Vector3f(m_Pen.x + w, m_Pen.y + b, m_Pen.z), Vector3f(m_Pen.x, m_Pen.y + b, m_Pen.z)};
    // Corners start at the top left with y downward, while texture v grows upward, so the first
    // two corners take the rectangle's upper edge.
    const Vector2f uvs[4] = {Vector2f(r.x, r.y + r.height), Vector2f(r.x + r.width, r.y + r.height),
                             Vector2f(r.x + r.width, r.y), Vector2f(r.x, r.y)};
    WriteQuad(i, corners, uvs, true);
    m_CursorPositions[i] = Vector2f(m_Pen.x, m_Pen.y);
    m_IndexHeights[i] = LineHeightForSize(*m_Settings.font, int32_t(s));
    m_LineHeight = std::max(m_LineHeight, m_IndexHeights[i]);
    m_AdvanceWidths[i] = w;
}

bool TextLayoutState::ApplyFormatChanges(int32_t& i)
{
    // Consumes the changes that are due at i and moves i past their tags, so the caller continues
    // with the first visible character. For "<b>x" the indices 0 to 2 become collapsed quads and i
    // returns as 3. It may return as the character count, which the arrays have an entry for.
    while (m_NextFormatChange < m_FormatChanges.size() && m_FormatChanges[m_NextFormatChange].start <= i &&
           i < m_CharacterCount)
    {
        const TextFormatChange& change = m_FormatChanges[m_NextFormatChange++];
        const int32_t j = i;
        if (change.IsClosing())
        {
            // The bottom entry is the base format and must stay: surplus closing tags leave it in
            // place, so back() is valid everywhere.
            if (m_FormatStack.size() > 1)
                m_FormatStack.pop_back();
            m_TopLineHeight = LineHeightForSize(*m_Settings.font, m_FormatStack.back().size);
        }
        else
        {
            m_FormatStack.push_back(OpenFormat(m_FormatStack.back(), change));
            m_TopLineHeight = LineHeightForSize(*m_Settings.font, m_FormatStack.back().size);

            if (change.code & TextFormatChange::kImage)
            {
                DrawImage(i);
                const float w = m_AdvanceWidths[i];
                // An image behaves like a character here: after spaces it begins a new word, and
                // this must be recorded before the limit test so that Wrap moves the image and not
                // the word before it.
                if (m_PendingSpaces > 0)
                {
                    m_WordStart = i;
                    m_WordStartX = m_Pen.x;
                    m_PendingSpaces = 0;
                }
                if (m_Settings.widthLimit > 0.0f && m_Pen.x + w > m_Settings.widthLimit && !Wrap(i))
                    return false;
                m_WordWidth += w;
                m_Pen.x += w;
                m_LineWidth += w;
                m_PreviousChar = 0;
                ++i;
            }
        }
        // Measured from the tag's start j, since an image has already used up the first index; the
        // remaining tag characters collapse at the pen behind it.
        const int32_t tagEnd = std::min(j + change.length - 1, m_CharacterCount - 1);
        for (; i <= tagEnd; ++i)
        {
            CollapsedQuad(i);
            m_IndexHeights[i] = 0.0f;
            m_CursorPositions[i] = Vector2f(m_Pen.x, m_Pen.y);
            m_AdvanceWidths[i] = 0.0f;
        }
    }
    m_IndexHeights[i] = m_TopLineHeight;
    return true;
}

bool TextLayoutState::LayOutCharacter(int32_t i, uint16_t c)
{
    const Font& font = *m_Settings.font;
    const TextFormat& top = m_FormatStack.back();
    const GlyphRecord* glyph = font.LookupGlyphRecord(c, top.size, top.style);
    Rectf vert, uv;
    bool flipped = false;
    float advance = 0.0f;
    if (glyph)
    {
        vert = glyph->vert;
        uv = glyph->uv;
        flipped = glyph->flipped;
        advance = glyph->advance * font.m_Tracking;
    }
    const float a = Round(advance);
    m_AdvanceWidths[i] = a;
    // A glyph without a visible width still gets its advance as the quad's width, so AlignLine
    // finds a usable right edge when it measures by geometry.
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }
    const float left = Round(vert.x), right = Round(vert.x + vert.width);
    const float topEdge = Round(-vert.y), bottom = Round(-(vert.y + vert.height));

    Vector3f pen = m_Pen;
    if (!font.m_KerningValues.entries.empty() && m_PreviousChar != -1)
    {
        const float* amount = font.m_KerningValues.Find(std::make_pair(uint16_t(m_PreviousChar), c));
        if (amount)
        {
            float k = *amount;
            if (m_EffectiveSize != 0)
                k *= font.m_FontSize != 0 ? float(m_EffectiveSize / font.m_FontSize) : 0.0f;
            k = Round(k);
            pen.x += k;
            m_Pen.x = pen.x;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    const Vector3f corners[4] = {pen + Vector3f(left, topEdge, 0), pen + Vector3f(right, topEdge, 0),
                                 pen + Vector3f(right, bottom, 0), pen + Vector3f(left, bottom, 0)};
    Vector2f uvs[4] = {Vector2f(uv.x, uv.y + uv.height), Vector2f(uv.x + uv.width, uv.y + uv.height),
                       Vector2f(uv.x + uv.width, uv.y), Vector2f(uv.x, uv.y)};
    // Exchanging one pair of opposite corners swaps the two texture axes, as needed for a glyph
    // marked as flipped.
    if (flipped)
        std::swap(uvs[0], uvs[2]);
    const float limit = m_Settings.widthLimit;
    WriteQuad(i, corners, uvs, true);

    m_LineHeight = std::max(m_LineHeight, m_IndexHeights[i]);
    if (m_PendingSpaces > 0)
    {
        m_PendingSpaces = 0;
        m_WordStart = i;
        m_WordStartX = pen.x;
    }
    // The quad must already be written and the word start set, because Wrap shifts the quads up to
    // and including i. The advance is added only afterwards, to the pen Wrap has moved.
    if (limit > 0.0f && pen.x + a > limit && !Wrap(i))
        return false;
    m_WordWidth += a;
    m_Pen.x += a;
    m_LineWidth += a;
    m_PreviousChar = c;
    return true;
}

void TextLayoutState::LayOutSpace(int32_t i)
{
    const TextFormat& top = m_FormatStack.back();
    const GlyphRecord* space = m_Settings.font->LookupGlyphRecord(kSpace, top.size, top.style);
    const float a = Round(space ? space->advance * m_Settings.font->m_Tracking : 0.0f);
    // The quad spans the advance with no height. A space does not wrap by itself: it may hang past
    // the limit, and the next visible character breaks the line.
    const Vector3f end = m_Pen + Vector3f(a, 0, 0);
    const Vector3f corners[4] = {m_Pen, end, end, m_Pen};
    const Vector2f uvs[4];
    WriteQuad(i, corners, uvs, false);
    m_AdvanceWidths[i] = a;
    // Only the first space of a run sets the measured end, so a line wrapped after it is aligned
    // by its last visible character and not by its trailing spaces.
    if (m_PendingSpaces == 0)
        m_MeasuredEnd = i - 1;
    ++m_PendingSpaces;
    m_LineWidth += a;
    m_WordWidth = 0.0f;
    m_Pen.x += a;
}

bool TextLayoutState::LayOutTab(int32_t i)
{
    if (m_TabWidth == 0)
    {
        // A tab size of 0 has no stops to move to: the tab advances like a space.
        LayOutSpace(i);
        return true;
    }
    if (m_PendingSpaces == 0)
        m_MeasuredEnd = i - 1;
    ++m_PendingSpaces;
    // Moves to the next stop strictly beyond the pen: with a tab width of 20, a pen at 13 goes to
    // 20 and a pen already at 20 goes to 40.
    const int32_t k = int32_t(std::floor(m_Pen.x / float(m_TabWidth))) + 1;
    const float stop = float(k) * float(m_TabWidth);
    m_Pen.x = m_LineWidth = Round(stop);
    CollapsedQuad(i);
    m_WordWidth = 0.0f;
    if (m_Settings.widthLimit > 0.0f && stop > m_Settings.widthLimit)
        return Wrap(i);
    return true;
}

void TextLayoutState::ShiftQuads(int32_t first, int32_t last, float dx, float dy, bool cursors)
{
    // The range is inclusive and may be empty. Callers pass false for cursors when adding a
    // baseline offset, because cursor positions keep the y of their line's top.
    for (int32_t i = first; i <= last; ++i)
    {
        UIVertex* quad = &m_Vertices[size_t(i) * 4];
        for (int k = 0; k < 4; ++k)
        {
            quad[k].position.x += dx;
            quad[k].position.y += dy;
        }
        if (cursors)
        {
            m_CursorPositions[i].x += dx;
            m_CursorPositions[i].y += dy;
        }
    }
}

void TextLayoutState::AlignLine(int32_t first, int32_t last, int32_t end)
{
    // Shifts first to last but measures only up to end, which leaves out line ends and trailing
    // spaces. An empty line has end before first and nothing to measure.
    if (end < first)
        return;
    const bool geometry = m_Settings.alignByGeometry;
    const float left = geometry ? m_Vertices[size_t(first) * 4].position.x : m_CursorPositions[first].x;
    const float right = geometry ? m_Vertices[size_t(end) * 4 + 1].position.x
                                 : m_CursorPositions[end].x + m_AdvanceWidths[end];
    float dx;
    // Puts x = 0 at the line's left edge, middle or right edge: a line from 0 to 50 moves by 0,
    // -25 or -50.
    switch (m_Settings.alignment)
    {
    case 0: dx = Round(-left); break;
    case 1: dx = Round(-(left + right) * 0.5f); break;
    case 2: dx = Round(-right); break;
    default: return;
    }
    if (dx != 0.0f)
        ShiftQuads(first, last, dx, 0.0f, true);
}

void TextLayoutState::Truncate(int32_t t)
{
    // Index t, the first of the dropped line, keeps its quad but loses its cursor entry. For t =
    // 5, six quads and five positions remain, and triangles starting at vertex 24 or later are
    // removed.
    m_WrittenQuads = t + 1;
    m_CursorPositions.resize_uninitialized(size_t(t));
    m_AdvanceWidths.resize_uninitialized(size_t(t));
    m_IndexHeights.resize_uninitialized(size_t(t));
    // Triangles of the dropped quads would point past the vertices that remain.
    const uint16_t vertexEnd = uint16_t(4 * (t + 1));
    for (dynamic_array<uint16_t>& list : m_Indices)
    {
        size_t kept = 0;
        for (size_t k = 0; k + 5 < list.size(); k += 6)
            if (list[k + 2] < vertexEnd)
            {
                std::copy(&list[k], &list[k] + 6, &list[kept]);
                kept += 6;
            }
        list.resize_uninitialized(kept);
    }
}

bool TextLayoutState::EndLine(int32_t i)
{
    // The line end gets a quad of its own, but alignment measures only to i - 1.
    CollapsedQuad(i);
    m_AdvanceWidths[i] = 0.0f;
    AlignLine(m_LineStart, i, i - 1);
    if (!m_LinesPreOffset)
        ShiftQuads(m_LineStart, i, 0.0f, LineOffset(m_LineHeight), false);
    TextLineInfo line;
    line.startCharIdx = m_LineStart;
    line.height = int32_t(m_LineHeight);
    line.topY = m_Pen.y;
    m_Lines.push_back(line);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    if (Round(m_Pen.y + m_LineHeight) > m_Settings.heightLimit)
    {
        // Also when it is the last line: a text that lost a line did not fit.
        m_Fits = false;
        if (!m_Settings.generateOutOfBounds)
        {
            Truncate(m_LineStart);
            return false;
        }
    }
    // The pen also steps past the last line, including the extra spacing, which Measure takes off
    // again.
    m_Pen.y += Round(m_LineHeight) + Round(m_ExtraSpacing);
    m_LineHeight = m_BaseLineHeight;
    m_Pen.x = m_LineWidth = 0.0f;
    m_PendingSpaces = 0;
    m_LineStart = m_WordStart = m_MeasuredEnd = i + 1;
    return true;
}

bool TextLayoutState::Wrap(int32_t i)
{
    // Closes the line before the current word and carries that word, up to i, to the next line.
    // With 10 wide characters and a limit of 60, "aaa bbb" overflows at index 6: indices 4 to 6
    // move left by 40 and the pen goes from 60 to 20.
    if (m_WordStart == m_LineStart)
    {
        // A word longer than the line breaks inside itself.
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_WordStartX = m_Pen.x;
        m_MeasuredEnd = i - 1;
        m_Fits = false;
    }
    // The heights are collected again because m_LineHeight already includes the word that is
    // leaving. Seeding with the first index gives a height to an empty line too, which arises when
    // a line's first character alone exceeds the limit.
    float h = m_IndexHeights[m_LineStart];
    for (int32_t k = m_LineStart; k < m_WordStart; ++k)
        h = std::max(h, m_IndexHeights[k]);
    float newLineHeight = m_BaseLineHeight;
    for (int32_t k = m_WordStart; k <= i; ++k)
        newLineHeight = std::max(newLineHeight, m_IndexHeights[k]);

    if (!m_LinesPreOffset)
        ShiftQuads(m_LineStart, m_WordStart - 1, 0.0f, LineOffset(h), false);
    TextLineInfo line;
    line.startCharIdx = m_LineStart;
    line.height = int32_t(h);
    line.topY = m_Pen.y;
    m_Lines.push_back(line);
    AlignLine(m_LineStart, m_WordStart - 1, m_MeasuredEnd);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);

    const float step = Round(h) + Round(m_ExtraSpacing);
    m_Pen.y += step;
    if (Round(m_Pen.y + newLineHeight) > m_Settings.heightLimit)
    {
        m_Fits = false;
        if (!m_Settings.generateOutOfBounds)
        {
            // The kept first quad of the dropped line belongs to no closed line.
            if (m_LinesPreOffset)
                ShiftQuads(m_WordStart, m_WordStart, 0.0f, -m_PreOffsetY, false);
            Truncate(m_WordStart);
            return false;
        }
    }
    // The carried quads were written on the old line, so they and their cursors move down by the
    // step and left to x = 0. Their baseline offset, unless added when written, follows when the
    // new line closes.
    ShiftQuads(m_WordStart, i, -m_WordStartX, step, true);
    m_Pen.x -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineHeight = newLineHeight;
    // With the word now starting its line, another overflow inside it takes the branch that breaks
    // the word itself.
    m_LineStart = m_MeasuredEnd = m_WordStart;
    m_WordStartX = 0.0f;
    return true;
}

bool TextLayoutState::LayOut()
{
    const uint16_t* text = m_Settings.text;
    // The extra pass at the character count closes the last line, so even an empty text yields one
    // line and one cursor position.
    for (int32_t i = 0; i <= m_CharacterCount; ++i)
    {
        if (m_NextFormatChange < m_FormatChanges.size() && m_FormatChanges[m_NextFormatChange].start <= i)
        {
            // Changes i, so the character must be read after this call; the index may then already
            // be the final line end.
            if (!ApplyFormatChanges(i))
                return false;
        }
        else
            m_IndexHeights[i] = m_TopLineHeight;
        m_CursorPositions[i] = Vector2f(m_Pen.x, m_Pen.y);
        if (i < m_CharacterCount)
        {
            const uint16_t c = text[i];
            bool ok = true;
            if (c == kTab)
                ok = LayOutTab(i);
            else if (c == kSpace)
                LayOutSpace(i);
            else if (c == kNewline)
            {
                if (!EndLine(i))
                {
                    m_Fits = false;
                    return m_Fits;
                }
                continue;
            }
            else
                ok = LayOutCharacter(i, c);
            if (!ok)
                return false;
        }
        else if (!EndLine(i))
            return m_Fits;
    }
    return m_Fits;
}

Rectf TextLayoutState::Measure() const
{
    const float w = Round(m_WidestLine);
    // Each closed line added the extra spacing, so one share is removed: two lines of 20 with 10
    // extra leave the pen at 60 and give a height of 50.
    const float height = Round(m_Pen.y - m_ExtraSpacing);
    switch (m_Settings.alignment)
    {
    case 0: return Rectf(0.0f, 0.0f, w, height);
    case 1: return Rectf(Round(-(w * 0.5f)), 0.0f, Round(w), height);
    case 2: return Rectf(-w, 0.0f, std::fabs(w), height);
    default: return Rectf(0.0f, 0.0f, 0.0f, height);
    }
}
} // namespace TextRendering
