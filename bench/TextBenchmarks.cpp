// Text layout and the text mesh generator cache.
// BM_TextLayout lays out 1,000 and 16,000 characters of words wrapped at 300 pixels in a warm
// dynamic DejaVu Sans font at 16 pixels (prepare, lay out, measure); the reference sums the
// same characters' cached advances and writes four vertices a character.
// BM_TextGeneratorCacheLookup asks the cache for each of 1,000 generated texts once per
// frame; the reference finds the same keys (text and settings) in an std::unordered_map.
#include <benchmark/benchmark.h>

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
constexpr float kWrapWidth = 300.0f;
constexpr int kCachedTexts = 1000;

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

World& Shared()
{
    static World world;
    return world;
}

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

void BM_TextLayout(benchmark::State& state)
{
    World& world = Shared();
    const std::u16string text = Words(size_t(state.range(0)));
    const TextLayoutSettings settings = LayoutSettings(text, world.dynamicFont);
    dynamic_array<UIVertex> vertices(text.size() * 4 + 4, UIVertex());
    {
        TextLayoutState warm(settings, vertices); // renders the glyphs once
        warm.Prepare();
    }
    float height = 0;
    for (auto _ : state)
    {
        TextLayoutState layout(settings, vertices);
        if (layout.Prepare())
            layout.LayOut();
        height = layout.Measure().height;
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetLabel("height " + std::to_string(int(height)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// target: <= 2x
BENCHMARK(BM_TextLayout)->Arg(1000)->Arg(16000);

void BM_TextLayout_Reference(benchmark::State& state)
{
    World& world = Shared();
    const std::u16string text = Words(size_t(state.range(0)));
    std::vector<float> advances(text.size());
    world.dynamicFont->EnsureCharacters(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), 16, 0,
                                        {}, 1.0f);
    for (size_t i = 0; i < text.size(); ++i)
        advances[i] = world.dynamicFont->GetGlyphAdvance(text[i], 16, 0);
    std::vector<UIVertex> vertices(text.size() * 4 + 4);
    float height = 0;
    for (auto _ : state)
    {
        float x = 0, y = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const float a = advances[i];
            if (x + a > kWrapWidth)
            {
                x = 0;
                y += 19;
            }
            UIVertex* quad = &vertices[i * 4];
            quad[0].position = Vector3f(x, y, 0);
            quad[1].position = Vector3f(x + a, y, 0);
            quad[2].position = Vector3f(x + a, y + 19, 0);
            quad[3].position = Vector3f(x, y + 19, 0);
            x += a;
        }
        height = y + 19;
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetLabel("height " + std::to_string(int(height)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// reference: a plain loop summing the same cached advances and writing four vertices a character
BENCHMARK(BM_TextLayout_Reference)->Arg(1000)->Arg(16000);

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
