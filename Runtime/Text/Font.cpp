#include "Runtime/Text/Font.h"

// Index: construction and awake; glyph lookup; character requests; packing; texture growth
// and rebuild; notifications.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextBindings.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Font, NamedObject)

namespace TextRendering
{
namespace
{
int g_RebuildDepth = 0;

int32_t CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 0;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

bool GlyphKeyLess(const GlyphRecord& a, uint32_t index, int32_t size, int32_t style)
{
    if (a.index != index)
        return a.index < index;
    if (a.size != size)
        return a.size < size;
    return a.style < style;
}

struct GlyphOrder
{
    bool operator()(const GlyphRecord& a, const GlyphRecord& b) const
    {
        return GlyphKeyLess(a, b.index, b.size, b.style);
    }
};
} // namespace

void NotifyFontTextureRebuilt()
{
    // Cached text meshes hold uvs of the old texture.
    if (ITextRendering* text = GetITextRendering())
        text->Cleanup();
}

Font::Font(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_AsciiGlyphTable.resize(256);
    m_FaceCache = new FontFaceCache();
    ResetPacker();
}

struct Font::KeptGlyphs
{
    struct Kept
    {
        // Only what a placement reads: a rebuild reads these in the list's order, not in
        // the order they were kept, so the fewer lines an entry spans the better.
        uint64_t key = 0; ///< code, size and style
        size_t offset = 0; ///< of its image in pixels, as stored: rows of width bytes
        Rectf vert; ///< as rasterised
        uint32_t scaleBits = 0; ///< the pixel scale's bits
        float advance = 0.0f;
        uint32_t width = 0, rows = 0;
        bool flipped = false;
    };
    std::vector<Kept> glyphs;
    std::vector<uint8_t> pixels; ///< the images of glyphs, one after the other
    /// Open addressing over glyphs by key, the key beside the entry so that a probe reads
    /// one array; a power of two long.
    struct Slot
    {
        uint64_t key = 0;
        uint32_t scaleBits = 0;
        uint32_t entry = 0; ///< index into glyphs + 1; 0 when empty
    };
    std::vector<Slot> slots;
    int32_t frame = 0;

    void Clear()
    {
        glyphs.clear();
        pixels.clear();
        std::fill(slots.begin(), slots.end(), Slot());
    }

    /// The entry of the key, tried first at entry (index + 1; 0 none), which is then set to
    /// the entry found; a fresh one is added empty. Valid until the next call.
    Kept& Find(uint64_t key, uint32_t scaleBits, bool& fresh, uint32_t& entry)
    {
        if (entry != 0 && entry <= glyphs.size())
        {
            Kept& hinted = glyphs[entry - 1];
            if (hinted.key == key && hinted.scaleBits == scaleBits)
            {
                fresh = false;
                return hinted;
            }
        }
        Kept& kept = Find(key, scaleBits, fresh);
        entry = uint32_t(&kept - glyphs.data()) + 1;
        return kept;
    }
    /// The entry of the key; a fresh one is added empty. Valid until the next call.
    Kept& Find(uint64_t key, uint32_t scaleBits, bool& fresh)
    {
        if ((glyphs.size() + 1) * 2 > slots.size())
            Grow();
        const size_t mask = slots.size() - 1;
        for (size_t i = Hash(key, scaleBits) & mask;; i = (i + 1) & mask)
        {
            Slot& slot = slots[i];
            if (slot.entry == 0)
            {
                slot = Slot{key, scaleBits, uint32_t(glyphs.size() + 1)};
                Kept& kept = glyphs.emplace_back();
                kept.key = key;
                kept.scaleBits = scaleBits;
                fresh = true;
                return kept;
            }
            if (slot.key == key && slot.scaleBits == scaleBits)
            {
                fresh = false;
                return glyphs[slot.entry - 1];
            }
        }
    }

private:
    static size_t Hash(uint64_t key, uint32_t scaleBits)
    {
        // splitmix64's finaliser over all but the code's low three bits, which pick the slot
        // within a run of eight: text asks for neighbouring codes, whose slots then share lines.
        const uint64_t code = key >> 32;
        uint64_t h =
            ((code >> 3) << 32) ^ (key & 0xFFFFFFFFull) ^ (uint64_t(scaleBits) * 0x9E3779B97F4A7C15ull);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return size_t((h ^ (h >> 31)) << 3 | (code & 7));
    }

    void Grow()
    {
        slots.assign(std::max<size_t>(64, slots.size() * 2), Slot());
        const size_t mask = slots.size() - 1;
        for (size_t e = 0; e < glyphs.size(); ++e)
        {
            size_t i = Hash(glyphs[e].key, glyphs[e].scaleBits) & mask;
            while (slots[i].entry != 0)
                i = (i + 1) & mask;
            slots[i] = Slot{glyphs[e].key, glyphs[e].scaleBits, uint32_t(e + 1)};
        }
    }
};

/// The boxes a re-request's pass placed, in order: the next pass places the same list into
/// empty cells of the same size, so its boxes go where these went until the list outgrew them.
struct Font::PackingPlan
{
    struct Box
    {
        uint32_t cell;
        int32_t x, y, width, height;
    };
    std::vector<Box> boxes;
    size_t next = 0; ///< the box this pass places next
    uint32_t cellSize = 0;
    bool replaying = false; ///< placing from boxes, the packer not yet caught up
    bool stopped = false; ///< the pass before stopped at a box of this size that did not fit
    int32_t stopWidth = 0, stopHeight = 0;
};

Font::~Font()
{
    delete m_KeptGlyphs;
    if (m_FaceCache)
    {
        CloseFaces(*m_FaceCache);
        delete m_FaceCache;
    }
}

void Font::Reset()
{
    Super::Reset();
    m_LineSpacing = 0.1f;
    m_Tracking = 1.0f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

void Font::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (m_PixelScale < 0.0f)
    {
        PPtr<Texture> glyphTexture;
        glyphTexture.SetInstanceID(GetGlyphTextureID());
        Texture* texture = glyphTexture;
        if (texture && texture->GetDataWidth() > 0)
            m_PixelScale = -m_PixelScale / float(texture->GetDataWidth());
        else
            m_PixelScale = 1.0f;
        for (GlyphRecord& record : m_CharacterRects)
        {
            record.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            record.advance = record.advance / m_PixelScale;
        }
        m_LineSpacing /= m_PixelScale;
    }
    RebuildGlyphIndex();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorStringObject("Font does not contain font names!", this);
            m_FontNames.push_back("Arial");
        }
        LoadFaceFromData();
        RebuildGlyphTexture();
        if (awakeMode == 0 || (awakeMode & 1))
            RaiseTextureRebuilt();
    }
    if (!(awakeMode & 1))
        NotifyFontTextureRebuilt();
}

