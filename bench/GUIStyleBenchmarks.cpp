// A button style drawn 1,000 times with its text during a repaint: state choice, layout, the
// bordered background and the cached text mesh, beside the same 1,000 bordered quads and
// cached-generator lookups submitted directly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "bench/BenchFontWorld.h"

namespace
{
// Times a full style draw of a grid of controls against the texture and text-generator calls made
// by hand. The World constructor brings up the null device, file system, text module and GUI state
// in order, then sets a repaint event as current. Both benchmarks share this one World through
// Shared, and so the same font, background and text. The reference repeats the style's border and
// alignment as literals, so a change to the button must be made in both places.
constexpr int kControls = 1000;

void RegisterMore()
{
    // Passed to StartFontBenchWorld as a callback, to add the classes this benchmark needs besides
    // those of the font world.
    RegisterClass_Mesh();
    RegisterClass_Material();
}

struct World
{
    GfxDeviceNull device;
    Font* font = nullptr;
    Texture2D* background = nullptr;
    GUIStyle button;
    // The GUI state keeps a pointer to this event, so the World must not move or go away while
    // drawing; as a static it does neither.
    InputEvent repaint;
    std::u16string text = u"Build";

    World()
    {
        StartFontBenchWorld(device, &RegisterMore);
        // A filled built-in table over no file: the clip materials' shaders are looked for once,
        // as in a player whose resources lack them, not at every draw.
        if (!FileSystemExists())
            CreateFileSystem();
        CreatePathNamePersistentManager(0, 2);
        GetBuiltinResourceManager().RegisterBuiltinResources("/nonexistent/orvex default resources");
        TextRendering::CreateTextMeshGeneratorCache();
        TextRendering::CreateTextRenderingModule();
        CreateGUIStates();
        font = MakeFixedBenchFont();
        background =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        // With borders of 6 on each side, a 16 pixel texture keeps a 4 pixel centre.
        background->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1);
        // The style refers to its font and background by instance ID, so both objects have to
        // exist first.
        button.font = font->GetInstanceID();
        button.states[kGUIStyleNormal].background = background->GetInstanceID();
        button.border = {6, 6, 6, 6};
        button.padding = {4, 4, 3, 3};
        button.alignment = 4;
        repaint.type = kGUIEventRepaint;
        // Available only after CreateGUIStates above.
        DisplayGUIState& state = GetCurrentGUIState();
        state.currentEvent = &repaint;
        // The event is a member of this World, so the state must not treat it as its own.
        state.ownsEvent = false;
        state.clipStack.Begin(repaint);
    }
    GUIContent Content() const
    {
        GUIContent content;
        // The length is in UTF-16 code units, 5 for this text.
        content.text = UTF16String(reinterpret_cast<const uint16_t*>(text.data()), uint32_t(text.size()));
        return content;
    }
};

World& Shared()
{
    static World world;
    return world;
}

Rectf ControlRect(int i)
{
    // Lays the controls out 20 to a row with small gaps: control 21 lands at x 50, y 15, and the
    // last one ends at 998 by 749, so none overlap.
    return Rectf(float(i % 20) * 50.0f, float(i / 20) * 15.0f, 48.0f, 14.0f);
}

void BM_GUIStyleDraw(benchmark::State& state)
{
    World& world = Shared();
    // Built once outside the loop, so making the string is not part of the timing.
    const GUIContent content = world.Content();
    DisplayGUIState& gui = GetCurrentGUIState();
    for (auto _ : state)
        for (int i = 0; i < kControls; ++i)
            DrawControl(world.button, gui, ControlRect(i), content, i + 1, false);
    state.SetItemsProcessed(state.iterations() * kControls);
}
// target: <= 2x
BENCHMARK(BM_GUIStyleDraw);

void BM_GUIStyleDraw_Reference(benchmark::State& state)
{
    World& world = Shared();
    TextRendering::ITextRendering* module = GetITextRendering();
    TextRendering::TextGenerationSettings settings;
    // Matches the button's alignment of 4.
    settings.anchor = 4;
    settings.alignment = 3;
    settings.richText = true;
    settings.pixelCorrect = true;
    settings.color = ColorRGBA32(0, 0, 0, 255);
    settings.tabSize = 16;
    for (auto _ : state)
        for (int i = 0; i < kControls; ++i)
        {
            // The four sixes repeat the button's border.
            DrawGUITextureWithBorders(ControlRect(i), world.background, 6, 6, 6, 6, ColorRGBA32(255, 255, 255, 255),
                                      GetGUIClipMaterial());
            benchmark::DoNotOptimize(module->GetGenerator(world.text.data(), int32_t(world.text.size()), world.font,
                                                          settings));
        }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_GUIStyleDraw_Reference);
} // namespace
