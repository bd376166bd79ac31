/*
 * Connects the player's service table to the input, GUI event, screen, quality and build settings
 * managers, so that callers of the table need none of those classes. Install fills the table with
 * small lambdas, each of which looks its manager up again when it is called. The table can
 * therefore be filled before the managers exist and stays valid when one is released or replaced.
 * Installing twice only assigns the same entries again.
 */
#include "Runtime/Player/SettingsPlayerServices.h"

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// Each entry does nothing (or answers the neutral value) while its manager is absent.
template <class Function>
void WithInput(Function function)
{
    if (InputManager* input = GetInputManagerPtr())
        function(*input);
}

template <class Function>
void WithScreen(Function function)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        function(*screen);
}

// The argument is there to fit the start-up registry's callback and is ignored, which is why the
// direct call below can pass null.
void Install(void*)
{
    PlayerServices& s = GetPlayerServices();

    s.processInput = [] { WithInput([](InputManager& input) { input.ProcessInput(); }); };
    // Without an input manager x and y are not written, so the caller has to initialise them.
    s.getMousePosition = [](float& x, float& y) {
        WithInput([&](InputManager& input) {
            x = input.GetMousePosition().x;
            y = input.GetMousePosition().y;
        });
    };
    s.resetInputFrame = [] { WithInput([](InputManager& input) { input.ResetInputFrame(); }); };
    s.resetInput = [] { WithInput([](InputManager& input) { input.ResetInput(); }); };
    s.setQuitRequested = [](bool requested) { WithInput([&](InputManager& input) { input.SetShouldQuit(requested); }); };
    s.isQuitRequested = [] {
        const InputManager* input = GetInputManagerPtr();
        return input && input->ShouldQuit();
    };
    // Empties the queue without dispatching anything; events still waiting at this point are
    // dropped.
    s.updateGuiEventQueue = [] {
        if (GUIEventManager* queue = GetGUIEventManager())
            queue->Clear();
    };

    s.createScreenManager = [] { CreateScreenManager(); };
    s.releaseScreenManager = [] { ReleaseScreenManager(); };
    s.getRefreshRate = [] {
        const ScreenManager* screen = GetScreenManagerPtr();
        return screen ? screen->GetCurrentResolution().refreshRate : 0;
    };
    s.getScreenWidth = [] {
        const ScreenManager* screen = GetScreenManagerPtr();
        return screen ? screen->GetWidth() : 0;
    };
    s.getScreenHeight = [] {
        const ScreenManager* screen = GetScreenManagerPtr();
        return screen ? screen->GetHeight() : 0;
    };
    s.setCursorInsideWindow = [](bool inside) { WithScreen([&](ScreenManager& screen) { screen.SetCursorInsideWindow(inside); }); };
    s.setAllowCursorLock = [](bool allow) { WithScreen([&](ScreenManager& screen) { screen.SetAllowCursorLock(allow); }); };
    s.setShowCursor = [](bool show) { WithScreen([&](ScreenManager& screen) { screen.SetShowCursor(show); }); };
    s.setLockCursor = [](bool lock) { WithScreen([&](ScreenManager& screen) { screen.SetLockCursor(lock ? 1 : 0); }); };
    s.applyPendingResolution = [] {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen && screen->ApplyPendingResolution();
    };
    s.setRenderDisplay = [](int display) { WithScreen([&](ScreenManager& screen) { screen.SetRenderDisplay(display); }); };
    s.isStereoscopic = [] {
        const ScreenManager* screen = GetScreenManagerPtr();
        return screen && screen->IsStereoscopic();
    };

    // The level list is tested before GetCurrent because an empty list has no current level to
    // read; the answer is then 0, as without a manager.
    s.getVSyncCount = [] {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality && !quality->GetLevels().empty() ? int(quality->GetCurrent().vSyncCount) : 0;
    };
    s.applyQualitySettings = [] {
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->ApplySettings(-1, false);
    };
    s.scriptsUseMouseEvents = [] {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build && build->usesOnMouseEvents;
    };
    s.getContentVersionCode = [] {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build ? build->GetVersionCode() : 0u;
    };
    // The pointer refers to the string held in the scene list, so it is good only until that list
    // is changed or destroyed. Null means no build settings or no scenes.
    s.getFirstLevelName = []() -> const char* {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build && !build->scenes.empty() ? build->scenes[0].c_str() : nullptr;
    };
}

// Constructing this object during static initialisation is what enrols Install in the start-up
// pass.
InitCleanupRegistrar s_Registrar(&Install, nullptr, 0);
} // namespace

void InstallSettingsPlayerServices()
{
    Install(nullptr);
}