void Font::LoadFaceFromData()
{
    if (!m_FontData.empty() && m_FaceCache && m_FaceCache->empty())
    {
        FT_FaceRec_* face =
            OpenFaceMemory(reinterpret_cast<const uint8_t*>(m_FontData.data()), m_FontData.size(), 0);
        if (!face)
            ErrorStringObject("Failed to load font from memory", this);
        else
        {
            FontFaceKey key = GetFaceKey(face);
            if (key.name.empty())
                key.name = "Unreadeable font name.";
            if (m_FontNames.empty() || m_FontNames.front() != key.name)
                m_FontNames.insert(m_FontNames.begin(), key.name);
            (*m_FaceCache)[key] = face;
            if (key.style != 0)
            {
                // Plain requests find the embedded face too.
                if (FT_FaceRec_* plain = OpenFaceMemory(reinterpret_cast<const uint8_t*>(m_FontData.data()),
                                                        m_FontData.size(), 0))
                {
                    FT_FaceRec_*& slot = (*m_FaceCache)[FontFaceKey(key.name, 0)];
                    CloseFace(slot);
                    slot = plain;
                }
            }
        }
    }
    if (m_Ascent == 0.0f && m_FaceCache)
    {
        if (!ComputeFontMetrics(*m_FaceCache, m_FontNames, m_FontSize, m_FallbackFonts, m_Ascent,
                                m_LineSpacing))
            ComputeFontMetrics(*m_FaceCache, GetDefaultFontNames(), m_FontSize, m_FallbackFonts, m_Ascent,
                               m_LineSpacing);
    }
}

// ---- Glyph lookup

int32_t Font::MapCharacterCode(uint32_t code) const
{
    int32_t mapped = int32_t(code);
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        mapped = int32_t(int8_t(uint8_t(code & 0xFF)));
        if (m_ConvertCase == 1 && mapped >= 'a' && mapped <= 'z')
            mapped -= 'a' - 'A';
        else if (m_ConvertCase == 2 && mapped >= 'A' && mapped <= 'Z')
            mapped += 'a' - 'A';
    }
    // The offset comes from the font file: wrap as the 32-bit index it stands for, never overflow.
    return int32_t(uint32_t(mapped) - uint32_t(m_AsciiStartOffset));
}

void Font::NormalizeSizeAndStyle(int32_t& size, int32_t& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxFontSize)
        size = kMaxFontSize;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorStringObject("Font size and style overrides are only supported for dynamic fonts.", this);
        size = 0;
        style = 0;
    }
}

GlyphRecord* Font::FindGlyph(uint32_t code, int32_t size, int32_t style) const
{
    const uint32_t index = uint32_t(MapCharacterCode(code));
    Font& self = const_cast<Font&>(*this);
    if (index <= 255 && size == 0 && style == 0)
        return &self.m_AsciiGlyphTable[index];
    return FindCachedGlyph(index, size, style);
}

namespace
{
size_t UnsortedSlotOf(uint32_t index, int32_t size, int32_t style)
{
    const uint32_t h = index * 0x9E3779B1u ^ uint32_t(size) * 0x85EBCA77u ^ uint32_t(style) * 0xC2B2AE3Du;
    return (h ^ (h >> 15)) * 0x2C1B3C6Du; // the caller masks
}
} // namespace

void Font::ForgetSortedSlots()
{
    m_SortedSlots.clear();
    m_SortedSlotsFor = 0;
    m_SortedSearches = 0;
}

void Font::BuildSortedSlots(size_t sorted) const
{
    m_SortedSlots.assign(std::max<size_t>(64, NextPowerOfTwo(uint32_t(2 * sorted))), 0);
    const size_t mask = m_SortedSlots.size() - 1;
    // In ascending order: of equal keys a probe meets the first, as the binary search does.
    for (size_t p = 0; p < sorted; ++p)
    {
        const GlyphRecord& record = m_GlyphCache[p];
        size_t i = UnsortedSlotOf(record.index, record.size, record.style) & mask;
        while (m_SortedSlots[i] != 0)
            i = (i + 1) & mask;
        m_SortedSlots[i] = uint32_t(p + 1);
    }
    m_SortedSlotsFor = sorted;
}

GlyphRecord* Font::FindCachedGlyph(uint32_t index, int32_t size, int32_t style) const
{
    Font& self = const_cast<Font&>(*this);
    const auto sortedEnd = self.m_GlyphCache.end() - std::ptrdiff_t(m_UnsortedGlyphs);
    const size_t sorted = m_GlyphCache.size() - m_UnsortedGlyphs;
    if (!m_SortedSlots.empty() && m_SortedSlotsFor == sorted)
    {
        const size_t mask = m_SortedSlots.size() - 1;
        for (size_t i = UnsortedSlotOf(index, size, style) & mask;; i = (i + 1) & mask)
        {
            const uint32_t slot = m_SortedSlots[i];
            if (slot == 0)
                break;
            GlyphRecord& record = self.m_GlyphCache[slot - 1];
            if (record.index == index && record.size == size && record.style == style)
                return &record;
        }
    }
    else if (sorted != 0)
    {
        auto it = std::lower_bound(self.m_GlyphCache.begin(), sortedEnd, index, [&](const GlyphRecord& r, uint32_t)
                                   { return GlyphKeyLess(r, index, size, style); });
        if (sorted >= 64 && ++m_SortedSearches > sorted / 16)
            BuildSortedSlots(sorted);
        if (it != sortedEnd && it->index == index && it->size == size && it->style == style)
            return &*it;
    }
    if (m_UnsortedGlyphs == 0)
        return nullptr;
    const size_t mask = m_UnsortedSlots.size() - 1;
    for (size_t i = UnsortedSlotOf(index, size, style) & mask;; i = (i + 1) & mask)
    {
        const uint16_t slot = m_UnsortedSlots[i];
        if (slot == 0)
            return nullptr;
        GlyphRecord& record = *(sortedEnd + std::ptrdiff_t(slot - 1));
        if (record.index == index && record.size == size && record.style == style)
            return &record;
    }
}

