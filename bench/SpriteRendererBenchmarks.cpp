// Batched sprites on the null device. BM_SpriteRenderMultiple draws 1,000 quad sprites of one
// sprite, each on its own GameObject, through SpriteRenderer::RenderMultiple: per frame the
// dynamic VBO is reset, the geometry jobs transform every sprite into world space and the
// chunk is drawn. The reference transforms the same vertices with the same matrices through
// TransformSpriteVertices in a plain loop into a malloc'd buffer. Both report the sum of the
// x coordinates they wrote.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SpriteRenderer.h"

namespace
{
constexpr int kSprites = 1000;
// The position takes 12 bytes, the packed colour 4 and the UV 8. The reference sizes its buffer
// and steps through it by this value, so it must match the layout TransformSpriteVertices writes.
constexpr uint32_t kStride = 24; // position, colour, UV 0

// A null device that still has a working dynamic VBO and reads back the vertices of each draw, so
// the transformed positions can be summed and compared with the reference.
class SpriteBenchDevice : public GfxDeviceNull
{
public:
    // The VBO was built with a reference to this device, so it is deleted here while the derived
    // object still exists.
    ~SpriteBenchDevice() override { DeleteDynamicVBO(); }
    DynamicVBO* CreateDynamicVBO() override
    {
        return ORVEX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kModeSharedBuffers, 1u << 20,
                                                            1u << 16);
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int,
                     VertexDeclaration*, const ShaderChannelBindings*) override
    {
        // The chunk may start anywhere in the shared buffer, so the first vertex lies baseVertex
        // strides in. Only the first stream and the first range are read, which holds as long as
        // the positions are in stream 0 and the sprites go out in one range.
        const uint8_t* data = GetBufferData(streams[0].buffer) + size_t(ranges[0].baseVertex) * streams[0].stride;
        // Position comes first in a vertex, so its first float is x. This walk is part of the
        // timed frame, and the reference makes the same one.
        for (uint32_t i = 0; i < ranges[0].vertexCount; ++i)
            checksum += double(reinterpret_cast<const float*>(data + size_t(i) * streams[0].stride)[0]);
    }
    double checksum = 0.0;
};

// The fixture both benchmarks share. Members are destroyed in reverse order, so the device,
// declared first, outlives the queue and the bindings.
struct Bench
{
    SpriteBenchDevice device;
    Sprite* sprite = nullptr;
    std::vector<SpriteRenderer*> renderers;
    RenderNodeQueue queue{kMemDefault};
    // The queue index of each renderer's node, in the order of renderers; nodes[i] belongs to
    // renderers[i].
    std::vector<int> nodes;
    ShaderChannelBindings bindings;

    Bench()
    {
        // The order matters: classes are registered before the derivation table is built from
        // them, the message handler is set up before the renderer classes initialise and its
        // callbacks are resolved, and the scene and device are in place before an object is
        // produced.
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_Texture2D();
        RegisterClass_Sprite();
        RegisterClass_SpriteRenderer();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_Renderer();
        InitializeClass_SpriteRenderer();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        CreateRendererScene();
        SetGfxDevice(&device);

        auto* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1);
        sprite = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
        // The full-rect mesh type keeps the sprite a plain quad, so each renderer adds the same
        // small number of vertices.
        sprite->Initialize(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, kSpriteMeshTypeFullRect,
                           Vector4f(), false, nullptr);
        sprite->AwakeAfterLoad(kInstantiateOrCreate);
        for (int i = 0; i < kSprites; ++i)
        {
            auto* gameObject =
                static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
            auto* transform =
                static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
            gameObject->AddComponentInternal(transform);
            gameObject->AwakeAfterLoad(kInstantiateOrCreate);
            gameObject->Activate();
            // Lays the sprites out in 25 rows of 40, so that their matrices differ: sprite 83
            // lands at x 3, y 2.
            transform->SetPosition(Vector3f(float(i % 40), float(i / 40), 0));
            auto* renderer = static_cast<SpriteRenderer*>(
                Object::Produce(ClassID(SpriteRenderer), 0, kMemBaseObject, kCreateObjectDefault));
            renderer->Reset();
            gameObject->AddComponentInternal(renderer);
            renderer->SetMaterialCount(1);
            renderer->SetSprite(sprite);
            // Mirrors sprites 0, 3, 6 and so on, 334 of the 1,000, so a batch mixes flipped and
            // unflipped matrices.
            renderer->SetFlipX(i % 3 == 0);
            renderers.push_back(renderer);
        }
        // The changes made above are flushed before the render nodes are taken, since the nodes
        // carry the world matrices that are drawn.
        ProcessPendingRendererUpdates(true);
        for (SpriteRenderer* renderer : renderers)
            nodes.push_back(renderer->AddAsRenderNode(queue, 0, 0, -1));
        bindings.Bind(kShaderChannelVertex, 0);
        bindings.Bind(kShaderChannelColor, 1);
        bindings.Bind(kShaderChannelTexCoord0, 2);
    }
    static Bench& Get()
    {
        // Built by whichever benchmark asks first, ahead of its timed loop.
        static Bench bench;
        return bench;
    }
};

