#pragma once
// The reference remapper's command lists (references-only key 0x107): every engine-object
// reference a script instance holds, in its fields, arrays, lists, nested serializable
// classes and GUI styles, goes to the remapper's functor with the field's meta flags; each
// reference is then stored again as the object of the answered (or, without write-back,
// its own) instance ID.
#include "Runtime/Mono/Serialization/SerializationCommands.h"

/// BuildScriptingCommands<PPtrRemapper> for the command cache.
void BuildPPtrRemapperCommands(const SerializationBuildContext& context, SerializationCommandList& list);