void Font::LookupGlyph(uint32_t code, int32_t size, int32_t style, Rectf& vert, Rectf& uv,
                       bool& flipped) const
{
    NormalizeSizeAndStyle(size, style);
    const GlyphRecord* record = FindGlyph(code, size, style);
    if (!record)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return;
    }
    vert = record->vert;
    uv = record->uv;
    flipped = record->flipped;
}

float Font::GetGlyphAdvance(uint32_t code, int32_t size, int32_t style) const
{
    NormalizeSizeAndStyle(size, style);
    const GlyphRecord* record = FindGlyph(code, size, style);
    return record ? record->advance * m_Tracking : 0.0f;
}

bool Font::IsGlyphCached(uint32_t code, int32_t size, int32_t style)
{
    NormalizeSizeAndStyle(size, style);
    return IsNormalizedGlyphCached(code, size, style, CurrentFrame());
}

bool Font::IsNormalizedGlyphCached(uint32_t code, int32_t size, int32_t style, int32_t frame)
{
    const uint32_t index = uint32_t(MapCharacterCode(code));
    GlyphRecord* record = FindGlyph(code, size, style);
    if (!record)
        return false;
    // A table slot counts only when a glyph with an advance was placed there.
    if (index <= 255 && size == 0 && style == 0 && record->advance == 0.0f)
        return false;
    record->lastUsedFrame = frame;
    return true;
}

const GlyphRecord* Font::LookupOtherGlyphRecord(uint32_t code, int32_t size, int32_t style) const
{
    NormalizeSizeAndStyle(size, style);
    return FindGlyph(code, size, style);
}

bool Font::ContainsCharacter(uint32_t code, int32_t size, int32_t style)
{
    if (IsDynamic())
        return code > 31;
    return IsGlyphCached(code, size, style);
}

// ---- Character requests

void Font::CollectGlyphsUsedThisFrame(std::vector<uint16_t>& chars, std::vector<int32_t>& sizes,
                                      std::vector<int32_t>& styles)
{
    const int32_t frame = CurrentFrame();
    SortGlyphCache(); // read in cache order
    sizes.assign(chars.size(), -1);
    styles.assign(chars.size(), -1);
    for (size_t i = 0; i < m_AsciiGlyphTable.size(); ++i)
        if (m_AsciiGlyphTable[i].lastUsedFrame == frame && m_AsciiGlyphTable[i].advance != 0.0f)
        {
            chars.push_back(uint16_t(m_AsciiGlyphTable[i].index + uint32_t(m_AsciiStartOffset)));
            sizes.push_back(0);
            styles.push_back(0);
        }
    for (const GlyphRecord& record : m_GlyphCache)
        if (record.lastUsedFrame == frame)
        {
            chars.push_back(uint16_t(record.index + uint32_t(m_AsciiStartOffset)));
            sizes.push_back(record.size);
            styles.push_back(record.style);
        }
}


