#pragma once
// Font: the asset that turns characters into textured quads. A static font carries a
// prepared texture and its glyph records; a dynamic font (m_ConvertCase -2) rasterises
// glyphs on demand through FreeType into a single-channel texture that it packs and grows.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SettingsTransfers.h"
#include "Runtime/Text/TextFormat.h"

class Texture;
class Texture2D;
namespace Orvex
{
class Material;
}
struct FT_FaceRec_;

namespace TextRendering
{
/// A family name with style bits (1 bold, 2 italic); ordered by the name's bytes, then style.
struct FontFaceKey
{
    std::string name;
    int32_t style = 0;

    FontFaceKey() {}
    FontFaceKey(std::string n, int32_t s) : name(std::move(n)), style(s) {}
    bool operator<(const FontFaceKey& other) const
    {
        const int c = name.compare(other.name);
        return c != 0 ? c < 0 : style < other.style;
    }
    bool operator==(const FontFaceKey& other) const { return name == other.name && style == other.style; }
};

/// A key whose name is borrowed: every glyph looks its face up, and copying the name
/// would cost more than the search.
struct FontFaceKeyRef
{
    std::string_view name;
    int32_t style = 0;

    FontFaceKeyRef(std::string_view n, int32_t s) : name(n), style(s) {}
    FontFaceKeyRef(const FontFaceKey& key) : name(key.name), style(key.style) {}
};

/// FontFaceKey's order, also between a key and a borrowed one.
struct FontFaceKeyLess
{
    using is_transparent = void;
    bool operator()(FontFaceKeyRef a, FontFaceKeyRef b) const
    {
        const int c = a.name.compare(b.name);
        return c != 0 ? c < 0 : a.style < b.style;
    }
};

/// Faces a font opened; null records a failed open.
using FontFaceCache = std::map<FontFaceKey, FT_FaceRec_*, FontFaceKeyLess>;

/// One glyph; the first five fields are the serialized character info.
struct GlyphRecord
{
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "CharacterInfo"; }
};

struct PackedRect
{
    int32_t x, y, width, height;
};

/// A free corner of the packer.
struct Corner
{
    int32_t x, y;
};

/// Free corners, ordered by x + y, then x: a sorted array, few enough to insert into.
struct CandidateOrder
{
    bool operator()(const Corner& a, const Corner& b) const
    {
        const int64_t sa = int64_t(a.x) + a.y, sb = int64_t(b.x) + b.y;
        return sa != sb ? sa < sb : a.x < b.x;
    }
};
using CandidateSet = std::vector<Corner>;

class Font : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(Font, NamedObject)

