// Text layout and the text mesh generator cache.
// BM_TextLayout lays out 1,000 and 16,000 characters of words wrapped at 300 pixels in a warm
// dynamic DejaVu Sans font at 16 pixels (prepare, lay out, measure); the reference lays out the
// same text for these settings as a plain loop over the font's public lookups and standard
// containers. Both print a hash of the quads, triangles and cursors they produced.
// BM_TextGeneratorCacheLookup asks the cache for each of 1,000 generated texts once per
// frame; the reference finds the same keys (text and settings) in an std::unordered_map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "bench/BenchFontWorld.h"

using namespace TextRendering;

namespace
{
// Times two pairs of text work, where each pair runs the runtime's own classes and a plain
// counterpart on identical input and a shared set of fonts. Fonts, glyphs and cache entries are
// made ready before a timing loop starts, so the loops measure warm work. The layout pair ends by
// hashing the vertices, triangles and cursors of a finished layout into the label, and the cache
// pair prints how many keys it holds and found. A timing comparison means something when the two
// labels of a pair agree, so a change to the input or settings on one side has to be made on the
// other.
constexpr float kWrapWidth = 300.0f;
constexpr int kCachedTexts = 1000;

// The device and fonts that the benchmarks share. The constructor fills in a font's fields first
// and calls AwakeAfterLoad on it last, so a new field setting belongs above that call.
struct World
{
    GfxDeviceNull device;
    Font* dynamicFont = nullptr;
    Font* fixedFont = nullptr;

    World()
    {
        StartFontBenchWorld(device, &RegisterClass_Mesh);

        dynamicFont = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        auto* texture =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        dynamicFont->m_ConvertCase = Font::kDynamicFont;
        dynamicFont->m_FontNames = {"DejaVu Sans"};
        dynamicFont->m_FontSize = 16;
        dynamicFont->m_Texture = texture;
        dynamicFont->AwakeAfterLoad(3);

        // Fixed advances, no texture: generating 1,000 cache entries stays cheap.
        fixedFont = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        fixedFont->m_FontSize = 10;
        fixedFont->m_LineSpacing = 10.0f;
        // Covers codes 32 to 127, which includes all the letters, digits and spaces that
        // CachedTexts puts into its labels.
        for (uint32_t c = 32; c < 128; ++c)
        {
            GlyphRecord glyph;
            glyph.index = c;
            glyph.advance = c == 32 ? 5.0f : 10.0f;
            glyph.vert = Rectf(1, 0, 8, -10);
            fixedFont->m_CharacterRects.push_back(glyph);
        }
        fixedFont->AwakeAfterLoad(3);
    }
};

// The first call builds the world and later calls return the same one. The benchmarks call this
// ahead of their timing loops, so whichever runs first pays for the setup outside its measurement.
World& Shared()
{
    static World world;
    return world;
}

// Repeats the word list, one space after each word, until the text is long enough, then cuts it to
// exactly the length asked for. The cut may fall inside a word: one pass is 57 characters, so
// 1,000 characters are 17 passes (969) plus 31 more, ending in "war".
std::u16string Words(size_t length)
{
    static const char16_t* const kWords[] = {u"layout", u"of", u"wrapped", u"text", u"in", u"a", u"warm", u"font",
                                             u"with", u"glyphs", u"cached"};
    std::u16string text;
    for (size_t i = 0; text.size() < length; ++i)
    {
        text += kWords[i % (sizeof kWords / sizeof kWords[0])];
        text += u' ';
    }
    text.resize(length);
    return text;
}

// The settings point into the text's own buffer, so the string must outlive them and stay
// unmodified while a layout uses them.
TextLayoutSettings LayoutSettings(const std::u16string& text, Font* font)
{
    TextLayoutSettings s;
    s.text = reinterpret_cast<const uint16_t*>(text.data());
    s.length = int32_t(text.size());
    s.font = font;
    s.fontSize = 16;
    s.widthLimit = kWrapWidth;
    s.pixelRounding = true;
    return s;
}

/// FNV-1a over what a layout hands on: each quad's positions, uvs and colours, the
/// triangles and the cursor positions. Equal on both sides when they did the same work.
struct OutputHash
{
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    }
    void Add(const UIVertex* vertices, size_t count, const uint16_t* indices, size_t indexCount,
             const Vector2f* cursors, size_t cursorCount)
    {
        // Hashes field by field instead of whole vertices, because the reference writes just these
        // three fields and anything else in a vertex could differ. The hash depends on order:
        // vertices, then triangles, then cursors.
        for (size_t v = 0; v < count; ++v)
        {
            Add(&vertices[v].position, sizeof(Vector3f));
            Add(&vertices[v].uv0, sizeof(Vector2f));
            Add(&vertices[v].color, sizeof(ColorRGBA32));
        }
        Add(indices, indexCount * sizeof(uint16_t));
        Add(cursors, cursorCount * sizeof(Vector2f));
    }
    std::string Label(float height) const
    {
        // The longest result is 43 characters (an 11 character number and 16 hex digits among
        // them), so 64 bytes are enough. The height loses its fraction: 38.9 prints as 38.
        char text[64];
        std::snprintf(text, sizeof text, "height %d, output %016llx", int(height), (unsigned long long)h);
        return text;
    }
};

