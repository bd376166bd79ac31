/*
 * Keeps one process-wide table of manager pointers and, beside it, the class ID expected in each
 * slot, both addressed by the same index. InitializeClassIDs fills the IDs from class names;
 * managers are stored through SetManagerByIndex and read back by index. The index functions answer
 * null or -1 outside the table.
 */
#include "Runtime/Objects/ManagerContext.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Object.h"

namespace
{
// Zero-initialised at program start: every slot empty.
ManagerContext s_ManagerContext;

// Slots 17 and 20-22 belong to online services outside this engine; 18 and 23 name
// classes this engine does not have either.
const char* const kManagerClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings",    "InputManager",     "TagManager",        "AudioManager",
    "ScriptMapper",      "MonoManager",      "GraphicsSettings",  "TimeManager",
    "DelayedCallManager", "PhysicsManager",  "BuildSettings",     "QualitySettings",
    "ResourceManager",   "NetworkManager",   "MasterServerInterface", "NavMeshAreas",
    "Physics2DSettings", nullptr,            "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    nullptr,             nullptr,            nullptr,             "SceneSettings",
    "RenderSettings",    "LightmapSettings", "NavMeshSettings",
};

inline bool IsValidIndex(int index)
{
    return index >= 0 && index < ManagerContext::kManagerCount;
}
} // namespace

const char* ManagerContext::GetManagerClassName(int index)
{
    return IsValidIndex(index) ? kManagerClassNames[index] : nullptr;
}

// Looks classes up by name, so they must be registered first. The name table has to follow the
// Index enum: entry 16 and kPhysics2DSettings belong together.
void ManagerContext::InitializeClassIDs()
{
    // Slots without a name, such as 17 and 20, are skipped below and keep this -1.
    for (int i = 0; i < kManagerCount; i++)
        m_ManagerClassIDs[i] = -1;
    for (int i = 0; i < kManagerCount; i++)
        if (kManagerClassNames[i])
            m_ManagerClassIDs[i] = Object::StringToClassID(kManagerClassNames[i]);
}

ManagerContext& GetManagerContext()
{
    return s_ManagerContext;
}

Object* GetManagerByIndex(int index)
{
    Assert(IsValidIndex(index));
    return IsValidIndex(index) ? s_ManagerContext.m_Managers[index] : nullptr;
}

GameManager* GetGameManagerByIndex(int index)
{
    // The cast is unchecked, so the slot must hold a GameManager or null.
    return static_cast<GameManager*>(GetManagerByIndex(index));
}

// Stores the pointer only: the previous manager is not deleted, and null empties the slot.
void SetManagerByIndex(int index, Object* manager)
{
    Assert(IsValidIndex(index));
    if (IsValidIndex(index))
        s_ManagerContext.m_Managers[index] = manager;
}

ClassIDType GetManagerClassIDByIndex(int index)
{
    return IsValidIndex(index) ? s_ManagerContext.m_ManagerClassIDs[index] : -1;
}

bool IsPlaying()
{
    return true;
}
