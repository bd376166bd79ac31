#pragma once
// The shader language's parser: text in, a ParserShader out. One parse at a time, on the
// thread that loads shaders.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Shaders/Lumeric/ParserShaderDescription.h"

namespace Lumeric
{
class ShaderErrors;

/// A new description, or null when the parse failed (its messages stay in errors). Errors
/// that did not stop the parse leave the description in place. The caller destroys the
/// result with DestroyParserShader. A UTF-8 byte-order mark is skipped.
ParserShader* ParseShaderDescription(const char* text, size_t length, int rendererType, ShaderErrors* errors);

/// Whether a named sub-program is meant for another renderer than rendererType (an absent
/// name never is). OpenGL ES and desktop GL keep names that contain an entry of the device's
/// shader-platform names ("gles ", "gles3 ", "glcore ").
bool IsSubProgramForOtherPlatform(int rendererType, const char* name);

/// The name of the shader parsed last; the conversion, the tags and the shader asset read it.
const EngineString& GetCurrentShaderName();
void SetCurrentShaderName(const char* name);
/// Empties the name and frees its storage (the shader asset's class clean-up).
void ClearCurrentShaderName();

/// Module start-up and clean-up, run by the start-up registry.
void InitializeShaderParser();
void CleanupShaderParser();
} // namespace Lumeric
