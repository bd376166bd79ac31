#pragma once
// The TypeTreeGenerator's command lists: a script class's serialized fields declared as
// type-tree nodes below the object's root.
#include "Runtime/Mono/Serialization/SerializationCommands.h"

/// BuildScriptingCommands<TypeTreeGenerator> for the command cache.
void BuildTypeTreeGeneratorCommands(const SerializationBuildContext& context, SerializationCommandList& list);
