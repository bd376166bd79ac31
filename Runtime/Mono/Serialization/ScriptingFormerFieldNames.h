#pragma once
// Former names of script fields, from their FormerlySerializedAs attributes, entered into
// the serializer's rename table so that data stored under an old name reads into the field.
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

/// Walks every class of the images; call on the main thread while the assemblies load,
/// before anything is read. A class's names are entered once.
void RegisterScriptingFormerFieldNames(const std::vector<ScriptingImagePtr>& images);
