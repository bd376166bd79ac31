#pragma once
// From a shader's text to its runtime form: parse, then convert the description's
// properties, sub-shaders, passes, render state and program variants. Variants may come
// from binary sub-program records in the shader asset's blob; those are read here.
#include <cstdint>
#include <memory>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/Lumeric/ParserShaderDescription.h"

class GpuProgramParameters;
class Shader;

namespace Lumeric
{
class ParsedShader;
class SubShader;
class Pass;
class PassState;
class Program;
class SubProgram;
class ShaderErrors;

/// Shader instance IDs the asset depends on; lookups by name append to it.
typedef dynamic_array<int32_t> ShaderDependencyList;

enum
{
    kBinarySubProgramMagic = 201509030, ///< 0x0C02C8A6
};

/// A new runtime form or null. The description comes back through outDescription (null when
/// the parse failed); the caller destroys it with DestroyParserShader.
ParsedShader* CreateParsedShader(const char* text, size_t length, ShaderDependencyList& dependencyList,
                                 bool useDependencyListOnly, ParserShader** outDescription, ShaderErrors& errors,
                                 int rendererType, Shader* shader);
ParsedShader* ConvertParserShader(const ParserShader& description, ShaderDependencyList& dependencyList,
                                  bool useDependencyListOnly, ShaderErrors& errors, Shader* shader);
/// Null when the sub-shader must go (a use pass found nothing, or could not be split).
SubShader* ConvertParserSubShader(const ParserSubShader& parsed, ShaderDependencyList& dependencyList,
                                  bool useDependencyListOnly, ShaderErrors& errors, Shader* shader);
/// Null for a deferred pass on a device without deferred passes.
Pass* ConvertParserPass(const ParserPass& parsed, Shader* shader);
Pass* ConvertParserGrabPass(const ParserGrabPass& parsed);
void ConvertPassState(const ParserRenderState& parsed, const ParserTagMap& tags, PassState& state,
                      dynamic_array<int32_t>& usedPropertyIds);
Program* CreateProgramForStage(const ParserSubProgramList& list, int slot, int gpuProgramId,
                               dynamic_array<int32_t>* usedPropertyIds, Shader* shader);
SubProgram* CreateSubProgram(const ParserSubProgram& parsed, dynamic_array<int32_t>* usedPropertyIds,
                             Shader* shader);
void AddParserParams(GpuProgramParameters& params, const std::vector<ParserMatrixParam>& matrixParams,
                     const std::vector<ParserVectorParam>& vectorParams, int constantBufferIndex,
                     dynamic_array<int32_t>* usedPropertyIds);
/// True when the device can make programs of the type; an unrecognised type is logged.
bool CheckGpuProgramTypeSupported(int gpuProgramType, Shader* shader);

/// A record of [start, end) read in full, or null when it is not one or ends early.
std::unique_ptr<ParserSubProgram> ReadBinarySubProgram(const uint8_t* start, const uint8_t* end);
/// The record's program type without reading the rest; 0 when it is not a record.
uint32_t PeekBinarySubProgramType(const uint8_t* start, const uint8_t* end);
} // namespace Lumeric
