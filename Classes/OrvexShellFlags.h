#pragma once
// The shell's process-wide flags (main thread).

struct OrvexShellFlags
{
    /// The system version is at least this; set once by OrvexInitTrampoline.
    bool ios70 = false, ios80 = false, ios81 = false, ios82 = false, ios90 = false, ios91 = false;
    bool graphicsInitialised = false; ///< the engine's graphics device exists
    bool engineReady = false;         ///< the game view is shown and frames may run
    bool showingGameUI = false;       ///< presents are suppressed while set
    bool inactiveOrQuitting = false;  ///< frames and presents are suppressed while set
    bool startRequested = false;      ///< startOrvex: has been scheduled
};

extern OrvexShellFlags g_OrvexShellFlags;

/// Sets the version flags from the device's system version (numeric comparison).
void OrvexSetVersionFlags(const char* systemVersion);