bool Font::EnsureCharacters(const uint16_t* chars, int32_t count, int32_t size, int32_t style,
                            const std::vector<TextFormatChange>& formatChanges, float pixelScale)
{
    if (!IsDynamic())
        return true;
    // The glyphs placed here are merged into the cache in bulk, at the latest on the way out.
    struct SortOnExit
    {
        Font& font;
        bool previous;
        Texture2D* previousTexture;
        int previousColorSpace;
        PackingPlan* previousPlan;
        ~SortOnExit()
        {
            font.m_DeferGlyphSort = previous;
            font.m_RequestTexture = previousTexture;
            font.m_RequestColorSpace = previousColorSpace;
            font.m_Plan = previousPlan;
            if (!previous)
                font.SortGlyphCache();
        }
    } sortOnExit{*this, m_DeferGlyphSort, m_RequestTexture, m_RequestColorSpace, m_Plan};
    m_DeferGlyphSort = true;
    m_Plan = nullptr;
    if (m_Texture.IsNull() || !static_cast<Texture*>(m_Texture))
        if (!RebuildGlyphTexture())
            return false;
    m_RequestTexture = GetGlyphTexture();
    if (m_RequestTexture)
        m_RequestColorSpace = m_RequestTexture->GetActiveColorSpace();
    const int32_t frame = CurrentFrame();
    int32_t maxSize = 0;
    bool rerequest = false;
    // A rebuild places every glyph used this frame again: each is rasterised once a frame.
    if (!m_KeptGlyphs)
        m_KeptGlyphs = new KeptGlyphs();
    else if (m_KeptGlyphs->frame != frame)
        m_KeptGlyphs->Clear();
    m_KeptGlyphs->frame = frame;
    std::vector<uint16_t> collected;
    std::vector<int32_t> sizes, styles;
    const uint16_t* text = chars;
    int32_t length = count;
    PackingPlan plan;
    // What each element of the re-request's list came to in the pass before, up to where
    // that pass stopped: 0 passed over (a control code, or a glyph placed earlier in the
    // pass), else the kept glyph placed + 1. Each pass starts from an empty index over the
    // same list, so up to there the answers repeat.
    std::vector<uint32_t> outcomes;
    int32_t known = 0, reached = 0;
    // On an empty font the first pass places the list as a re-request pass would: its boxes
    // plan that pass.
    if (m_CharacterRects.empty() && m_PlacedRects.empty() && m_CellIndex == 0)
    {
        plan.cellSize = m_CellSize;
        m_Plan = &plan;
    }

restart:
    if (rerequest)
    {
        // Each pass of a re-request starts from an empty texture over the same list.
        if (plan.cellSize != m_CellSize)
        {
            plan.boxes.clear();
            plan.stopped = false;
        }
        plan.cellSize = m_CellSize;
        plan.next = 0;
        plan.replaying = !plan.boxes.empty();
        m_Plan = &plan;
        known = outcomes.empty() ? 0 : reached;
        outcomes.resize(size_t(length), 0);
        // The pass places at most the whole list, into an empty index.
        ReserveGlyphRecords(size_t(length));
    }
    std::vector<TextFormat> stack(1);
    stack[0].style = style;
    stack[0].size = size;
    size_t nextChange = 0;
    for (int32_t e = 0; e < length;)
    {
        while (nextChange < formatChanges.size() && formatChanges[nextChange].start <= e)
        {
            const TextFormatChange& change = formatChanges[nextChange++];
            e += std::max(0, change.length);
            if (change.IsClosing())
            {
                if (stack.size() > 1)
                    stack.pop_back();
                continue;
            }
            stack.push_back(OpenFormat(stack.back(), change));
        }
        if (e >= length)
            break;
        int32_t charSize = stack.back().size;
        int32_t charStyle = stack.back().style;
        if (rerequest && sizes[size_t(e)] != -1)
        {
            charSize = sizes[size_t(e)];
            charStyle = styles[size_t(e)];
        }
        if (charSize == m_FontSize)
            charSize = 0;
        if (charSize > kMaxFontSize)
            charSize = kMaxFontSize;
        maxSize = std::max(maxSize, charSize);
        // Up to the next change size and style stay, in a re-request while its arrays repeat.
        int32_t runEnd =
            nextChange < formatChanges.size() ? std::min(length, formatChanges[nextChange].start) : length;
        if (rerequest)
        {
            int32_t end = e + 1;
            while (end < runEnd && sizes[size_t(end)] == sizes[size_t(e)] &&
                   styles[size_t(end)] == styles[size_t(e)])
                ++end;
            runEnd = end;
        }
        // Codes 0-255 at the default size and style are the table read of IsNormalizedGlyphCached.
        const bool table = charSize == 0 && charStyle == 0;
        for (; e < runEnd; ++e)
        {
            const uint16_t c = text[e];
            if (c <= 31)
                continue;
            uint32_t keptEntry = 0;
            if (e < known)
            {
                // The record a glyph passed over would find was placed in this pass, this frame.
                keptEntry = outcomes[size_t(e)];
                if (keptEntry == 0)
                    continue;
            }
            else
            {
                const uint32_t index = uint32_t(c) - uint32_t(m_AsciiStartOffset);
                if (table && index <= 255)
                {
                    GlyphRecord& record = m_AsciiGlyphTable[index];
                    if (record.advance != 0.0f)
                    {
                        record.lastUsedFrame = frame;
                        continue;
                    }
                }
                else if (IsNormalizedGlyphCached(c, charSize, charStyle, frame))
                    continue;
            }
            // Dynamic fonts take any style: the size is normalised above.
            if (PlaceGlyph(c, charSize, charStyle, pixelScale, true, keptEntry))
            {
                if (rerequest)
                    outcomes[size_t(e)] = keptEntry;
                continue;
            }
            if (rerequest)
            {
                reached = e;
                EnlargeGlyphTexture(maxSize);
            }
            else
            {
                collected.assign(text, text + length);
                CollectGlyphsUsedThisFrame(collected, sizes, styles);
                text = collected.data();
                length = int32_t(collected.size());
                rerequest = true;
                if (float(length) > 0.8f * float(m_CharacterRects.size()))
                    EnlargeGlyphTexture(maxSize);
            }
            if (!RebuildGlyphTexture())
                return false;
            if (m_RequestTexture)
                m_RequestColorSpace = m_RequestTexture->GetActiveColorSpace();
            goto restart;
        }
    }
    if (m_Plan && m_Plan->replaying)
        LeavePlan();
    m_Plan = nullptr;
    if (rerequest)
    {
        ++g_RebuildDepth;
        NotifyFontTextureRebuilt();
        --g_RebuildDepth;
        if (g_RebuildDepth == 0)
            RaiseTextureRebuilt();
    }
    return true;
}

// ---- Packing

void Font::ResetPacker()
{
    m_PlacedRects.clear();
    std::fill(m_Occupied.begin(), m_Occupied.end(), 0);
    m_Candidates.assign(1, Corner{0, 0});
    m_CandidateCursor = 0;
}

void Font::InsertCandidate(int32_t x, int32_t y)
{
    const Corner corner{x, y};
    // New corners sort a few places from the end: walking back from there costs no more than
    // the move the insert makes.
    const CandidateOrder less;
    auto at = m_Candidates.end();
    while (at != m_Candidates.begin() && !less(*(at - 1), corner))
        --at;
    if (at != m_Candidates.end() && at->x == x && at->y == y)
        return;
    const size_t index = size_t(at - m_Candidates.begin());
    m_Candidates.insert(at, corner);
    if (index <= m_CandidateCursor)
        ++m_CandidateCursor; // the cursor stays on its corner
}

void Font::ReplaceCandidate(size_t used, int32_t x, int32_t y)
{
    // The new corner takes the used one's place and moves to its own, the corners between
    // shifting by one: new corners sort a few places from the used one, where removing and
    // inserting would each shift the whole tail.
    const Corner corner{x, y};
    const CandidateOrder less;
    const auto same = [&](const Corner& c) { return c.x == x && c.y == y; };
    const auto first = m_Candidates.begin(), end = m_Candidates.end(), usedAt = first + std::ptrdiff_t(used);
    m_CandidateCursor = used;
    if (used > 0 && less(corner, *(usedAt - 1)))
    {
        auto at = usedAt;
        for (; at != first && less(corner, *(at - 1)); --at)
            *at = *(at - 1);
        if (at != first && same(*(at - 1)))
            m_Candidates.erase(at); // already there: only the used corner goes
        else
        {
            *at = corner;
            ++m_CandidateCursor; // the cursor stays on its corner
        }
        return;
    }
    if (used > 0 && same(*(usedAt - 1)))
    {
        m_Candidates.erase(usedAt);
        return;
    }
    auto at = usedAt + 1;
    for (; at != end && less(*at, corner); ++at)
        *(at - 1) = *at;
    if (at != end && same(*at))
        m_Candidates.erase(at - 1);
    else
    {
        *(at - 1) = corner;
        if (at == usedAt + 1)
            ++m_CandidateCursor; // it stays where the used corner was: the cursor moves past it
    }
}

