// Text graphics re-filling their meshes beside plain code: 200 texts of 40 characters under
// one canvas change colour, so that each generates its glyphs again and the canvas update
// fills its mesh through the vertex helper into its canvas renderer; the reference
// generates the same texts with the same settings and copies the generator's vertices into
// one engine mesh by a plain loop, handed to each native renderer directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/Text/Font.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "bench/BenchMeshArrays.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kTexts = 200;
constexpr int kCharacters = 40;
constexpr float kRectWidth = 1000; // every character on one line
constexpr float kRectHeight = 100;

void RegisterClasses()
{
    RegisterUIBenchCanvasClasses();
    RegisterClass_Texture2D();
    RegisterClass_Font();
}

struct World
{
    // One loop fills both vectors, so texts[i] and renderers[i] belong to the same game object;
    // the reference relies on that pairing.
    std::vector<UI::Text*> texts;
    std::vector<::CanvasRenderer*> renderers;
    GfxDeviceNull device;

    World()
    {
        // The order counts: the runtime comes up first, scripting then registers the classes, and
        // the canvases get the null device, a member so that it lives as long as the world. The
        // font class is initialised before the first font is produced.
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterClasses);
        StartUIBenchCanvases(device);
        TextRendering::Font::InitializeClass();
        // Fixed advances over the printable characters: the generator's work without rasterising.
        auto* font = static_cast<::Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        font->m_FontSize = 10;
        font->m_LineSpacing = 10.0f;
        // Space differs by its half advance; the records otherwise share one quad and one uv
        // rectangle, so the letters differ by index alone.
        for (uint32_t c = 32; c < 128; ++c)
        {
            TextRendering::GlyphRecord glyph;
            glyph.index = c;
            glyph.advance = c == 32 ? 5.0f : 10.0f;
            glyph.vert = Rectf(1, 0, 8, -10);
            glyph.uv = Rectf(0, 0, 0.125f, 0.25f);
            font->m_CharacterRects.push_back(glyph);
        }
        font->AwakeAfterLoad(3);
        auto* managedFont = static_cast<M::Font*>(GetOrCreateScriptingWrapper(font));
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        for (int i = 0; i < kTexts; ++i)
        {
            GameObject& go = CreateGameObject("", "RectTransform", "CanvasRenderer", nullptr);
            go.GetTransform().SetParent(&root.GetTransform());
            static_cast<RectTransform&>(go.GetTransform()).SetSizeDelta(Vector2f(kRectWidth, kRectHeight));
            auto* text = static_cast<UI::Text*>(
                GetOrCreateScriptingWrapper(&AddScriptComponent(go, QuarnClassOf<UI::Text>)));
            // The vector below is native memory with a bare pointer, so a handle keeps the text
            // alive. The handle's value is dropped because the text is to live until the program
            // ends.
            quarn_gc_handle_new(text, false);
            UI::Text_set_font(text, managedFont);
            std::string line;
            // Steps of 7 through the alphabet, shifted by the text's number: text 0 begins a, h,
            // o, v, c and text 1 begins b, i, p, w, d. No space occurs, so there is no word break
            // to lay out.
            for (int c = 0; c < kCharacters; ++c)
                line += char('a' + (i + c * 7) % 26);
            UI::Text_set_text(text, quarn_string_new(line.c_str()));
            texts.push_back(text);
            renderers.push_back(static_cast<::CanvasRenderer*>(go.FindComponentDerivedFrom(ClassID(CanvasRenderer))));
        }
        // One update up front does the texts' first fill here, which keeps it out of the timed
        // loops.
        M::Canvas_SendWillRenderCanvases();
    }
};

World& GetWorld()
{
    // Built on the first call and then shared: the benchmark library may call a function several
    // times, and the static starts the runtime once.
    static World s_World;
    return s_World;
}

M::Color Shade(int64_t frame)
{
    // Sixteen shades in turn, so neighbouring frames differ: frame 1 gives v = 0.0625, frame 15
    // gives 0.9375 and frame 16 is back at 0.
    const float v = float(frame % 16) / 16.0f;
    return M::Color{v, 1 - v, 0.5f, 1};
}

void BM_TextPopulate(benchmark::State& state)
{
    World& world = GetWorld();
    int64_t frame = 0;
    for (auto _ : state)
    {
        const M::Color colour = Shade(++frame);
        for (UI::Text* text : world.texts)
            UI::Graphic_set_color(text, colour);
        M::Canvas_SendWillRenderCanvases();
    }
    const QuarnList* verts = M::TextGenerator_get_verts(UI::Text_get_drawGenerator(world.texts.front()));
    state.counters["vertices"] = double(verts->size);
    // The first text stands for the rest. Its 40 letters should give (40 + 1) * 4 = 164 vertices,
    // four more than the glyph quads need, and mesh data on the renderer shows that the canvas
    // update ran too.
    if (verts->size != (kCharacters + 1) * 4 || !world.renderers.front()->GetMeshData())
        state.SkipWithError("the texts were not filled");
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_TextPopulate_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    BenchMeshArrays a;
    int64_t frame = 0;
    for (auto _ : state)
    {
        const M::Color colour = Shade(++frame);
        for (size_t t = 0; t < world.texts.size(); ++t)
        {
            UI::Text* text = world.texts[t];
            M::TextGenerationParams settings = UI::Text_GetGenerationSettings(text, M::Vector2{kRectWidth, kRectHeight});
            // The text keeps its own colour here, so the frame's shade goes into the settings
            // instead and makes them differ from the frame before.
            settings.color = colour;
            M::TextGenerator* generator = UI::Text_get_drawGenerator(text);
            M::TextGenerator_Populate(generator, UI::Text_get_text(text), settings);
            const QuarnList* verts = M::TextGenerator_get_verts(generator);
            const M::UIVertex* v = verts->items->Data<M::UIVertex>();
            // Drops the four surplus vertices: 164 - 4 = 160, or 40 quads. The signed type lets an
            // empty list give -4, and the loop then does nothing.
            const int32_t n = verts->size - 4;
            a.Clear();
            for (int32_t i = 0; i < n; ++i)
            {
                a.positions.emplace_back(v[i].position.x, v[i].position.y, v[i].position.z);
                a.normals.emplace_back(v[i].normal.x, v[i].normal.y, v[i].normal.z);
                a.colors.emplace_back(v[i].color.r, v[i].color.g, v[i].color.b, v[i].color.a);
                a.uv0.emplace_back(v[i].uv0.x, v[i].uv0.y);
                a.uv1.emplace_back(v[i].uv1.x, v[i].uv1.y);
                a.tangents.emplace_back(v[i].tangent.x, v[i].tangent.y, v[i].tangent.z, v[i].tangent.w);
            }
            a.AddQuadIndices();
            a.WriteTo(mesh);
            world.renderers[t]->SetMesh(&mesh);
        }
    }
    // An item is one text, as in the other benchmark, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kTexts);
}
} // namespace

// target: <= 1.5x
BENCHMARK(BM_TextPopulate);
// reference: the same texts generated with the same settings, their vertices copied into one engine mesh by a plain loop
BENCHMARK(BM_TextPopulate_Reference);
