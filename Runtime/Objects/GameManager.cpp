/*
 * Registers the three manager base classes and, before a manager is destroyed, empties each
 * ManagerContext slot still pointing to it.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Objects/ManagerContext.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(GameManager, Object)
ORVEX_IMPLEMENT_OBJECT_CLASS(GlobalGameManager, GameManager)
ORVEX_IMPLEMENT_OBJECT_CLASS(LevelGameManager, GameManager)

void GameManager::CleanupBeforeDestroy()
{
    for (int i = 0; i < ManagerContext::kManagerCount; i++)
        if (GetManagerByIndex(i) == this)
            SetManagerByIndex(i, nullptr);
}
