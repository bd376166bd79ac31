// The graphic raycaster and sliced images beside plain code. BM_GraphicRaycast: 500 graphics
// on one overlay canvas, five pointers cast through the event system's raycast of every
// raycaster and its sort, beside the same 500 rectangles mapped through plain world matrices,
// tested and sorted by depth over plain arrays; after warm-up the cast allocates nothing on the managed heap.
// BM_ImageSlicedRebuild: 1,000 sliced images building their meshes into the shared vertex
// helper, beside the same 36 vertices and 54 indices per image written by a plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BenchPlainTransform.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kGraphics = 500;
constexpr int kImages = 1000;
constexpr int kPointers = 5;
constexpr float kPointerX[kPointers] = {20, 160, 320, 480, 630};
constexpr float kPointerY[kPointers] = {20, 120, 240, 360, 470};

class BenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

void RegisterBenchClasses()
{
    RegisterUIBenchCanvasClasses();
    RegisterClass_Texture2D();
    RegisterClass_Sprite();
}

/// The rectangle of graphic i in screen pixels: a grid of 25 x 20 overlapping squares.
Rectf GraphicRect(int i)
{
    return Rectf(float(i % 25) * 25 - 10, float(i / 25) * 24 - 10, 60, 60);
}

struct World
{
    GfxDeviceNull device;
    UI::PointerEventRecord* record = nullptr;
    QuarnList* hits = nullptr;
    std::vector<UI::Image*> sliced;
    std::vector<RectTransform*> slicedRects;
    ::Sprite* nativeSprite = nullptr;
    ::Canvas* imageCanvas = nullptr;
    std::vector<RectTransform*> graphicRects;
    Vector3f canvasPosition;
    UI::VertexHelper* vh = nullptr;

    World()
    {
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterBenchClasses);
        SetScreenManagerFactory([]() -> ScreenManager* { return new BenchScreen(); });
        CreateScreenManager();
        StartUIBenchCanvases(device);

        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        AddScriptComponent(root, QuarnClassOf<UI::GraphicRaycaster>);
        // The sliced images go on a canvas of their own, which no raycaster casts over.
        GameObject& imageRoot = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        auto child = [](GameObject& parent, const Rectf& r) -> GameObject&
        {
            GameObject& go = CreateGameObject("", "RectTransform", "CanvasRenderer", nullptr);
            go.GetTransform().SetParent(&parent.GetTransform());
            auto& rect = static_cast<RectTransform&>(go.GetTransform());
            // Anchored at the canvas's lower-left corner, so positions are screen pixels.
            rect.SetAnchorMin(Vector2f(0, 0));
            rect.SetAnchorMax(Vector2f(0, 0));
            rect.SetPivot(Vector2f(0, 0));
            rect.SetSizeDelta(Vector2f(r.width, r.height));
            rect.SetAnchoredPosition(Vector2f(r.x, r.y));
            return go;
        };
        for (int i = 0; i < kGraphics; ++i)
        {
            GameObject& go = child(root, GraphicRect(i));
            AddScriptComponent(go, QuarnClassOf<UI::Image>);
            graphicRects.push_back(static_cast<RectTransform*>(&go.GetTransform()));
        }

        M::Texture2D* texture = M::Texture2D_ctor(32, 32, M::kTextureFormatRGBA32, false);
        M::Sprite* sprite = M::Sprite_Create(texture, M::Rect{0, 0, 32, 32}, M::Vector2{0.5f, 0.5f}, 100, 0,
                                             M::kSpriteMeshTypeFullRect, M::Vector4{8, 8, 8, 8});
        quarn_gc_handle_new(sprite, false);
        for (int i = 0; i < kImages; ++i)
        {
            GameObject& go = child(imageRoot, Rectf(0, 0, 200, 60));
            auto* image = static_cast<UI::Image*>(
                GetOrCreateScriptingWrapper(&AddScriptComponent(go, QuarnClassOf<UI::Image>)));
            quarn_gc_handle_new(image, false);
            UI::Image_set_sprite(image, sprite);
            UI::Image_set_imageType(image, UI::ImageType::Sliced);
            sliced.push_back(image);
            slicedRects.push_back(static_cast<RectTransform*>(&go.GetTransform()));
        }
        nativeSprite = static_cast<::Sprite*>(GetCachedPtrFromScriptingObject(sprite));
        imageCanvas = static_cast<::Canvas*>(imageRoot.FindComponentDerivedFrom(ClassID(Canvas)));
        GetCanvasManager().WillRenderCanvases();
        M::Canvas_SendWillRenderCanvases();
        canvasPosition = root.GetTransform().GetPosition();

