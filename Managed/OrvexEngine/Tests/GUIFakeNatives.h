#pragma once
// Recording stand-ins for the native GUI module's internal calls, registered under their exact
// names: styles, states, events, the GUI state and the window rectangles. RectOffset runs on its
// real bindings.
#include <cstdint>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Runtime/Mono/InternalCalls/RectOffsetBindings.h"

namespace OrvexEngine
{
struct GUISkin;
}

struct FakeStyleState
{
    OrvexEngine::Color textColor{};
};

struct FakeStyle
{
    RectOffsetRecord offsets[4]; // border, margin, padding, overflow
    FakeStyleState states[8];
    std::string name;
    float fixedWidth = 0, fixedHeight = 0;
    bool stretchWidth = false, stretchHeight = false, wordWrap = false;
    int32_t imagePosition = 0;
    float lineHeight = 0;
};

struct FakeEvent
{
    int32_t type = 0;
    int32_t modifiers = 0;
    int32_t keyCode = 0;
    char16_t character = 0;
    OrvexEngine::Vector2 mouse{};
    int32_t displayIndex = 0;
};

struct FakeGUIWorld
{
    int32_t depth = 1;
    int32_t exits = 0;
    std::vector<bool> changed;
    float pixelsPerPoint = 1;
    int32_t screenWidth = 800, screenHeight = 600;
    int32_t hotControl = 0, keyboardControl = 0;
    OrvexEngine::GUISkin* defaultSkin = nullptr;
    std::vector<int32_t> defaultSkinModes;
    std::vector<QuarnObject*> defaultFonts;
    int32_t styleCleanups = 0, stateCleanups = 0, offsetCleanups = 0;
    int32_t backgroundReads = 0, loadingBackgroundReads = 0;
    float time = 0, flashOffset = 0, platformFlashSpeed = 0.5f;
    std::vector<OrvexEngine::Color> cursorColors;
    std::vector<std::vector<unsigned char>> selectionDraws; ///< the records, byte for byte
    void* nativeEvent = nullptr;
    OrvexEngine::Rect windowRect{};
    std::vector<std::pair<int32_t, OrvexEngine::Rect>> movedWindows;
};

/// Registers the fakes once per process and resets the world's records.
FakeGUIWorld& ResetFakeGUIWorld();
FakeStyle& FakeOf(void* style);
FakeEvent& FakeEventOf(void* event);
