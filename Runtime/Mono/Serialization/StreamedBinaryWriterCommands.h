#pragma once
// The writer's command lists: every field in native byte order, no names, 1- and 2-byte
// values, their arrays and strings followed by alignment to 4.
#include "Runtime/Mono/Serialization/SerializationCommands.h"

/// BuildScriptingCommands<StreamedBinaryWriter> for the command cache.
void BuildStreamedBinaryWriterCommands(const SerializationBuildContext& context,
                                       SerializationCommandList& list);
