#pragma once
// Game managers: settings and services that exist once per game (GlobalGameManager,
// loaded from the global-managers file at start-up) or once per scene (LevelGameManager).
// Every manager is named after its class and reachable through the ManagerContext.
#include "Runtime/Objects/Object.h"

class GameManager : public Object
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(GameManager, Object)

    GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~GameManager() override {}

    /// Clears every ManagerContext slot that holds this manager.
    void CleanupBeforeDestroy() override;

    // ---- added operations, in table order ----
    /// Overridden by the navigation settings: whether it holds navigation data.
    virtual bool ShouldIgnoreInGarbageDependencyTracking() { return true; }
    virtual void ShutdownNetwork() {}
    virtual void UpdateNetwork() {}
};

class GlobalGameManager : public GameManager
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(GlobalGameManager, GameManager)

    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    /// The registered name of the object's class, e.g. "TimeManager".
    const char* GetName() const override { return GetClassName(); }
};

class LevelGameManager : public GameManager
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(LevelGameManager, GameManager)

    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName(); }
};

void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_LevelGameManager();
