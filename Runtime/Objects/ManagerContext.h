#pragma once
// The fixed table of game managers: one slot per manager kind, so any code reaches a
// manager by index without a lookup. Main thread only; read without locking.
#include "Runtime/Objects/ClassIDs.h"

class Object;
class GameManager;

struct ManagerContext
{
    enum Index
    {
        kPlayerSettings = 0,
        kInputManager = 1,
        kTagManager = 2,
        kAudioManager = 3,
        kScriptMapper = 4,
        kMonoManager = 5,
        kGraphicsSettings = 6,
        kTimeManager = 7,
        kDelayedCallManager = 8,
        kPhysicsManager = 9,
        kBuildSettings = 10,
        kQualitySettings = 11,
        kResourceManager = 12,
        kNetworkManager = 13,
        kMasterServerInterface = 14,
        kNavMeshAreas = 15,
        kPhysics2DSettings = 16,
        kOnlineServiceSettings = 17,
        kClusterInputManager = 18,
        kRuntimeInitializeOnLoadManager = 19,
        kOnlineServiceManager0 = 20,
        kOnlineServiceManager1 = 21,
        kOnlineServiceManager2 = 22,
        kGlobalManagerCount = 23,
        kSceneSettings = 23,
        kRenderSettings = 24,
        kLightmapSettings = 25,
        kNavMeshSettings = 26,
        kManagerCount = 27,
    };

    Object* m_Managers[kManagerCount];
    ClassIDType m_ManagerClassIDs[kManagerCount];

    /// Resolves each slot's class by name; -1 for classes this engine does not register.
    void InitializeClassIDs();
    /// The class name a slot expects; null for the slots of classes outside this engine.
    static const char* GetManagerClassName(int index);
};

ManagerContext& GetManagerContext();

Object* GetManagerByIndex(int index);
inline Object* GetManagerPointerByIndex(int index)
{
    return GetManagerByIndex(index);
}
GameManager* GetGameManagerByIndex(int index);
inline bool IsManagerLoaded(int index)
{
    return GetManagerByIndex(index) != nullptr;
}
void SetManagerByIndex(int index, Object* manager);
/// The class ID a slot expects (-1 when none).
ClassIDType GetManagerClassIDByIndex(int index);

/// The engine runs only in play mode: always true.
bool IsPlaying();
