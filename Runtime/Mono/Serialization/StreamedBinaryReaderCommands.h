#pragma once
// The reader's command lists: the writer's stored form read back into the managed
// instance. Stored counts and lengths are bounded by the bytes left in the object's data
// and by 2^31 - 1 before anything is allocated; a refused count is corruption (the
// cursor fails, the corrupted-file error is logged once) and reads as zero elements.
#include "Runtime/Mono/Serialization/SerializationCommands.h"

class CachedReader;

/// BuildScriptingCommands<StreamedBinaryReader> for the command cache.
void BuildStreamedBinaryReaderCommands(const SerializationBuildContext& context,
                                       SerializationCommandList& list);

/// A stored u32 count, or 0 when it is above 2^31 - 1 or its elements (each at least
/// minimumElementSize bytes, at least 1) cannot fit in the bytes left.
int32_t ReadBoundedScriptingCount(CachedReader& in, size_t minimumElementSize);