namespace
{
/// Masks of the bits [from, to) within word k of a line (a column of the cell); from < to.
inline uint64_t SpanMask(int32_t k, int32_t from, int32_t to)
{
    const int32_t lo = std::max(from - k * 64, 0), hi = std::min(to - k * 64, 64);
    const uint64_t upTo = hi == 64 ? ~0ull : (1ull << hi) - 1;
    return upTo & (~0ull << lo);
}

/// The words and their masks of rows [from, to): the same for every column of a box.
struct RowSpan
{
    int32_t first, last;
    uint64_t firstMask, lastMask; ///< the words between are whole

    /// 0 <= from < to.
    RowSpan(int32_t from, int32_t to)
        : first(from >> 6), last((to - 1) >> 6), firstMask(~0ull << (from & 63)),
          lastMask(~0ull >> (63 - ((to - 1) & 63)))
    {
        if (first == last)
            firstMask = lastMask = firstMask & lastMask;
    }
    bool IsFree(const uint64_t* row) const
    {
        if (row[first] & firstMask)
            return false;
        for (int32_t k = first + 1; k < last; ++k)
            if (row[k])
                return false;
        return last == first || !(row[last] & lastMask);
    }
    void Mark(uint64_t* row) const
    {
        row[first] |= firstMask;
        for (int32_t k = first + 1; k < last; ++k)
            row[k] = ~0ull;
        if (last != first)
            row[last] |= lastMask;
    }
    // Over lines stride words apart. Most glyph boxes lie within one word of a column: that
    // case is one test or one or per column.
    bool AreRowsFree(const uint64_t* row, size_t stride, int32_t rows) const
    {
        if (first == last)
        {
            for (int32_t r = 0; r < rows; ++r, row += stride)
                if (row[first] & firstMask)
                    return false;
            return true;
        }
        for (int32_t r = 0; r < rows; ++r, row += stride)
            if (!IsFree(row))
                return false;
        return true;
    }
    /// One past the highest line below `at` that is not free in the span, or 0.
    int32_t BlockedRowsEnd(const uint64_t* rows, size_t stride, int32_t at) const
    {
        const uint64_t* row = rows + size_t(at) * stride;
        for (int32_t r = at - 1; r >= 0; --r)
        {
            row -= stride;
            if (first == last ? (row[first] & firstMask) != 0 : !IsFree(row))
                return r + 1;
        }
        return 0;
    }
    void MarkRows(uint64_t* row, size_t stride, int32_t rows) const
    {
        if (first == last)
        {
            for (int32_t r = 0; r < rows; ++r, row += stride)
                row[first] |= firstMask;
            return;
        }
        for (int32_t r = 0; r < rows; ++r, row += stride)
            Mark(row);
    }
};
} // namespace

void Font::MarkOccupied(const PackedRect& r)
{
    if (r.width <= 0 || r.height <= 0)
        return; // covers no pixel
    const int32_t cell = int32_t(m_OccupiedCellSize);
    const int32_t x0 = std::max(r.x, 0), x1 = int32_t(std::min<int64_t>(int64_t(r.x) + r.width, cell));
    const int32_t y0 = std::max(r.y, 0), y1 = int32_t(std::min<int64_t>(int64_t(r.y) + r.height, cell));
    if (x0 >= x1 || y0 >= y1)
        return;
    RowSpan(y0, y1).MarkRows(&m_Occupied[size_t(x0) * m_OccupiedWords], m_OccupiedWords, x1 - x0);
}

void Font::EnsureOccupancy()
{
    if (m_OccupiedCellSize == m_CellSize)
        return;
    m_OccupiedCellSize = m_CellSize;
    m_OccupiedWords = (m_CellSize + 63) / 64;
    m_Occupied.assign(size_t(m_OccupiedWords) * m_CellSize, 0);
    for (const PackedRect& r : m_PlacedRects)
        MarkOccupied(r);
}

bool Font::IsAreaFree(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    if (x < 0 || y < 0 || int64_t(x) + w > int64_t(m_CellSize) || int64_t(y) + h > int64_t(m_CellSize))
        return false;
    if (w <= 0 || h <= 0 || m_OccupiedCellSize != m_CellSize)
    {
        // A box without area can still cross one; boxes without area cover nothing.
        for (const PackedRect& r : m_PlacedRects)
            if (r.width > 0 && r.height > 0 && r.x < x + w && x < r.x + r.width && r.y < y + h &&
                y < r.y + r.height)
                return false;
        return true;
    }
    return RowSpan(y, y + h).AreRowsFree(&m_Occupied[size_t(x) * m_OccupiedWords], m_OccupiedWords, w);
}

int32_t Font::NearestEdgeBefore(bool vertical, int32_t at, int32_t from, int32_t length) const
{
    // With the box at at free, the covered pixel nearest before it in the band is the last
    // pixel of a box that ends at or before at.
    if (!vertical)
        return RowSpan(from, from + length).BlockedRowsEnd(m_Occupied.data(), m_OccupiedWords, at);
    // The nearest over the band's lines is the highest pixel below at in any of them: their
    // words taken together, one word of the cell's column at a time.
    const size_t words = m_OccupiedWords;
    const uint64_t* lines = m_Occupied.data() + size_t(from) * words;
    for (int32_t k = (at - 1) >> 6; at > 0 && k >= 0; --k)
    {
        uint64_t bits = 0;
        for (int32_t line = 0; line < length; ++line)
            bits |= lines[size_t(line) * words + size_t(k)];
        if ((bits &= SpanMask(k, 0, at)) != 0)
            return k * 64 + 64 - __builtin_clzll(bits);
    }
    return 0;
}

