#pragma once
// The SafeBinaryReader's command lists: script fields read by name against the stored type
// tree, with conversions of changed primitive types and registered former field names.
// Stored counts are bounded by the bytes left in the object and by 2^31 - 1 before
// anything is allocated; a refused count is corruption and reads as zero elements.
#include "Runtime/Mono/Serialization/SerializationCommands.h"

/// BuildScriptingCommands<SafeBinaryReader> for the command cache.
void BuildSafeBinaryReaderCommands(const SerializationBuildContext& context, SerializationCommandList& list);
