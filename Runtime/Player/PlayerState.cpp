/*
 * Carries changes of pause, focus and quit through to audio, timing, the cursor and scripts. The
 * pause state and the cached focus decision live in two file-level variables shared by these
 * functions. Requests that arrive before the needed manager is loaded cause no messages. Player
 * services are optional callbacks, so a missing one is skipped or given a fallback answer.
 */
#include "Runtime/Player/PlayerState.h"

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Utilities/VersionNumber.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Platform/iOS/PlatformServices.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
int g_PauseState = kPlayerRunning;
int g_FocusGate = -1; ///< -1 not computed yet, else 0 or 1
} // namespace

void SetPlayerPause(int state, bool notify)
{
    // With state 2 in force a request for 1 is dropped, while 0 still resumes.
    if (state == g_PauseState || (state == kPlayerPaused && g_PauseState == kPlayerPausedByApplication))
        return;
    if (!IsManagerLoaded(ManagerContext::kBuildSettings))
        return;
    if (IAudio* audio = GetIAudio())
        audio->SetPause(state != kPlayerRunning);
    // Otherwise the next frame could count the whole pause as elapsed time.
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetSkipNextDelta();
    PlayerServices& services = GetPlayerServices();
    if (state == kPlayerPausedByApplication)
    {
        CallIfSet(services.setCursorInsideWindow, false);
        CallIfSet(services.setAllowCursorLock, false);
    }
    // Stored before the callbacks below, so a handler that calls GetPlayerPause sees the new
    // state.
    g_PauseState = state;
    if (state == kPlayerRunning)
        EmptyResumeHook(nullptr);
    // A plain pause sends nothing; listeners get true for state 2 and false for 0.
    if ((state == kPlayerRunning || state == kPlayerPausedByApplication) && notify)
        GetRuntimeHooks().playerPauseChanged.Invoke(state == kPlayerPausedByApplication);
}

int GetPlayerPause()
{
    return g_PauseState;
}

void SetPlayerPauseStateDirect(int state)
{
    g_PauseState = state;
}

void SendApplicationFocus(bool focus)
{
    if (!IsManagerLoaded(ManagerContext::kBuildSettings))
        return;
    if (g_FocusGate < 0)
    {
        const PlayerServices& services = GetPlayerServices();
        // Without the service the version counts as 0, which closes the gate until it is reset.
        const uint32_t content = services.getContentVersionCode ? services.getContentVersionCode() : 0;
        g_FocusGate = content > ParseVersionNumber("2.6.1f3") ? 1 : 0;
    }
    if (!g_FocusGate)
        return;
    // The flag travels in the parameter type the message declares (a boolean, 0 or 1).
    MessageData data;
    data.SetData(focus);
    SendMessageToAllActiveGameObjects(kOnApplicationFocus, data);
}

void ResetApplicationFocusGate()
{
    g_FocusGate = -1;
}

bool NotifyPlayerQuit(bool forced)
{
    if (!IsManagerLoaded(ManagerContext::kPlayerSettings))
        return true;
    PlayerServices& services = GetPlayerServices();
    // Must precede the message, since scripts refuse the quit by clearing this flag while handling
    // it.
    CallIfSet(services.setQuitRequested, true);
    MessageData data;
    SendMessageToAllActiveGameObjects(kOnApplicationQuit, data);
    // Without an input manager there is no flag a script could clear.
    const bool stillRequested = !services.isQuitRequested || services.isQuitRequested();
    // Leaves before anything is stopped, so a refused quit keeps sound, network and loading
    // running.
    if (!forced && !stillRequested)
        return false;

    if (IAudio* audio = GetIAudio())
        audio->StopMedia();
    for (int index : {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface})
        if (GameManager* manager = GetGameManagerByIndex(index))
            manager->ShutdownNetwork();
    CallIfSet(services.setShowCursor, true);
    CallIfSet(services.setCursorInsideWindow, false);
    CallIfSet(services.setLockCursor, false);
    CallIfSet(services.setAllowCursorLock, false);
    CallIfSet(services.stopPreloading);
    return true;
}