bool Font::SearchPlacement(int32_t w, int32_t h, int32_t& outX, int32_t& outY)
{
    for (;;)
    {
        EnsureOccupancy();
        const bool fromStart = m_CandidateCursor == 0;
        // IsAreaFree for a box with an area, over the occupancy just laid out for this cell.
        const bool area = w > 0 && h > 0;
        const int64_t cell = int64_t(m_CellSize);
        const uint64_t* occupied = m_Occupied.data();
        const size_t words = m_OccupiedWords;
        for (size_t c = m_CandidateCursor; c < m_Candidates.size(); ++c)
        {
            int32_t x = m_Candidates[c].x, y = m_Candidates[c].y;
            const bool free =
                area ? x >= 0 && y >= 0 && x + int64_t(w) <= cell && y + int64_t(h) <= cell &&
                           RowSpan(y, y + h).AreRowsFree(occupied + size_t(x) * words, words, w)
                     : IsAreaFree(x, y, w, h);
            if (!free)
                continue;
            // Sliding one pixel at a time stops at the nearest box edge (or 0) on that side:
            // found for each side in one look at the grid squares towards 0.
            if (w > 0 && h > 0)
            {
                x = NearestEdgeBefore(false, x, y, h);
                y = NearestEdgeBefore(true, y, x, w);
            }
            else
            {
                while (x > 0 && IsAreaFree(x - 1, y, w, h))
                    --x;
                while (y > 0 && IsAreaFree(x, y - 1, w, h))
                    --y;
            }
            m_PlacedRects.push_back({x, y, w, h});
            MarkOccupied(m_PlacedRects.back());
            // An inserted corner may sort before the cursor; the wrap finds it then.
            ReplaceCandidate(c, x + w, y);
            InsertCandidate(x, y + h);
            if (m_CandidateCursor == m_Candidates.size())
                m_CandidateCursor = 0;
            outX = x;
            outY = y;
            return true;
        }
        if (!fromStart)
        {
            m_CandidateCursor = 0;
            continue;
        }
        const uint64_t cells = uint64_t(m_TextureHeight / m_CellSize) * uint64_t(m_TextureWidth / m_CellSize);
        if (uint64_t(m_CellIndex) + 1 >= cells)
            return false;
        ++m_CellIndex;
        ResetPacker();
    }
}

bool Font::PlaceBox(int32_t w, int32_t h, int32_t& outX, int32_t& outY)
{
    PackingPlan* plan = m_Plan;
    if (!plan)
        return SearchPlacement(w, h, outX, outY);
    if (plan->replaying)
    {
        if (plan->next < plan->boxes.size())
        {
            const PackingPlan::Box& box = plan->boxes[plan->next];
            if (box.width == w && box.height == h)
            {
                ++plan->next;
                m_CellIndex = box.cell;
                outX = box.x;
                outY = box.y;
                return true;
            }
        }
        // Counted as the search counts them when a cell is full, which the stop implies.
        const auto hasNextCell = [&]
        {
            const uint64_t rows = m_TextureHeight / m_CellSize, columns = m_TextureWidth / m_CellSize;
            return uint64_t(m_CellIndex) + 1 < rows * columns;
        };
        if (plan->next == plan->boxes.size() && plan->stopped && w == plan->stopWidth &&
            h == plan->stopHeight && hasNextCell())
        {
            // Placed again, the cell the plan ends in would be as the pass before left it when
            // this box did not fit there: the box takes the next cell, which needs nothing of it.
            plan->replaying = false;
            ++m_CellIndex;
            ResetPacker();
        }
        else
            LeavePlan();
    }
    if (!SearchPlacement(w, h, outX, outY))
    {
        plan->stopped = true;
        plan->stopWidth = w;
        plan->stopHeight = h;
        return false;
    }
    plan->boxes.push_back({m_CellIndex, outX, outY, w, h});
    ++plan->next;
    return true;
}

void Font::LeavePlan()
{
    PackingPlan& plan = *m_Plan;
    plan.replaying = false;
    plan.boxes.resize(plan.next);
    // Cells are left behind once full: the packer needs only the last one, placed again
    // from its boxes as it placed them.
    ResetPacker();
    m_CellIndex = 0;
    if (plan.next == 0)
        return;
    const uint32_t cell = plan.boxes[plan.next - 1].cell;
    size_t first = plan.next;
    while (first > 0 && plan.boxes[first - 1].cell == cell)
        --first;
    m_CellIndex = cell;
    for (size_t b = first; b < plan.next; ++b)
    {
        int32_t x = 0, y = 0;
        SearchPlacement(plan.boxes[b].width, plan.boxes[b].height, x, y);
    }
}

void Font::UploadToTexture(const uint8_t* pixels, int x, int y, int width, int height)
{
    Texture2D* texture = m_RequestTexture ? m_RequestTexture : GetGlyphTexture();
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!texture || !device)
        return;
    device->UploadTextureSubData2D(texture->GetTextureID(), pixels, uint32_t(width) * uint32_t(height), 0, x,
                                   y, width, height, kTexFormatAlpha8,
                                   m_RequestTexture ? m_RequestColorSpace : texture->GetActiveColorSpace());
}

namespace
{
/// Appends the glyph's bitmap in tight rows as the texture stores it; true when stood up.
/// Wide glyphs are stored standing up: tall narrow boxes pack better.
bool OrientGlyphImage(const RasterizedGlyph& glyph, std::vector<uint8_t>& out, uint32_t& width, uint32_t& rows)
{
    width = glyph.pixels ? glyph.width : 0;
    rows = glyph.pixels ? glyph.rows : 0;
    const size_t at = out.size(), bytes = size_t(width) * rows;
    if (width <= rows && glyph.pitch == width)
    {
        out.insert(out.end(), glyph.pixels, glyph.pixels + bytes); // already tight
        return false;
    }
    out.resize(at + bytes);
    uint8_t* image = out.data() + at;
    if (width > rows)
    {
        for (uint32_t r = 0; r < width; ++r)
            for (uint32_t c = 0; c < rows; ++c)
                image[size_t(r) * rows + c] = glyph.pixels[size_t(rows - 1 - c) * glyph.pitch + (width - 1 - r)];
        std::swap(width, rows);
        return true;
    }
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(image + size_t(r) * width, glyph.pixels + size_t(r) * glyph.pitch, width);
    return false;
}
} // namespace

Font::TextureScale::TextureScale(uint32_t w, uint32_t h) : width(w), height(h)
{
    powersOfTwo = w != 0 && h != 0 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    widthShift = powersOfTwo ? uint32_t(__builtin_ctz(w)) : 0;
    reciprocalWidth = 1.0f / float(w);
    reciprocalHeight = 1.0f / float(h);
}

