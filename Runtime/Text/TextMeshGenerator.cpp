/*
 * Builds meshes from laid-out text and caches them by text, font and settings. GetGenerator
 * normalises a request, looks it up by hash and confirms it with Matches; on a miss it creates a
 * generator, whose Generate runs the layout and copies the result into a mesh. The cursor queries
 * work on positions kept from that layout, moved by the placement offset of the target rectangle.
 * The cache owns its generators: a returned pointer lasts until GarbageCollect finds it unused for
 * more than five frames or Flush deletes everything.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayout.h"

namespace TextRendering
{
namespace
{
// A multiple of four, so the cut never splits a quad; it equals the 16382 characters of the
// longest layout plus its final line end, four vertices each.
constexpr int32_t kMaxMeshVertices = 65532;
constexpr int32_t kFramesKept = 5;

TextMeshGeneratorCache* g_Cache = nullptr;

int32_t CurrentFrameCount()
{
    // Without a time manager the count is 0.
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

uint32_t FloatKey(float v)
{
    if (v == 0.0f)
        return 0; // -0 compares equal to 0
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

size_t Mix(size_t seed, size_t value)
{
    // The shifted seed makes the result depend on the order of the values, so equal numbers in
    // different settings do not cancel out.
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

/// Over everything a lookup compares except the anchor and alignment, which anchor 9 ignores.
size_t KeyHash(const uint16_t* text, int32_t length, int fontID, const TextGenerationSettings& s)
{
    size_t h = std::hash<std::u16string_view>()(
        std::u16string_view(reinterpret_cast<const char16_t*>(text), size_t(std::max(length, 0))));
    // Requests that differ only in anchor or alignment share a bucket, and Matches tells them
    // apart there.
    for (size_t v : {size_t(uint32_t(fontID)), size_t(FloatKey(s.wrapWidth)), size_t(FloatKey(s.tabSize)),
                     size_t(FloatKey(s.lineSpacing)), size_t(uint32_t(s.fontSize)), size_t(FloatKey(s.pixelsPerUnit)),
                     size_t(uint32_t(s.fontStyle)), size_t(s.richText) * 2 + size_t(s.pixelCorrect),
                     size_t(s.color.GetUInt32())})
        h = Mix(h, v);
    return h;
}
} // namespace

TextMeshGenerator::TextMeshGenerator(const uint16_t* text, int32_t length, Font& font,
                                     const TextGenerationSettings& settings)
    : m_FontID(font.GetInstanceID()), m_Settings(settings), m_Text(kMemFont), m_CursorPositions(kMemFont)
{
    // The text is copied, so the caller's buffer may go away; a negative length counts as empty.
    m_Text.assign(text, text + std::max(length, 0));
}

TextMeshGenerator::~TextMeshGenerator()
{
    // The mesh is held by ID, so one that has already been destroyed resolves to null and is not
    // deleted twice.
    if (Object* mesh = Object::IDToPointer(m_MeshID))
        DeleteObject(mesh);
}

Mesh* TextMeshGenerator::GetMesh() const
{
    return static_cast<Mesh*>(Object::IDToPointer(m_MeshID));
}

bool TextMeshGenerator::Matches(const uint16_t* text, int32_t length, int fontID,
                                const TextGenerationSettings& s) const
{
    // Decides a lookup, since different requests can share a hash. A request with anchor 9 accepts
    // a generator of any anchor and alignment. The characters come last, after the cheap
    // comparisons, and an empty text skips memcmp because its pointer may be null.
    const TextGenerationSettings& m = m_Settings;
    if (m_FontID != fontID)
        return false;
    if (s.anchor != 9 && (s.anchor != m.anchor || s.alignment != m.alignment))
        return false;
    return m.wrapWidth == s.wrapWidth && m.tabSize == s.tabSize && m.lineSpacing == s.lineSpacing &&
           m.fontSize == s.fontSize && m.pixelsPerUnit == s.pixelsPerUnit && m.fontStyle == s.fontStyle &&
           m.richText == s.richText && m.pixelCorrect == s.pixelCorrect &&
           m.color.GetUInt32() == s.color.GetUInt32() && int32_t(m_Text.size()) == length &&
           (length == 0 || std::memcmp(m_Text.data(), text, size_t(length) * sizeof(uint16_t)) == 0);
}

void TextMeshGenerator::Generate()
{
    // The font is resolved from its ID on each run; if it is gone, the mesh, rectangle and cursors
    // stay as they were.
    Font* font = static_cast<Font*>(PPtr<Font>::FromInstanceID(m_FontID));
    if (!font)
        return;
    const int32_t length = int32_t(m_Text.size());
    // Exactly the room the layout needs: a text of 3 gets 16 vertices, which is 3 characters and
    // the final line end.
    dynamic_array<UIVertex> vertices(size_t(length) * 4 + 4, UIVertex(), kMemTempAlloc);

    TextLayoutSettings settings;
    settings.text = m_Text.data();
    settings.length = length;
    settings.font = font;
    settings.color = m_Settings.color;
    settings.fontSize = m_Settings.fontSize;
    settings.fontStyle = m_Settings.fontStyle;
    settings.richText = m_Settings.richText;
    settings.lineSpacing = m_Settings.lineSpacing;
    settings.roundingUnit = m_Settings.pixelsPerUnit;
    settings.pixelRounding = m_Settings.pixelCorrect;
    settings.alignment = m_Settings.alignment;
    settings.tabSize = int32_t(m_Settings.tabSize);
    settings.widthLimit = m_Settings.wrapWidth;
    TextLayoutState layout(settings, vertices);
    // Without a height limit nothing is dropped: the results need no checking.
    if (layout.Prepare())
        layout.LayOut();
    m_Rect = layout.Measure();

    Mesh* mesh = GetMesh();
    // The mesh object is created once and cleared on later runs, so its ID stays the same while it
    // exists.
    if (!mesh)
    {
        mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->AwakeAfterLoad(4);
        mesh->SetHideFlags(61);
        m_MeshID = mesh->GetInstanceID();
    }
    else
        mesh->Clear(true);
    // Only quads the layout wrote are copied, since the vertex array is sized for the whole text.
    const uint32_t count = uint32_t(std::min(layout.GetWrittenVertexCount(), kMaxMeshVertices));
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<Vector2f> uvs(count);
    for (uint32_t v = 0; v < count; ++v)
    {
        positions[v] = vertices[v].position;
        colors[v] = vertices[v].color;
        uvs[v] = vertices[v].uv0;
    }
    mesh->SetVertices(positions.data(), count);
    mesh->SetColors(colors.data(), count);
    mesh->SetUV(0, uvs.data(), count);
    // One submesh per material number. A material without triangles keeps its empty submesh, so
    // submesh and material numbers agree.
    mesh->SetSubMeshCount(layout.GetMaterialCount(), false);
    for (int material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const dynamic_array<uint16_t>& indices = layout.GetIndices(material);
        if (!indices.empty())
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), material, kMeshTopologyTriangles, true);
    }
    // The bounds come from the measured block, not from the glyph quads: a rectangle (0, 0, 50,
    // 20) gives the centre (25, 10) and the half size (25, 10).
    const Rectf& r = m_Rect;
    mesh->SetLocalAABB(AABB(Vector3f(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f),
                              Vector3f(r.width * 0.5f, r.height * 0.5f, 0.0f)));
    // Copied because the layout state ends with this function.
    m_CursorPositions.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
}

Vector2f TextMeshGenerator::GetPlacementOffset(const Rectf& r) const
{
    const int32_t anchor = m_Settings.anchor;
    if (anchor < 0 || anchor > 8)
        return Vector2f(0, 0);
    // Anchors 0 to 8 form a grid of three columns and three rows: anchor 5 is column 2, row 1, the
    // right edge at middle height. Only y subtracts the block's size, because alignment has
    // already placed the lines relative to x = 0. For y = 10, height 100 and a block of 40, the
    // middle row gives (10 + 110 - 40) / 2 = 40.
    const int column = anchor % 3, row = anchor / 3;
    const float blockHeight = m_Rect.height;
    float x = column == 0 ? r.x : column == 1 ? r.x + r.width * 0.5f : r.x + r.width;
    float y = row == 0   ? r.y
              : row == 1 ? (r.y + (r.y + r.height) - blockHeight) * 0.5f
                         : r.y + r.height - blockHeight;
    if (m_Settings.pixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& r, int32_t index) const
{
    if (m_CursorPositions.empty())
        return GetPlacementOffset(r);
    // An index equal to the text length is valid and means the position after the last character.
    // The second clamp covers layouts that hold fewer positions than the text has characters.
    index = std::clamp(index, 0, std::min(GetTextLength(), kMaxLayoutCharacters));
    index = std::min(index, int32_t(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetPlacementOffset(r);
    return Vector2f(m_CursorPositions[index].x + offset.x, m_CursorPositions[index].y + offset.y);
}

int32_t TextMeshGenerator::GetCursorIndex(const Rectf& r, const Vector2f& point) const
{
    if (m_CursorPositions.empty())
        return 0;
    const Vector2f o = GetPlacementOffset(r);
    const float x = point.x - o.x, y = point.y - o.y;
    float h = 0.0f;
    if (const Font* font = static_cast<Font*>(PPtr<Font>::FromInstanceID(m_FontID)))
        h = LineHeightForSize(*font, m_Settings.fontSize);
    if (m_Settings.pixelCorrect)
        h = std::floor(h + 0.5f);
    // Binary search over positions ordered by line and then by x. A line matches when its top lies
    // in (y - h, y]; within it, the index wins whose cursor is nearest. With cursors at 0, 10 and
    // 20, x = 14 gives index 1 and x = 16 gives index 2, the border being 15.
    const dynamic_array<Vector2f>& c = m_CursorPositions;
    const int32_t last = int32_t(c.size()) - 1;
    int32_t lo = 0, hi = last;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (c[mid].y <= y - h)
            lo = mid + 1;
        else if (c[mid].y > y)
            hi = mid - 1;
        else
        {
            const int32_t nextIndex = mid < last ? mid + 1 : mid;
            // A neighbour on another line counts as very far away, so a point beyond either end of
            // a line still selects that line's outermost index.
            const float next = c[nextIndex].y == c[mid].y ? c[nextIndex].x : 10000.0f;
            if ((c[mid].x + next) * 0.5f < x)
            {
                lo = mid + 1;
                continue;
            }
            const int32_t prevIndex = mid > 0 ? mid - 1 : 0;
            const float prev = c[prevIndex].y == c[mid].y ? c[prevIndex].x : -10000.0f;
            if ((c[mid].x + prev) * 0.5f > x)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // Reached when no line contains the point, for instance in the gap of a wide line spacing; hi
    // is then the last index above it, or -1 when the point is above the text.
    return hi < 0 ? 0 : hi;
}

TextMeshGenerator* TextMeshGeneratorCache::GetGenerator(const uint16_t* text, int32_t length, Font* font,
                                                        const TextGenerationSettings& requested)
{
    if (!font)
    {
        // The ID is remembered only once the resource is found, so a failed attempt is repeated on
        // the next request.
        if (m_BuiltinFontID == 0)
            if (Object* builtin = GetBuiltinResourceManager().GetResource(ClassID(Font), "Arial.ttf"))
                m_BuiltinFontID = builtin->GetInstanceID();
        font = static_cast<Font*>(PPtr<Font>::FromInstanceID(m_BuiltinFontID));
        if (!font)
            return nullptr;
    }
    length = std::max(length, 0);
    TextGenerationSettings s = requested;
    // Noted before the values are cleared, because the warning is given only when a generator is
    // built, not on every cache hit.
    const bool overridden = s.fontSize != 0 || s.fontStyle != 0;
    if (!font->IsDynamic())
        s.fontSize = s.fontStyle = 0;
    else
        s.fontSize = std::min(s.fontSize, Font::kMaxFontSize);
    // Alignment 3 takes the anchor's column: anchor 5 gives 2, right. This has to precede the hash
    // and the comparison, as generators store the normalised settings.
    if (s.anchor >= 0 && s.anchor <= 8 && s.alignment == 3)
        s.alignment = s.anchor % 3;

    const int fontID = font->GetInstanceID();
    const int32_t frame = CurrentFrameCount();
    const size_t hash = KeyHash(text, length, fontID, s);
    auto bucket = m_Index.find(hash);
    if (bucket != m_Index.end())
        for (TextMeshGenerator* generator : bucket->second)
            if (generator->Matches(text, length, fontID, s))
            {
                generator->lastUsedFrame = frame;
                return generator;
            }

    if (!font->IsDynamic() && overridden)
        WarningStringObject("Font size and style overrides are only supported for dynamic fonts.", font);
    // Anchor 9 is a wildcard for lookups only; a new generator needs a real anchor for its
    // placement. The hash computed above stays valid because it leaves the anchor out.
    if (s.anchor == 9)
        s.anchor = 0;
    TextMeshGenerator* generator = new TextMeshGenerator(text, length, *font, s);
    generator->Generate();
    generator->lastUsedFrame = frame;
    generator->keyHash = hash;
    // Indexed only now: the layout may have rebuilt the font texture, which flushes the cache.
    m_Index[hash].push_back(generator);
    m_Generators.push_back(generator);
    return generator;
}

void TextMeshGeneratorCache::GarbageCollect()
{
    const int32_t frame = CurrentFrameCount();
    bool removed = false;
    for (size_t i = m_Generators.size(); i-- > 0;)
    {
        TextMeshGenerator*& generator = m_Generators[i];
        // A generator last used in frame 100 survives frame 105 and is deleted in frame 106.
        if (frame - generator->lastUsedFrame <= kFramesKept)
            continue;
        // The index entry goes before the deletion, because it is found through the generator's
        // own hash and pointer, and a stale entry would be dereferenced by the next lookup.
        auto bucket = m_Index.find(generator->keyHash);
        if (bucket != m_Index.end())
        {
            std::vector<TextMeshGenerator*>& list = bucket->second;
            list.erase(std::find(list.begin(), list.end(), generator));
            if (list.empty())
                m_Index.erase(bucket);
        }
        delete generator;
        // The slot is nulled and swept out after the loop, so the positions still to be visited do
        // not shift.
        generator = nullptr;
        removed = true;
    }
    if (removed)
        m_Generators.erase(std::remove(m_Generators.begin(), m_Generators.end(), nullptr), m_Generators.end());
}

void TextMeshGeneratorCache::Flush()
{
    // Only this list owns the generators; the index holds the same pointers, so both are emptied
    // together. Pointers handed out earlier become invalid.
    for (TextMeshGenerator* generator : m_Generators)
        delete generator;
    m_Generators.clear();
    m_Index.clear();
}

TextMeshGeneratorCache& GetTextMeshGeneratorCache()
{
    // Created on first use, so callers need not run CreateTextMeshGeneratorCache first.
    if (!g_Cache)
        g_Cache = new TextMeshGeneratorCache();
    return *g_Cache;
}

void CreateTextMeshGeneratorCache()
{
    GetTextMeshGeneratorCache();
}

void DestroyTextMeshGeneratorCache()
{
    delete g_Cache;
    // Cleared so that a later request creates a new cache instead of using the deleted one.
    g_Cache = nullptr;
}
} // namespace TextRendering