void BM_SpriteRenderMultiple(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    // The device is shared and the library may call this function several times, so the sum of an
    // earlier run has to be cleared.
    bench.device.checksum = 0.0;
    uint32_t frame = 0;
    for (auto _ : state)
    {
        // Starts a new VBO frame, so that the buffers are reused instead of filling up over the
        // iterations.
        bench.device.ResetDynamicVBOFrame(frame++);
        bench.renderers[0]->RenderMultiple(bench.queue, bench.nodes.data(), kSprites, bench.bindings);
    }
    // Divided by the iterations, so the figure is the sum of one frame and can be compared however
    // long each benchmark ran.
    state.counters["x_sum"] = bench.device.checksum / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteRenderMultiple);

void BM_SpriteRenderMultiple_Reference(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    SharedSpriteRenderData& data = bench.sprite->GetRenderData().GetSharedData();
    const uint32_t vertexCount = uint32_t(data.vertices.size()), indexCount = uint32_t(data.indices.size());
    std::vector<Matrix4x4f> matrices;
    // The matrices are gathered outside the timed loop, so the reference measures the vertex work
    // alone. A mirror is multiplied on the right, which flips the sprite in its own space before
    // the world matrix places it.
    for (int node : bench.nodes)
    {
        const RenderNode& n = bench.queue.GetNode(node);
        matrices.push_back(n.worldMatrix);
        // The downcast is valid because SpriteRenderer objects alone were added to this queue.
        auto* renderer = static_cast<SpriteRenderer*>(static_cast<Renderer*>(n.renderer));
        if (renderer->GetFlipX() || renderer->GetFlipY())
            matrices.back() *= GetSpriteMirrorMatrix(renderer->GetFlipX(), renderer->GetFlipY());
    }
    // No renderer is given a colour of its own, so one packed white tint serves all the sprites.
    const uint32_t tint = ConvertSpriteTint(ColorRGBAf(1, 1, 1, 1), false).GetUInt32();
    double checksum = 0.0;
    for (auto _ : state)
    {
        auto* vertices = static_cast<uint8_t*>(std::malloc(size_t(kSprites) * vertexCount * kStride));
        auto* indices = static_cast<uint16_t*>(std::malloc(size_t(kSprites) * indexCount * 2));
        uint8_t* vertexWrite = vertices;
        uint16_t* indexWrite = indices;
        // The loop does not move the write pointers; the call advances them past what it wrote.
        // The last argument offsets the indices: with 4 vertices a sprite, sprite 2 starts at 8
        // and the last at 3,996, which fits 16 bits.
        for (int i = 0; i < kSprites; ++i)
            TransformSpriteVertices(vertexWrite, indexWrite, 0x0D, reinterpret_cast<const uint8_t*>(data.vertices.data()),
                                    matrices[size_t(i)], vertexCount, data.indices.data(), indexCount, tint,
                                    uint16_t(i * vertexCount));
        // Sums inside the timed loop, as the device does in DrawBuffers, so that both sides pay
        // for it.
        for (size_t v = 0; v < size_t(kSprites) * vertexCount; ++v)
            checksum += double(reinterpret_cast<const float*>(vertices + v * kStride)[0]);
        benchmark::DoNotOptimize(indices[0]);
        std::free(vertices);
        std::free(indices);
    }
    state.counters["x_sum"] = checksum / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSprites);
}
// reference: TransformSpriteVertices in a plain loop
BENCHMARK(BM_SpriteRenderMultiple_Reference);
} // namespace
