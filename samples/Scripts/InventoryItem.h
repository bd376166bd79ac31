#pragma once
// InventoryItem: a serializable class nested in scripts, holding a struct, an enum, a list
// and a further nested class of its own kind one level down.
#include <cstdint>

#include "Platform/Quarn/QuarnCollections.h"
#include "samples/Scripts/ItemStats.h"
#include "samples/Scripts/TeamColor.h"

namespace samples
{
struct ItemTag;
struct InventoryItem : QuarnObject
{
    QuarnString* name;
    int32_t count;
    float weight;
    ItemStats stats;
    TeamColor color;
    QuarnList* tags; ///< List<string>
    ItemTag* tag;
};

/// A serializable class one level further in.
struct ItemTag : QuarnObject
{
    QuarnString* label;
    int32_t priority;
};
} // namespace samples

void DeclareInventoryItem(QuarnImage* image);