Rectf Font::TextureScale::ToUV(float x, float y, float w, float h) const
{
    // Dividing by a power of two and multiplying by its reciprocal give the same bits.
    if (powersOfTwo)
        return Rectf(x * reciprocalWidth, y * reciprocalHeight, w * reciprocalWidth, h * reciprocalHeight);
    return Rectf(x / float(width), y / float(height), w / float(width), h / float(height));
}

bool Font::PlaceGlyph(uint32_t code, int32_t size, int32_t style, float pixelScale)
{
    uint32_t keptEntry = 0;
    return PlaceGlyph(code, size, style, pixelScale, false, keptEntry);
}

bool Font::PlaceGlyph(uint32_t code, int32_t size, int32_t style, float pixelScale, bool absent,
                      uint32_t& keptEntry)
{
    const int32_t rasterStyle = int32_t(uint32_t(style) | m_DefaultStyle);
    const uint8_t* image = nullptr; ///< rows of width bytes, as stored
    uint32_t width = 0, rows = 0;
    bool flipped = false;
    Rectf vert;
    float advance = 0.0f;
    if (m_KeptGlyphs)
    {
        uint32_t scaleBits = 0;
        std::memcpy(&scaleBits, &pixelScale, sizeof scaleBits);
        const uint64_t key = (uint64_t(code) << 32) | (uint64_t(uint32_t(size) & 0xFFFFFFu) << 8) |
                             uint64_t(uint32_t(rasterStyle) & 0xFFu);
        bool fresh = false;
        KeptGlyphs::Kept& kept = m_KeptGlyphs->Find(key, scaleBits, fresh, keptEntry);
        if (fresh)
        {
            RasterizedGlyph glyph;
            RasterizeGlyph(*this, code, size, rasterStyle, pixelScale, glyph);
            kept.offset = m_KeptGlyphs->pixels.size();
            kept.flipped = OrientGlyphImage(glyph, m_KeptGlyphs->pixels, kept.width, kept.rows);
            kept.vert = glyph.vert;
            kept.advance = glyph.advance;
        }
        vert = kept.vert;
        advance = kept.advance;
        image = m_KeptGlyphs->pixels.data() + kept.offset;
        width = kept.width;
        rows = kept.rows;
        flipped = kept.flipped;
    }
    else
    {
        keptEntry = 0;
        RasterizedGlyph glyph;
        RasterizeGlyph(*this, code, size, rasterStyle, pixelScale, glyph);
        // One scratch image for every placement: glyphs come by the thousand.
        static std::vector<uint8_t> s_Image;
        s_Image.clear();
        flipped = OrientGlyphImage(glyph, s_Image, width, rows);
        image = s_Image.data();
        vert = glyph.vert;
        advance = glyph.advance;
    }

    const int32_t p = m_CharacterPadding;
    vert.x -= float(p);
    vert.y += float(p);
    vert.width += float(2 * p);
    vert.height -= float(2 * p);
    const int32_t w = int32_t(width) + m_CharacterSpacing + 2 * p;
    const int32_t h = int32_t(rows) + m_CharacterSpacing + 2 * p;

    int32_t x = 0, y = 0;
    if (!PlaceBox(w, h, x, y))
        return false;
    const uint32_t o = m_CellIndex * m_CellSize;
    if (m_TextureScale.width != m_TextureWidth || m_TextureScale.height != m_TextureHeight)
        m_TextureScale = TextureScale(m_TextureWidth, m_TextureHeight);
    const TextureScale& scale = m_TextureScale;
    const uint32_t cellX = scale.powersOfTwo ? o & (scale.width - 1) : o % scale.width;
    const uint32_t cellRow = scale.powersOfTwo ? o >> scale.widthShift : o / scale.width;
    const int32_t tx = x + int32_t(cellX);
    const int32_t ty = y + int32_t(m_CellSize * cellRow);
    if (width != 0 && rows != 0)
        UploadToTexture(image, tx + p, ty + p, int(width), int(rows));

    GlyphRecord record;
    record.index = code - uint32_t(m_AsciiStartOffset);
    record.uv = scale.ToUV(float(tx), float(ty + int32_t(rows) + 2 * p), float(int32_t(width) + 2 * p),
                           -float(int32_t(rows) + 2 * p));
    record.vert = vert;
    record.advance = advance;
    record.size = size;
    record.style = style;
    record.lastUsedFrame = CurrentFrame();
    record.flipped = flipped;
    m_CharacterRects.push_back(record);
    IndexGlyphRecord(record, absent);
    return true;
}

void Font::IndexGlyphRecord(const GlyphRecord& record, bool absent)
{
    if (record.index <= 255 && record.size == 0 && record.style == 0)
    {
        m_AsciiGlyphTable[record.index] = record;
        return;
    }
    if (!absent && FindCachedGlyph(record.index, record.size, record.style))
        return;
    if (m_DeferGlyphSort)
    {
        m_GlyphCache.push_back(record);
        ++m_UnsortedGlyphs;
        AddUnsortedSlot(m_UnsortedGlyphs - 1);
        if (m_UnsortedGlyphs >= kUnsortedGlyphLimit)
            SortGlyphCache();
        return;
    }
    SortGlyphCache();
    ForgetSortedSlots();
    m_GlyphCache.insert(std::lower_bound(m_GlyphCache.begin(), m_GlyphCache.end(), record, GlyphOrder()), record);
}

void Font::ReserveGlyphRecords(size_t count)
{
    m_CharacterRects.reserve(m_CharacterRects.size() + count);
    m_GlyphCache.reserve(m_GlyphCache.size() + count);
    // Slots for the tail's records to come, grown now while there are none to hash again.
    const size_t tail = std::min<size_t>(count, kUnsortedGlyphLimit);
    if (m_UnsortedGlyphs == 0 && tail * 2 > m_UnsortedSlots.size())
        m_UnsortedSlots.assign(std::max<size_t>(64, NextPowerOfTwo(uint32_t(tail * 2))), 0);
}