void BM_TextLayout(benchmark::State& state)
{
    World& world = Shared();
    const std::u16string text = Words(size_t(state.range(0)));
    const TextLayoutSettings settings = LayoutSettings(text, world.dynamicFont);
    // Four vertices for each character, plus four for the empty quad at the end of the text.
    dynamic_array<UIVertex> vertices(text.size() * 4 + 4, UIVertex());
    {
        TextLayoutState warm(settings, vertices); // renders the glyphs once
        warm.Prepare();
    }
    for (auto _ : state)
    {
        // A new layout state is built in each iteration, so its construction and destruction are
        // part of the time, while the vertex array is reused.
        TextLayoutState layout(settings, vertices);
        if (layout.Prepare())
            layout.LayOut();
        benchmark::DoNotOptimize(layout.Measure());
        benchmark::DoNotOptimize(vertices.data());
    }
    // The states of the loop are gone by now, so the text is laid out once more, untimed, to have
    // output to hash.
    TextLayoutState layout(settings, vertices);
    if (layout.Prepare())
        layout.LayOut();
    OutputHash hash;
    hash.Add(vertices.data(), size_t(layout.GetWrittenVertexCount()), layout.GetIndices(0).data(),
             layout.GetIndices(0).size(), layout.GetCursorPositions().data(), layout.GetCursorPositions().size());
    state.SetLabel(hash.Label(layout.Measure().height));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// target: <= 2x
BENCHMARK(BM_TextLayout)->Arg(1000)->Arg(16000);

/// What the layout must produce for these settings (left aligned, words wrapped, whole
/// pixels, one font size, no markup), written plainly over standard containers.
struct ReferenceLayout
{
    std::vector<uint16_t> indices;
    std::vector<Vector2f> cursors;
    std::vector<float> advances;
    std::vector<TextLineInfo> lines;
    float height = 0;

    // Goes through the text once, placing each character at the pen position x, y. When a
    // character crosses the limit, the part of its word already placed is moved to the next line,
    // so earlier output is patched instead of measured ahead. The vertex vector must already hold
    // 4 * (length + 1) entries, as nothing here grows it.
    void Run(Font& font, const std::u16string& text, std::vector<UIVertex>& vertices)
    {
        const uint16_t space = u' ';
        const uint16_t* chars = reinterpret_cast<const uint16_t*>(text.data());
        font.EnsureCharacters(&space, 1, 16, 0, {}, 1.0f);
        font.EnsureCharacters(chars, int32_t(text.size()), 16, 0, {}, 1.0f);
        // Rounds halves upwards, also below zero: -2.5 becomes -2, where std::round would give -3.
        auto round = [](float v) { return std::floor(v + 0.5f); };
        const float lineHeight = font.m_LineSpacing;
        const float offset = round(lineHeight / font.m_LineSpacing * font.m_Ascent);
        const float step = round(lineHeight);
        const ColorRGBA32 white(255, 255, 255, 255);
        const size_t n = text.size();
        // Clearing and assigning keep the capacity from the previous run, so repeated runs on one
        // object with the same text need no new memory for these vectors. Six indices per
        // character is an upper bound, since spaces add none.
        indices.clear();
        indices.reserve(6 * n);
        cursors.assign(n + 1, Vector2f(0, 0));
        advances.assign(n + 1, 0.0f);
        lines.clear();
        float x = 0, y = 0, wordStartX = 0;
        size_t lineStart = 0, wordStart = 0;
        bool afterSpace = false;
        auto quad = [&](size_t i, float x0, float x1, float y0, float y1, const Rectf& uv, bool flipped)
        {
            UIVertex* q = &vertices[i * 4];
            q[0].position = Vector3f(x0, y0 + offset, 0);
            q[1].position = Vector3f(x1, y0 + offset, 0);
            q[2].position = Vector3f(x1, y1 + offset, 0);
            q[3].position = Vector3f(x0, y1 + offset, 0);
            q[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
            q[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
            q[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
            q[3].uv0 = Vector2f(uv.x, uv.y);
            // Exchanging these two corners mirrors the uvs across the diagonal through the other
            // two, which turns the glyph's picture on its side in the quad.
            if (flipped)
                std::swap(q[0].uv0, q[2].uv0);
            for (int k = 0; k < 4; ++k)
                q[k].color = white;
        };
        for (size_t i = 0; i < n; ++i)
        {
            cursors[i] = Vector2f(x, y);
            // A space gets a quad without height and no triangles, which keeps the vertices of
            // character i at i * 4. It skips the limit test, so spaces may run past the edge and
            // the next visible character does the wrapping.
            if (text[i] == u' ')
            {
                const float a = round(font.GetGlyphAdvance(space, 16, 0));
                quad(i, x, x + a, y, y, Rectf(), false);
                advances[i] = a;
                x += a;
                afterSpace = true;
                continue;
            }
            Rectf vert, uv;
            bool flipped = false;
            font.LookupGlyph(text[i], 16, 0, vert, uv, flipped);
            const float a = round(font.GetGlyphAdvance(text[i], 16, 0));
            // A glyph without width still gets a quad, as wide as its advance and with no height.
            if (vert.width == 0.0f)
            {
                vert.width = a;
                vert.height = 0.0f;
            }
            // Has to come before the limit test: if the first letter of a word is the one that
            // overflows, the word then starts at i and the move below has nothing to shift.
            if (afterSpace)
            {
                wordStart = i;
                wordStartX = x;
                afterSpace = false;
            }
            // Ending exactly at the limit still fits. With x = 295 and an advance of 9 the end is
            // 304, so a word begun at 270 moves down: its earlier letters shift left by 270 and
            // the pen goes on from 25.
            if (x + a > kWrapWidth)
            {
                if (wordStart == lineStart)
                {
                    wordStart = i; // a word longer than the line breaks inside itself
                    wordStartX = x;
                }
                // Recorded before y advances, because the entry describes the line being closed.
                lines.push_back({int32_t(lineStart), int32_t(lineHeight), y});
                y += step;
                for (size_t k = wordStart; k < i; ++k)
                {
                    for (int c = 0; c < 4; ++c)
                    {
                        vertices[k * 4 + c].position.x -= wordStartX;
                        vertices[k * 4 + c].position.y += step;
                    }
                    cursors[k] = Vector2f(cursors[k].x - wordStartX, cursors[k].y + step);
                }
                // Character i has its cursor already but not its quad, so the cursor is moved here
                // and the quad is written below from the corrected x and y.
                cursors[i] = Vector2f(cursors[i].x - wordStartX, cursors[i].y + step);
                x -= wordStartX;
                // The moved word now begins at the left edge and at the start of the line. If it
                // overflows again before a space, wordStart equals lineStart and it is broken at
                // that character.
                wordStartX = 0;
                lineStart = wordStart;
            }
            // Glyph rectangles measure y upwards and the layout measures it downwards, hence the
            // negation. A rectangle of (1, 0, 8, -10) at the pen position 0, 0 spans x from 1 to 9
            // and y from 0 to 10, before the baseline offset.
            quad(i, x + round(vert.x), x + round(vert.x + vert.width), y + round(-vert.y),
                 y + round(-(vert.y + vert.height)), uv, flipped);
            // Indices have 16 bits, which is enough for 16,384 characters. The longer benchmark
            // text of 16,000 reaches index 63,999.
            const uint16_t v = uint16_t(4 * i);
            for (uint16_t index : {uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3), v})
                indices.push_back(index);
            advances[i] = a;
            x += a;
        }
        // The position after the last character gets a cursor and an empty quad too, which is why
        // the arrays have one entry more than the text. An empty text still yields one line and
        // the height of one step.
        cursors[n] = Vector2f(x, y);
        quad(n, x, x, y, y, Rectf(), false);
        lines.push_back({int32_t(lineStart), int32_t(lineHeight), y});
        height = y + step;
    }
};

void BM_TextLayout_Reference(benchmark::State& state)
{
    World& world = Shared();
    const std::u16string text = Words(size_t(state.range(0)));
    std::vector<UIVertex> vertices(text.size() * 4 + 4);
    ReferenceLayout layout;
    layout.Run(*world.dynamicFont, text, vertices); // renders the glyphs once
    for (auto _ : state)
    {
        layout.Run(*world.dynamicFont, text, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    OutputHash hash;
    // Takes in the closing empty quad, so the hash equals the other side's only if that layout
    // counts those four vertices as written.
    hash.Add(vertices.data(), text.size() * 4 + 4, layout.indices.data(), layout.indices.size(),
             layout.cursors.data(), layout.cursors.size());
    state.SetLabel(hash.Label(layout.height));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The reference makes the same glyph requests and font lookups and writes the same quads (uvs,
// colours), triangles and cursors, wrapping words, over standard containers.
// reference: the same layout written plainly: glyph requests, lookups, rounding, quads, word wrap
BENCHMARK(BM_TextLayout_Reference)->Arg(1000)->Arg(16000);

// Builds texts such as "Label B number 027" for i = 27. The three digits make them distinct, and
// the single character for the hundreds limits the count to 1,000.
std::vector<std::u16string> CachedTexts()
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < kCachedTexts; ++i)
        texts.push_back(u"Label " + std::u16string(1, char16_t('A' + i % 26)) + u" number " +
                        std::u16string(1, char16_t('0' + i / 100)) + std::u16string(1, char16_t('0' + i / 10 % 10)) +
                        std::u16string(1, char16_t('0' + i % 10)));
    return texts;
}

void BM_TextGeneratorCacheLookup(benchmark::State& state)
{
    World& world = Shared();
    const std::vector<std::u16string> texts = CachedTexts();
    TextMeshGeneratorCache cache;
    TextGenerationSettings settings;
    settings.wrapWidth = 200;
    // Asks for each text once before timing, so the loop below repeats keys the cache has already
    // been given.
    for (const std::u16string& text : texts)
        cache.GetGenerator(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), world.fixedFont,
                           settings);
    size_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const std::u16string& text : texts)
            found += cache.GetGenerator(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()),
                                        world.fixedFont, settings) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel("generators " + std::to_string(cache.GetCount()) + ", found " + std::to_string(found));
    state.SetItemsProcessed(state.iterations() * kCachedTexts);
}
// target: <= 1.5x
BENCHMARK(BM_TextGeneratorCacheLookup);

// Owns a copy of the text beside the settings. Two keys are equal when all the fields match, with
// the floats compared exactly.
struct ReferenceKey
{
    std::u16string text;
    int fontID;
    int32_t anchor, alignment, fontSize, fontStyle;
    float wrapWidth, tabSize, lineSpacing, pixelsPerUnit;
    uint32_t color;
    bool richText, pixelCorrect;
    bool operator==(const ReferenceKey& o) const
    {
        return text == o.text && fontID == o.fontID && anchor == o.anchor && alignment == o.alignment &&
               fontSize == o.fontSize && fontStyle == o.fontStyle && wrapWidth == o.wrapWidth &&
               tabSize == o.tabSize && lineSpacing == o.lineSpacing && pixelsPerUnit == o.pixelsPerUnit &&
               color == o.color && richText == o.richText && pixelCorrect == o.pixelCorrect;
    }
};
// Leaves out the font style and the float settings. Equal keys still hash alike, and keys that
// differ just there share a hash and are told apart by operator==. A float added here must hash
// 0.0 and -0.0 alike, since they compare equal.
struct ReferenceKeyHash
{
    size_t operator()(const ReferenceKey& k) const
    {
        size_t h = std::hash<std::u16string>()(k.text);
        for (size_t v : {size_t(k.fontID), size_t(k.anchor), size_t(k.alignment), size_t(k.fontSize),
                         size_t(k.color), size_t(k.richText), size_t(k.pixelCorrect)})
            h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

void BM_TextGeneratorCacheLookup_Reference(benchmark::State& state)
{
    World& world = Shared();
    const std::vector<std::u16string> texts = CachedTexts();
    TextGenerationSettings settings;
    settings.wrapWidth = 200;
    auto key = [&](const std::u16string& text)
    {
        // The values follow the order in which ReferenceKey declares its fields. Several
        // neighbours share a type, so swapping two of them would still compile.
        return ReferenceKey{text,
                            world.fixedFont->GetInstanceID(),
                            settings.anchor,
                            settings.alignment,
                            settings.fontSize,
                            settings.fontStyle,
                            settings.wrapWidth,
                            settings.tabSize,
                            settings.lineSpacing,
                            settings.pixelsPerUnit,
                            settings.color.GetUInt32(),
                            settings.richText,
                            settings.pixelCorrect};
    };
    std::unordered_map<ReferenceKey, int, ReferenceKeyHash> map;
    std::vector<ReferenceKey> keys; // made once: the lookups themselves allocate nothing
    for (const std::u16string& text : texts)
    {
        keys.push_back(key(text));
        map.emplace(keys.back(), int(map.size()));
    }
    size_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const ReferenceKey& k : keys)
            found += map.count(k);
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel("entries " + std::to_string(map.size()) + ", found " + std::to_string(found));
    state.SetItemsProcessed(state.iterations() * kCachedTexts);
}
// reference: an std::unordered_map keyed by the same text and settings
BENCHMARK(BM_TextGeneratorCacheLookup_Reference);
} // namespace
