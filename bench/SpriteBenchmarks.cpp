// Sprite tight meshes. BM_SpriteTightMesh is GenerateSpriteMesh over a 256² readable texture
// holding a holed disc with notches, as a sprite asks for it; the reference runs the tracer
// and the triangulator directly on the same pixels. Each reports the same hash of its mesh.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Math/Sprites/OutlineTriangulation.h"
#include "Runtime/Math/Sprites/SpriteOutline.h"

namespace
{
constexpr int kSide = 256;

struct World
{
    Texture2D* texture = nullptr;

    World()
    {
        RegisterClass_Texture2D();
        RegisterClass_Sprite();
        Object::BuildDerivationTable();
        InitializeClass_Texture();
        texture = static_cast<Texture2D*>(
            Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1, -1);
        uint8_t* pixels = texture->GetSharedTextureData()->GetData().data();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const float dx = float(x) - 128, dy = float(y) - 128;
                const float r = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx);
                const float outer = 110 + 12 * std::sin(angle * 7);
                uint8_t* p = pixels + (size_t(y) * kSide + x) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = r <= outer && r > 70 ? 255 : 0;
            }
    }
};

World& Shared()
{
    static World world;
    return world;
}

uint64_t Hash(const dynamic_array<uint16_t>& indices, size_t vertexCount)
{
    uint64_t h = 14695981039346656037ull ^ vertexCount;
    for (size_t i = 0; i < indices.size(); ++i)
        h = (h ^ indices[indices.size() - 1 - i]) * 1099511628211ull;
    return h % 1000003;
}

void BM_SpriteTightMesh(benchmark::State& state)
{
    World& w = Shared();
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    Rectf bounds;
    Vector4f uvTransform;
    for (auto _ : state)
    {
        GenerateSpriteMesh(w.texture->GetInstanceID(), Rectf(0, 0, kSide, kSide), Vector2f(0, 0), 0, true, 1,
                           1, false, 100.0f, -1.0f, nullptr, &vertices, indices, &bounds, &uvTransform);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["hash"] = double(Hash(indices, vertices.size()));
}
BENCHMARK(BM_SpriteTightMesh)->Unit(benchmark::kMillisecond);

void BM_SpriteTightMesh_Reference(benchmark::State& state)
{
    World& w = Shared();
    const dynamic_array<uint8_t>& bytes = w.texture->GetSharedTextureData()->GetData();
    dynamic_array<Vector2f> points;
    dynamic_array<uint16_t> indices;
    for (auto _ : state)
    {
        SpriteOutlineSet set;
        GenerateSpriteOutlines(set, bytes.data(), bytes.size(), kSide, kSide, 0, true, 1, 1, -1.0f, 1.0f);
        TriangulateSpriteOutlines(set, points, indices, true);
        benchmark::DoNotOptimize(indices.data());
    }
    // The sprite stores its indices reversed; the hash reads them back to front.
    dynamic_array<uint16_t> reversed;
    reversed.assign(indices.begin(), indices.end());
    for (size_t i = 0; i < indices.size(); ++i)
        reversed[i] = indices[indices.size() - 1 - i];
    state.counters["hash"] = double(Hash(reversed, points.size()));
}
// reference: the tracer and the triangulator run directly
BENCHMARK(BM_SpriteTightMesh_Reference)->Unit(benchmark::kMillisecond);
} // namespace
