// Dynamic font glyph placement. BM_FontPlaceGlyphs asks a fresh dynamic font over DejaVu Sans
// for 1,000 distinct characters at sizes 12, 16 and 24: each is rasterised, packed into the
// font's texture (which grows and rebuilds on the way) and uploaded to the null device. The
// reference loads and renders the same glyphs with raw FreeType and copies them into a plain
// byte atlas by a shelf packer. Both report the sum of the glyphs' advances.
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
        DestroyObjectImmediate(font);
        DestroyObjectImmediate(texture);
    }
    state.SetLabel("advances " + std::to_string(int64_t(advances)));
}
// target: <= 1.5x
BENCHMARK(BM_FontPlaceGlyphs)->Unit(benchmark::kMillisecond);

void BM_FontPlaceGlyphs_Reference(benchmark::State& state)
{
    World& world = Shared();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kFontPath, 0, &face);
    std::vector<uint8_t> atlas(2048 * 2048);
    double advances = 0;
    for (auto _ : state)
    {
        advances = 0;
        int x = 0, y = 0, shelf = 0;
        std::memset(atlas.data(), 0, atlas.size());
        for (int size : kSizes)
        {
            FT_Set_Char_Size(face, 0, size * 64, 72, 72);
            for (char16_t c : world.text)
            {
                if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
                    continue;
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                const int w = int(bitmap.width) + 1, h = int(bitmap.rows) + 1;
                if (x + w > 2048)
                {
                    x = 0;
                    y += shelf;
                    shelf = 0;
                }
                if (y + h > 2048)
                    break;
                for (unsigned r = 0; r < bitmap.rows; ++r)
                    std::memcpy(&atlas[size_t(y + r) * 2048 + x], bitmap.buffer + r * bitmap.pitch,
                                bitmap.width);
                x += w;
                shelf = std::max(shelf, h);
                advances += std::floor(float(face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
            }
        }
        benchmark::DoNotOptimize(atlas.data());
    }
    state.SetLabel("advances " + std::to_string(int64_t(advances)));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
// reference: the same glyphs loaded and rendered by raw FreeType into a plain byte atlas with a shelf packer
BENCHMARK(BM_FontPlaceGlyphs_Reference)->Unit(benchmark::kMillisecond);
} // namespace
