#pragma once
// The engine side of the player's life, in calling order: the runtime, the engine without
// and with graphics, the first level; then pause, focus and quit while running; and the
// ordered tear-down. The shell's entry points call these on the main thread; a step that
// fails prints why and returns false, and the caller ends the process with exit code 1.
#include <string>

/// The generated lists the engine registers from; the program entry installs them before
/// PlayerInitEngineNoGraphics (a library does not name the lists of the program it is in).
struct PlayerRegistrationLists
{
    void (*classes)() = nullptr;
    void (*modules)() = nullptr;
};
void SetPlayerRegistrationLists(const PlayerRegistrationLists& lists);

/// Engine version text printed at graphics start-up.
extern const char kPlayerEngineVersion[];

// ---- start-up ----
/// Once per process: main thread, its temporary allocator, the file system root and the
/// file-level start-up registry.
void PlayerInitRuntime();
/// Data folder as the current directory, persistent manager, built-in resource paths, core
/// engine, player data archive, the "globalgamemanagers" check and the manager preload.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder);
void RegisterBuiltinResourceFiles(const std::string& applicationFolder);
bool InitializeEngineNoGraphics();
/// After the graphics device exists (the null device in headless runs).
bool PlayerInitEngineGraphics();
/// Once only; later calls answer true at once.
bool InitializeEngineGraphics();
/// Loads "level0" with "sharedassets0.assets" and waits for it.
void PlayerLoadFirstLevel();
/// Time reset for the first frame, then the first level through the scene manager:
/// asynchronously (the queued operation) or at once (null).
void* LoadFirstLevel(bool async);

bool IsEngineGraphicsInitialized();
/// Clears the once flag of InitializeEngineGraphics (its clean-up).
void MarkEngineGraphicsCleanedUp();
bool IsPlayerRuntimeInitialized();
