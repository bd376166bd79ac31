#pragma once
// The UI toolkit's vertex lists: a managed List<UIVertex> split into one managed list per
// channel and built back from them through an index list. Lists are filled in place: the
// backing array is replaced only when it is too short, then the count is set and the
// version moves on.
#include "Runtime/Mono/ScriptingTypes.h"

/// positions, colours, uv0s, uv1s, normals and tangents get one element per vertex.
void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                          ScriptingObjectPtr tangents);
/// The index list becomes 0 .. n - 1 for the n vertices.
void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices);
/// One vertex per index, each channel read at that index. An index outside any channel list
/// raises ArgumentException naming it, before anything is written.
void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                          ScriptingObjectPtr tangents, ScriptingObjectPtr indices);
