#pragma once
// AbstractSpawner: an abstract script base with fields of its own and an abstract method;
// scripts derive from it (TimedSpawner), it has no components itself.
#include <cstdint>

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct AbstractSpawner : OrvexEngine::MonoBehaviour
{
    int32_t maxCount;
    OrvexEngine::GameObject* prefab;
    int32_t spawned;
};
} // namespace samples

void DeclareAbstractSpawner(QuarnImage* image);