        record = UI::NewPointerEventRecord(nullptr);
        quarn_gc_handle_new(record, false);
        hits = quarn_list_new(quarn_list_class(QuarnClassOf<UI::UIRaycastHit>), 0);
        quarn_gc_handle_new(hits, false);
        vh = UI::VertexHelper_ctor();
        quarn_gc_handle_new(vh, false);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

int CastAll(World& world)
{
    int found = 0;
    for (int p = 0; p < kPointers; ++p)
    {
        world.record->position = M::Vector2{kPointerX[p], kPointerY[p]};
        UI::EventSystem_RaycastAllRaycasters(nullptr, world.record, world.hits);
        found += world.hits->size;
    }
    return found;
}

void BM_GraphicRaycast(benchmark::State& state)
{
    World& world = GetWorld();
    const int expected = CastAll(world);
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(CastAll(world));
    if (expected == 0)
        state.SkipWithError("no graphic was hit");
    else if (quarn_gc_allocated_bytes() != before)
        state.SkipWithError("the raycast allocated on the managed heap");
    state.counters["hits"] = double(expected);
    state.SetItemsProcessed(state.iterations() * kPointers);
}

struct PlainHit
{
    int index;
    int depth;
};

/// Whether the point is in the quad of four corners (x, y pairs): the bounds, then the crossings.
bool PlainQuadContains(const float (&q)[8], float px, float py)
{
    const float minX = std::min({q[0], q[2], q[4], q[6]}), maxX = std::max({q[0], q[2], q[4], q[6]});
    const float minY = std::min({q[1], q[3], q[5], q[7]}), maxY = std::max({q[1], q[3], q[5], q[7]});
    if (px < minX || px > maxX || py < minY || py > maxY)
        return false;
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const float ax = q[(i + 1) % 4 * 2], ay = q[(i + 1) % 4 * 2 + 1], bx = q[i * 2], by = q[i * 2 + 1];
        if ((py < ay) != (py < by) && px < ax + (py - ay) * (bx - ax) / (by - ay))
            inside = !inside;
    }
    // A point on the outline counts as in: here only the edges of the axis-aligned squares.
    return inside || px == minX || px == maxX || py == minY || py == maxY;
}

void BM_GraphicRaycast_Reference(benchmark::State& state)
{
    // The same tree, its layout read once from the canvas the real cast runs over; each test
    // maps the graphic's four corners through its world matrix, as a rotated or scaled graphic
    // needs (the real cast keeps a graphic's corners while its transform stays unchanged).
    World& world = GetWorld();
    const Vector3f& origin = world.canvasPosition;
    const BenchPlainNode canvas = MakeBenchPlainNode(origin.x, origin.y, nullptr);
    std::vector<BenchPlainNode> nodes;
    std::vector<Rectf> rects(kGraphics);
    std::vector<int> depths(kGraphics);
    for (int i = 0; i < kGraphics; ++i)
    {
        const Vector3f at = world.graphicRects[size_t(i)]->GetPosition();
        nodes.push_back(MakeBenchPlainNode(at.x - origin.x, at.y - origin.y, &canvas));
        rects[size_t(i)] = world.graphicRects[size_t(i)]->GetRect();
        depths[size_t(i)] = i;
    }
    std::vector<PlainHit> hits;
    hits.reserve(kGraphics);
    for (auto _ : state)
    {
        int found = 0;
        for (int p = 0; p < kPointers; ++p)
        {
            hits.clear();
            for (int i = 0; i < kGraphics; ++i)
            {
                const Rectf& r = rects[size_t(i)];
                const BenchPlainNode& node = nodes[size_t(i)];
                float q[8];
                node.MapPoint(r.x, r.y, q[0], q[1]);
                node.MapPoint(r.x, r.y + r.height, q[2], q[3]);
                node.MapPoint(r.x + r.width, r.y + r.height, q[4], q[5]);
                node.MapPoint(r.x + r.width, r.y, q[6], q[7]);
                if (PlainQuadContains(q, kPointerX[p], kPointerY[p]))
                    hits.push_back(PlainHit{i, depths[size_t(i)]});
            }
            std::sort(hits.begin(), hits.end(),
                      [](const PlainHit& a, const PlainHit& b) { return a.depth > b.depth; });
            found += int(hits.size());
            benchmark::DoNotOptimize(hits.data());
        }
        benchmark::DoNotOptimize(found);
        if (found != 30)
            state.SkipWithError("the reference did not find the real cast's hits");
    }
    state.SetItemsProcessed(state.iterations() * kPointers);
}

void BM_ImageSlicedRebuild(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        for (UI::Image* image : world.sliced)
            UI::Image_OnPopulateMesh(image, world.vh);
    if (UI::VertexHelper_get_currentVertCount(world.vh) != 36 ||
        UI::VertexHelper_get_currentIndexCount(world.vh) != 54)
        state.SkipWithError("a sliced image did not build 36 vertices and 54 indices");
    state.SetItemsProcessed(state.iterations() * kImages);
}