public:
    static constexpr int32_t kDynamicFont = -2;
    static constexpr int32_t kMaxFontSize = 500;
    static constexpr int32_t kMaxTextureLimit = 4096;

    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    void AwakeAfterLoad(int awakeMode) override;
    void Reset() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    static void InitializeClass();
    static void CleanupClass();

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    int32_t MapCharacterCode(uint32_t code) const;
    void LookupGlyph(uint32_t code, int32_t size, int32_t style, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetGlyphAdvance(uint32_t code, int32_t size, int32_t style) const;
    /// LookupGlyph and GetGlyphAdvance in one lookup: the layout asks both for every character.
    /// Null without a glyph; the advance is the record's times the tracking.
    const GlyphRecord* LookupGlyphRecord(uint32_t code, int32_t size, int32_t style) const
    {
        // Codes 0-255 at the default size and style are one table read, also for the layout's
        // every character: no normalisation to log and no case to convert.
        const uint32_t index = code - uint32_t(m_AsciiStartOffset);
        if (index <= 255 && (size == 0 || size == m_FontSize) && style == 0 && m_ConvertCase != 1 &&
            m_ConvertCase != 2)
            return &m_AsciiGlyphTable[index];
        return LookupOtherGlyphRecord(code, size, style);
    }
    bool IsGlyphCached(uint32_t code, int32_t size, int32_t style);
    bool ContainsCharacter(uint32_t code, int32_t size, int32_t style);
    /// False when the texture cannot hold the characters even at its largest.
    bool EnsureCharacters(const uint16_t* chars, int32_t count, int32_t size, int32_t style,
                          const std::vector<TextFormatChange>& formatChanges, float pixelScale);

    int GetGlyphTextureID() const;
    Texture2D* GetGlyphTexture() const;
    bool RebuildGlyphTexture();
    void EnlargeGlyphTexture(int32_t size);
    bool PlaceGlyph(uint32_t code, int32_t size, int32_t style, float pixelScale);
    void RebuildGlyphIndex();
    void RaiseTextureRebuilt();
    /// Opens the embedded face and fills the metrics from a face when none are stored.
    void LoadFaceFromData();

    // Members are public to the text code: the layout, the faces and the tests read them.
    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Orvex::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    SortedPairMap<std::pair<uint16_t, uint16_t>, float> m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 1;
    int32_t m_CharacterPadding = 0;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    std::vector<GlyphRecord> m_CharacterRects;
    std::vector<GlyphRecord> m_GlyphCache;
    std::vector<GlyphRecord> m_AsciiGlyphTable;
    std::vector<char> m_FontData;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    std::vector<PackedRect> m_PlacedRects;
    CandidateSet m_Candidates;
    size_t m_CandidateCursor = 0; ///< index into m_Candidates; its size is the end
    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    uint32_t m_CellSize = 1;
    uint32_t m_CellIndex = 0;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    int32_t m_FontRenderingMode = 0;
    FontFaceCache* m_FaceCache = nullptr;

private:
    // The cell's pixels covered by placed boxes with an area, a bit each in columns of
    // m_OccupiedWords words: a free-area test reads the box's columns, not every box. Glyphs
    // are stored standing up, so a box has no more columns than rows.
    std::vector<uint64_t> m_Occupied;
    uint32_t m_OccupiedWords = 0;
    uint32_t m_OccupiedCellSize = 0; ///< the cell size m_Occupied is laid out for; 0 before the first
    // A request places glyphs by the thousand: inserting each into the sorted cache would move
    // the records after it every time. While deferred, new records wait unsorted at its end
    // (at most kUnsortedGlyphLimit) and the cache is merged before anyone reads it in order.
    // The waiting records are found through m_UnsortedSlots, open addressing by key over their
    // place in the tail + 1 (a power of two long, at most half full), so that the tail can be
    // long and merges rare.
    static constexpr uint32_t kUnsortedGlyphLimit = 4096;
    uint32_t m_UnsortedGlyphs = 0;
    bool m_DeferGlyphSort = false;
    std::vector<uint16_t> m_UnsortedSlots;
    // Lookups between requests (the layout's, one a character) binary-search the sorted part,
    // a cache miss a step: once they outnumber a sixteenth of it, it is indexed as the tail
    // is, over its positions + 1, until it next changes.
    mutable std::vector<uint32_t> m_SortedSlots; ///< empty while not built
    mutable size_t m_SortedSlotsFor = 0; ///< the sorted part's length they were built for
    mutable uint32_t m_SortedSearches = 0; ///< binary searches since the sorted part changed
    void ForgetSortedSlots();
    void BuildSortedSlots(size_t sorted) const;
    void AddUnsortedSlot(uint32_t tailPosition);
    /// Room for count more records in the records, the cache and the tail's slots.
    void ReserveGlyphRecords(size_t count);
    struct KeptGlyphs;
    /// The glyphs rasterised in the frame of the last request: a rebuild places them again
    /// from here. Owned; emptied by the first request of a later frame.
    KeptGlyphs* m_KeptGlyphs = nullptr;
    struct PackingPlan;
    /// While a re-request places its list again: where the pass before placed its boxes.
    PackingPlan* m_Plan = nullptr;
    /// The glyph texture while a request places glyphs: each upload would resolve it again.
    Texture2D* m_RequestTexture = nullptr;
    /// The request texture's active colour space: asking the project for it costs a fence.
    int m_RequestColorSpace = 0;

    /// Texture pixels to cells and uvs without a division each glyph: the sides are powers
    /// of two but where a limit set them.
    struct TextureScale
    {
        uint32_t width = 0, height = 0; ///< the texture size this is for
        bool powersOfTwo = false;
        uint32_t widthShift = 0;
        float reciprocalWidth = 0.0f, reciprocalHeight = 0.0f;

        TextureScale() {}
        TextureScale(uint32_t w, uint32_t h);
        Rectf ToUV(float x, float y, float w, float h) const;
    };
    TextureScale m_TextureScale;

    void NormalizeSizeAndStyle(int32_t& size, int32_t& style) const;
    const GlyphRecord* LookupOtherGlyphRecord(uint32_t code, int32_t size, int32_t style) const;
    /// Size and style already normalised.
    GlyphRecord* FindGlyph(uint32_t code, int32_t size, int32_t style) const;
    /// The record of m_GlyphCache with this key, sorted or not yet.
    GlyphRecord* FindCachedGlyph(uint32_t index, int32_t size, int32_t style) const;
    /// Size and style already normalised; marks a hit as used in frame.
    bool IsNormalizedGlyphCached(uint32_t code, int32_t size, int32_t style, int32_t frame);
    /// absent: the caller just found no record of this key.
    void IndexGlyphRecord(const GlyphRecord& record, bool absent = false);
    /// keptEntry: in, the kept glyph to try first (0 none); out, the one placed (0 none).
    bool PlaceGlyph(uint32_t code, int32_t size, int32_t style, float pixelScale, bool absent,
                    uint32_t& keptEntry);
    /// Merges the records appended while sorting was deferred into their places.
    void SortGlyphCache();
    void ResetPacker();
    /// Adds a free corner unless it is there; the cursor stays on the corner it names.
    void InsertCandidate(int32_t x, int32_t y);
    /// Removes the used corner and adds (x, y) as InsertCandidate would, the cursor after the used one.
    void ReplaceCandidate(size_t used, int32_t x, int32_t y);
    bool IsAreaFree(int32_t x, int32_t y, int32_t w, int32_t h) const;
    bool SearchPlacement(int32_t w, int32_t h, int32_t& outX, int32_t& outY);
    /// SearchPlacement, or the plan's box while the pass places as the one before it did.
    bool PlaceBox(int32_t w, int32_t h, int32_t& outX, int32_t& outY);
    /// Stops placing from the plan, whose boxes from here on go, with the packer caught up.
    void LeavePlan();
    /// Sized to the cell, holding every placed box with an area.
    void EnsureOccupancy();
    void MarkOccupied(const PackedRect& r);
    /// The farthest box end at or before at on one axis (x, or y when vertical) among the
    /// boxes across [from, from + length) on the other; 0 when none. The box at at must be free.
    int32_t NearestEdgeBefore(bool vertical, int32_t at, int32_t from, int32_t length) const;
    void UploadToTexture(const uint8_t* pixels, int x, int y, int width, int height);
    void CollectGlyphsUsedThisFrame(std::vector<uint16_t>& chars, std::vector<int32_t>& sizes,
                                    std::vector<int32_t>& styles);
};

/// Flushes the text module's generator cache.
void NotifyFontTextureRebuilt();
} // namespace TextRendering

using TextRendering::Font;

void RegisterClass_Font();
void InitializeClass_Font();
void CleanupClass_Font();
