#pragma once
// Builds a shader asset from one of our authored sources: GLES sub-programs carry their GLSL
// as their text; each becomes a blob record and its body is rewritten to point at it.
#include <string>
#include <vector>

#include "Tools/ShaderBuilder/ShaderBlobBuilder.h"

struct BuiltShader
{
    StoredShaderAsset asset;
    std::string shaderName;
    /// The shaders its Fallback and Dependency lines name (UsePass names are "Shader/PASS").
    std::vector<std::string> dependencyNames;
    /// The blob's records in index order (for the GL check).
    std::vector<ShaderBlobRecord> records;
    /// The source line of each record's sub-program.
    std::vector<int> recordLines;
};

/// False with "FILE(LINE): message" in error on a parse error, a GLES vertex text without
/// both its VERTEX and FRAGMENT blocks, or a rewritten text that does not read back with a
/// sub-shader; out is left as it was.
bool BuildShaderFromSource(const std::string& source, const std::string& fileName, BuiltShader& out,
                           std::string& error);
