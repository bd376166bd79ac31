// Dynamic font glyph placement. BM_FontPlaceGlyphs asks a fresh dynamic font over DejaVu Sans
// for 1,000 distinct characters at sizes 12, 16 and 24: each is rasterised, packed into the
// font's texture (which grows and rebuilds on the way) and uploaded to the null device. The
// reference loads and renders the same glyphs with raw FreeType and copies them into a plain
// byte atlas by a shelf packer; like the fresh font it opens the face each round, and the atlas
// grows from 256 x 256 in the font texture's steps.
// Both report the sum of the glyphs' advances.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "bench/BenchFontWorld.h"

namespace
{
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSizes[] = {12, 16, 24};
constexpr int kGlyphs = 1000;

struct World
{
    GfxDeviceNull device;
    std::u16string text;

    World()
    {
        StartFontBenchWorld(device);
        // The first 1,000 characters above the controls that the face maps.
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFontPath, 0, &face);
        for (char16_t c = 33; text.size() < size_t(kGlyphs) && c < 0xD800; ++c)
            if (FT_Get_Char_Index(face, c) != 0)
                text.push_back(c);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

World& Shared()
{
    static World world;
    return world;
}

void BM_FontPlaceGlyphs(benchmark::State& state)
{
    World& world = Shared();
    double advances = 0;
    uint32_t width = 0, height = 0;
    for (auto _ : state)
    {
        Font* font =
            static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        font->m_ConvertCase = Font::kDynamicFont;
        font->m_FontNames = {"DejaVu Sans"};
        font->m_FontSize = 16;
        font->m_Texture = texture;
        font->AwakeAfterLoad(3);
        advances = 0;
        for (int size : kSizes)
        {
            font->EnsureCharacters(reinterpret_cast<const uint16_t*>(world.text.data()),
                                   int32_t(world.text.size()), size, 0, {}, 1.0f);
            for (char16_t c : world.text)
                advances += font->GetGlyphAdvance(c, size, 0);
        }
        benchmark::DoNotOptimize(advances);
        width = font->m_TextureWidth;
        height = font->m_TextureHeight;
        DestroyObjectImmediate(font);
        DestroyObjectImmediate(texture);
    }
    state.SetLabel("advances " + std::to_string(int64_t(advances)) + ", texture " + std::to_string(width) +
                   " x " + std::to_string(height));
}
// target: <= 1.5x
BENCHMARK(BM_FontPlaceGlyphs)->Unit(benchmark::kMillisecond);

/// A plain byte atlas that starts at 256 x 256 and doubles as the font texture does (width when
/// narrower, else height), copying its rows so that what it holds keeps its place.
struct GrowingAtlas
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;

    void Reset()
    {
        width = height = 256;
        pixels.assign(size_t(width) * height, 0);
    }
    void Grow()
    {
        const int oldWidth = width, oldHeight = height;
        (width < height ? width : height) *= 2;
        std::vector<uint8_t> grown(size_t(width) * height, 0);
        for (int r = 0; r < oldHeight; ++r)
            std::memcpy(&grown[size_t(r) * width], &pixels[size_t(r) * oldWidth], size_t(oldWidth));
        pixels.swap(grown);
    }
};

void BM_FontPlaceGlyphs_Reference(benchmark::State& state)
{
    World& world = Shared();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    GrowingAtlas atlas;
    double advances = 0;
    for (auto _ : state)
    {
        advances = 0;
        int x = 0, y = 0, shelf = 0;
        // A fresh face and atlas each round, as the fresh font opens its face and texture.
        FT_Face face = nullptr;
        FT_New_Face(library, kFontPath, 0, &face);
        atlas.Reset();
        for (int size : kSizes)
        {
            FT_Set_Char_Size(face, 0, size * 64, 72, 72);
            for (char16_t c : world.text)
            {
                if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
                    continue;
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                const int w = int(bitmap.width) + 1, h = int(bitmap.rows) + 1;
                bool fits = true;
                for (;;)
                {
                    if (x + w > atlas.width)
                    {
                        x = 0;
                        y += shelf;
                        shelf = 0;
                    }
                    if (y + h <= atlas.height)
                        break;
                    if (atlas.width >= 4096 && atlas.height >= 4096)
                    {
                        fits = false;
                        break;
                    }
                    atlas.Grow();
                }
                if (!fits)
                    break;
                for (unsigned r = 0; r < bitmap.rows; ++r)
                    std::memcpy(&atlas.pixels[size_t(y + r) * atlas.width + x],
                                bitmap.buffer + r * bitmap.pitch, bitmap.width);
                x += w;
                shelf = std::max(shelf, h);
                advances += std::floor(float(face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
            }
        }
        benchmark::DoNotOptimize(atlas.pixels.data());
        FT_Done_Face(face);
    }
    state.SetLabel("advances " + std::to_string(int64_t(advances)) + ", atlas " +
                   std::to_string(atlas.width) + " x " + std::to_string(atlas.height));
    FT_Done_FreeType(library);
}
// reference: the same glyphs loaded and rendered by raw FreeType into a plain byte atlas with a shelf packer,
// opening the face each round and the atlas growing from 256 x 256 as the fresh font's texture does
BENCHMARK(BM_FontPlaceGlyphs_Reference)->Unit(benchmark::kMillisecond);
} // namespace
