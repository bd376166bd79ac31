#pragma once
// The running player's pause state, application focus and quit request. Main thread.

enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    kPlayerPausedByApplication = 2, ///< the shell's pause and the shut-down
};

/// Ignored before the engine has its build settings, when the state does not change, and
/// for a plain pause while the application holds one. States 0 and 2 notify with notify set.
void SetPlayerPause(int state, bool notify = true);
int GetPlayerPause();
/// Stores the state without any effect (shut-down and tests).
void SetPlayerPauseStateDirect(int state);

/// "OnApplicationFocus" to every active GameObject, for content newer than 2.6.1f3.
void SendApplicationFocus(bool focus);
/// Forgets the computed focus version gate (a new content build in tests).
void ResetApplicationFocusGate();

/// "OnApplicationQuit" to every active GameObject; a script clearing the input manager's
/// quit flag keeps the player running unless forced. True when the quit goes ahead (and
/// audio, networking, cursor and loading have been stopped).
bool NotifyPlayerQuit(bool forced);