void Font::AddUnsortedSlot(uint32_t tailPosition)
{
    if ((size_t(tailPosition) + 1) * 2 > m_UnsortedSlots.size())
    {
        m_UnsortedSlots.assign(std::max<size_t>(64, m_UnsortedSlots.size() * 2), 0);
        for (uint32_t p = 0; p < tailPosition; ++p)
            AddUnsortedSlot(p);
    }
    // The tail holds m_UnsortedGlyphs records, this one among them.
    const GlyphRecord& record = m_GlyphCache[m_GlyphCache.size() - m_UnsortedGlyphs + tailPosition];
    const size_t mask = m_UnsortedSlots.size() - 1;
    size_t i = UnsortedSlotOf(record.index, record.size, record.style) & mask;
    while (m_UnsortedSlots[i] != 0)
        i = (i + 1) & mask;
    m_UnsortedSlots[i] = uint16_t(tailPosition + 1);
}

void Font::SortGlyphCache()
{
    if (m_UnsortedGlyphs == 0)
        return;
    const auto sortedEnd = m_GlyphCache.end() - std::ptrdiff_t(m_UnsortedGlyphs);
    // Text asks for its characters in runs, mostly in order: the tail's few ascending runs
    // merge in one after the other; a tail of many runs is sorted instead.
    const GlyphOrder less;
    constexpr int kMaxRuns = 4;
    int runCount = 1;
    for (auto it = sortedEnd; it + 1 < m_GlyphCache.end() && runCount <= kMaxRuns; ++it)
        if (less(*(it + 1), *it))
            ++runCount;
    if (runCount > kMaxRuns)
        std::sort(sortedEnd, m_GlyphCache.end(), less);
    else
        for (auto run = std::is_sorted_until(sortedEnd, m_GlyphCache.end(), less); run != m_GlyphCache.end();)
        {
            const auto next = std::is_sorted_until(run, m_GlyphCache.end(), less);
            std::inplace_merge(sortedEnd, run, next, less);
            run = next;
        }
    std::inplace_merge(m_GlyphCache.begin(), sortedEnd, m_GlyphCache.end(), less);
    ForgetSortedSlots();
    m_UnsortedGlyphs = 0;
    std::fill(m_UnsortedSlots.begin(), m_UnsortedSlots.end(), 0);
}

void Font::RebuildGlyphIndex()
{
    m_AsciiGlyphTable.assign(256, GlyphRecord());
    m_GlyphCache.clear();
    ForgetSortedSlots();
    m_UnsortedGlyphs = 0;
    std::fill(m_UnsortedSlots.begin(), m_UnsortedSlots.end(), 0);
    const bool deferred = m_DeferGlyphSort;
    m_DeferGlyphSort = true;
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        GlyphRecord& record = m_CharacterRects[i];
        if (record.index == 0xFFFFFFFFu)
            record.index = uint32_t(i);
        IndexGlyphRecord(record);
    }
    m_DeferGlyphSort = deferred;
    if (!deferred)
        SortGlyphCache();
}

// ---- Texture growth and rebuild

int Font::GetGlyphTextureID() const
{
    if (static_cast<Texture*>(m_Texture))
        return m_Texture.GetInstanceID();
    if (Orvex::Material* material = m_DefaultMaterial)
        if (Texture* texture = material->GetTexture(GetPropertyIdByName("_MainTex")))
            return texture->GetInstanceID();
    return 0;
}

Texture2D* Font::GetGlyphTexture() const
{
    Texture* texture = m_Texture;
    return texture && texture->IsDerivedFrom(ClassID(Texture2D)) ? static_cast<Texture2D*>(texture) : nullptr;
}

bool Font::RebuildGlyphTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    RebuildGlyphIndex();
    const uint32_t limit =
        uint32_t(std::min(std::max(GetGraphicsCaps().maxTextureSize, 1), kMaxTextureLimit));
    if (m_TextureWidth > limit || m_TextureHeight > limit)
    {
        char message[512];
        std::snprintf(
            message, sizeof(message),
            "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single "
            "texture (max size %i). Try using less text or a smaller font size.",
            GetName(), int(limit));
        ErrorStringObject(message, this);
        m_TextureWidth = limit;
        m_TextureHeight = limit;
        return false;
    }
    Texture2D* texture = GetGlyphTexture();
    if (!texture)
        return false;
    // The glyphs live only on the device; a partial unload must keep them.
    texture->SetIsUnreloadable(true);
    GfxDevice* device = GetGfxDeviceUnchecked();
    const int renderer = device ? int(device->GetRenderer()) : int(kGfxRendererNull);
    const bool alwaysInit = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                            renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLCore;
    if (alwaysInit || texture->GetDataWidth() != int(m_TextureWidth) ||
        texture->GetDataHeight() != int(m_TextureHeight) || !texture->IsUploaded())
    {
        if (!texture->InitTexture(int(m_TextureWidth), int(m_TextureHeight), kTexFormatAlpha8, 0, 1, 1))
            return false;
        texture->Apply(false, false);
    }
    // Textures up to 1024 x 1024 clear from one zero image kept for every font: a growing
    // texture rebuilds at each size. The rare larger ones allocate their own.
    constexpr size_t kKeptZeroBytes = 1024 * 1024;
    static std::vector<uint8_t> s_KeptZeros;
    const size_t bytes = size_t(m_TextureWidth) * m_TextureHeight;
    std::vector<uint8_t> ownZeros;
    if (bytes <= kKeptZeroBytes && s_KeptZeros.size() < bytes)
        s_KeptZeros.resize(bytes, 0);
    else if (bytes > kKeptZeroBytes)
        ownZeros.resize(bytes, 0);
    UploadToTexture(bytes <= kKeptZeroBytes ? s_KeptZeros.data() : ownZeros.data(), 0, 0, int(m_TextureWidth),
                    int(m_TextureHeight));
    ResetPacker();
    m_CellIndex = 0;
    m_CellSize = std::min(m_TextureWidth,
                          std::max(m_CellSize, NextPowerOfTwo(8u * uint32_t(std::max(m_FontSize, 0)))));
    return true;
}

void Font::EnlargeGlyphTexture(int32_t size)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    m_CellSize =
        std::min(m_TextureWidth, std::max(m_CellSize, NextPowerOfTwo(4u * uint32_t(std::max(size, 0)))));
}

void Font::RaiseTextureRebuilt()
{
    if (!GetScriptingManager())
        return;
    ScriptingInvocation invocation(GetTextRenderingScriptingClasses().fontInvokeTextureRebuilt);
    if (!invocation.method)
        return;
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(this));
    invocation.InvokeChecked();
}

} // namespace TextRendering