struct PlainVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

void BM_ImageSlicedRebuild_Reference(benchmark::State& state)
{
    // Each vertex carries every channel the helper keeps (the second UV, normal and tangent at
    // their defaults), in arrays of their own as the helper's lists are. Each image's slice
    // lines come from its own rectangle and its sprite's UVs, border and padding, as the real
    // build must read them.
    World& world = GetWorld();
    std::vector<PlainVertex> vertices(36);
    std::vector<Vector2f> uv1s(36);
    std::vector<Vector3f> normals(36);
    std::vector<Vector4f> tangents(36);
    std::vector<int32_t> indices(54);
    const ::Sprite& sprite = *world.nativeSprite;
    for (auto _ : state)
        for (int image = 0; image < kImages; ++image)
        {
            const Rectf r = world.slicedRects[size_t(image)]->GetRect();
            const float ppu = sprite.GetPixelsToUnits() / world.imageCanvas->GetReferencePixelsPerUnit();
            const Vector4f outer = sprite.GetOuterUV(), inner = sprite.GetInnerUV();
            const Vector4f b = sprite.GetBorder(), d = sprite.GetPadding();
            const Vector4f border(b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu);
            const Vector4f padding(d.x / ppu, d.y / ppu, d.z / ppu, d.w / ppu);
            // Borders wider than the rectangle shrink to fit.
            const float fitX = std::min(1.0f, r.width / std::max(border.x + border.z, 1e-6f));
            const float fitY = std::min(1.0f, r.height / std::max(border.y + border.w, 1e-6f));
            const float xs[4] = {r.x + padding.x, r.x + border.x * fitX, r.x + r.width - border.z * fitX,
                                 r.x + r.width - padding.z};
            const float ys[4] = {r.y + padding.y, r.y + border.y * fitY, r.y + r.height - border.w * fitY,
                                 r.y + r.height - padding.w};
            const float us[4] = {outer.x, inner.x, inner.z, outer.z};
            const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
            int n = 0, k = 0;
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y)
                {
                    vertices[size_t(n)] = PlainVertex{xs[x], ys[y], 0, 0xFFFFFFFFu, us[x], vs[y]};
                    vertices[size_t(n + 1)] = PlainVertex{xs[x], ys[y + 1], 0, 0xFFFFFFFFu, us[x], vs[y + 1]};
                    vertices[size_t(n + 2)] =
                        PlainVertex{xs[x + 1], ys[y + 1], 0, 0xFFFFFFFFu, us[x + 1], vs[y + 1]};
                    vertices[size_t(n + 3)] = PlainVertex{xs[x + 1], ys[y], 0, 0xFFFFFFFFu, us[x + 1], vs[y]};
                    for (int i = n; i < n + 4; ++i)
                    {
                        uv1s[size_t(i)] = Vector2f(0, 0);
                        normals[size_t(i)] = Vector3f(0, 0, -1);
                        tangents[size_t(i)] = Vector4f(1, 0, 0, -1);
                    }
                    const int32_t quad[6] = {n, n + 1, n + 2, n + 2, n + 3, n};
                    std::copy(quad, quad + 6, indices.begin() + k);
                    n += 4;
                    k += 6;
                }
            benchmark::DoNotOptimize(vertices.data());
            benchmark::DoNotOptimize(uv1s.data());
            benchmark::DoNotOptimize(normals.data());
            benchmark::DoNotOptimize(tangents.data());
            benchmark::DoNotOptimize(indices.data());
            benchmark::ClobberMemory();
        }
    // The last image's vertices as the real build makes them.
    UI::Image_OnPopulateMesh(world.sliced.back(), world.vh);
    for (int i = 0; i < 36; ++i)
    {
        M::UIVertex real{};
        UI::VertexHelper_PopulateUIVertex(world.vh, &real, i);
        const PlainVertex& plain = vertices[size_t(i)];
        if (real.position.x != plain.x || real.position.y != plain.y || real.uv0.x != plain.u || real.uv0.y != plain.v)
        {
            state.SkipWithError("the reference's vertices differ from the real build's");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
} // namespace

// target: <= 3x
BENCHMARK(BM_GraphicRaycast);
// reference: the same 500 rectangles, each mapped through its plain world matrix, tested against
// the five pointers and sorted by depth over plain arrays
BENCHMARK(BM_GraphicRaycast_Reference);
// target: <= 2x
BENCHMARK(BM_ImageSlicedRebuild);
// reference: the same 36 vertices (every channel the helper keeps) and 54 indices per image written
// by a plain loop into arrays, from each image's rectangle and its sprite's UVs, border and padding
BENCHMARK(BM_ImageSlicedRebuild_Reference);
