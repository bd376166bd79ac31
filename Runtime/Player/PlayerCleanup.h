#pragma once
// The ordered tear-down of the player and the level-change steps that destroy the previous
// level. Main thread.

/// Quit notification, loading stopped, preferences synchronised, engine, scripting, touch
/// input, persistent manager and read thread released. False (and running again) when a
/// script cancelled a quit that was not forced.
bool PlayerCleanup(bool forced);
/// Once, last: clean-up registry, file system root, memory manager's final step.
void PlayerCleanupRuntime();
void CleanupEngine();
/// Destroys every object: run-time objects, then assets, then the managers from slot 26
/// down, PlayerSettings last.
void CleanupAllObjects();
void CleanupEngineGraphics();

/// Destroys the loaded level's GameObjects (kept ones spared) and prints the time it took.
void DestroyWorld();
void ResetAfterLevelLoad();
