// The input field's label refresh beside the text generator's own work: a focused single-line
// field of 200 characters over a 300-unit label refreshes with its caret moved each iteration,
// its label generator invalidated first so that it lays the text out again, as after a
// keystroke; the reference lays out the same string with the same settings in a generator of
// its own, invalidated the same way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Text/Font.h"
#include "bench/BenchFontWorld.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kCharacters = 200;
constexpr float kLabelWidth = 300; // thirty of the font's characters
constexpr float kLabelHeight = 30;

void RegisterClasses()
{
    RegisterUIBenchCanvasClasses();
    RegisterClass_Texture2D();
    RegisterClass_Font();
}

struct World
{
    UI::InputField* field = nullptr;
    UI::Text* label = nullptr;
    QuarnString* text = nullptr;
    GfxDeviceNull device;

    World()
    {
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterClasses);
        StartUIBenchCanvases(device);
        TextRendering::Font::InitializeClass();
        auto* font = static_cast<M::Font*>(GetOrCreateScriptingWrapper(MakeFixedBenchFont()));
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        GameObject& fieldObject = CreateGameObject("Field", "RectTransform", nullptr);
        fieldObject.GetTransform().SetParent(&root.GetTransform());
        GameObject& labelObject = CreateGameObject("Label", "RectTransform", "CanvasRenderer", nullptr);
        labelObject.GetTransform().SetParent(&fieldObject.GetTransform());
        static_cast<RectTransform&>(labelObject.GetTransform()).SetSizeDelta(Vector2f(kLabelWidth, kLabelHeight));
        label = static_cast<UI::Text*>(GetOrCreateScriptingWrapper(&AddScriptComponent(labelObject, QuarnClassOf<UI::Text>)));
        quarn_gc_handle_new(label, false);
        UI::Text_set_font(label, font);
        UI::Text_set_fontSize(label, 10); // the font's own size: ten units a character
        field = static_cast<UI::InputField*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(fieldObject, QuarnClassOf<UI::InputField>, false)));
        quarn_gc_handle_new(field, false);
        field->m_TextComponent = label;
        field->m_CaretBlinkRate = 0; // a steady caret: no blink routine
        std::string line;
        for (int c = 0; c < kCharacters; ++c)
            line += char('a' + (c * 7) % 26);
        text = quarn_string_new(line.c_str());
        quarn_gc_handle_new(text, false);
        field->m_Text = text;
        M::Behaviour_set_enabled(field, true); // enabled with its label: the label's callbacks registered
        field->m_HasFocus = true;
        UI::InputField_RefreshLabel(field);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

int32_t CaretAt(int64_t iteration)
{
    return int32_t((iteration * 37) % (kCharacters + 1));
}

void BM_InputFieldRefreshLabel(benchmark::State& state)
{
    World& world = GetWorld();
    int64_t iteration = 0;
    for (auto _ : state)
    {
        world.field->m_AnchorIndex = world.field->m_FocusIndex = CaretAt(++iteration);
        M::TextGenerator_Invalidate(UI::InputField_get_labelGenerator(world.field));
        UI::InputField_RefreshLabel(world.field);
    }
    const int32_t shown = quarn_string_length(UI::Text_get_text(world.label));
    state.counters["shown"] = double(shown);
    if (shown < 25 || shown > 31)
        state.SkipWithError("the label does not show the thirty characters that fit");
}

void BM_InputFieldRefreshLabel_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    auto* generator = static_cast<M::TextGenerator*>(quarn_object_new(QuarnClassOf<M::TextGenerator>));
    quarn_gc_handle_new(generator, false);
    M::TextGenerator_ctor(generator);
    M::TextGenerationParams settings =
        UI::Text_GetGenerationSettings(world.label, M::Vector2{kLabelWidth, kLabelHeight});
    settings.generateOutOfBounds = true;
    for (auto _ : state)
    {
        M::TextGenerator_Invalidate(generator);
        benchmark::DoNotOptimize(M::TextGenerator_Populate(generator, world.text, settings));
    }
}
} // namespace

// target: <= 1.5x
BENCHMARK(BM_InputFieldRefreshLabel);
// reference: the generator's Populate of the same 200 characters with the label's settings, out of bounds allowed
BENCHMARK(BM_InputFieldRefreshLabel_Reference);
