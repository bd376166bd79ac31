#pragma once
// PartInfo: what the palette and the part icon show of a part: its icon and the index of its
// name in the language tables' part names.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Sprite.h"

namespace Game
{
struct PartInfo : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Sprite* icon;
    int32_t nameIndex;
};

void DeclarePartInfo(QuarnImage* image);
} // namespace Game
