#pragma once
// The shader language's parser: text in, a ParserShader out. One parse at a time, on the
// thread that loads shaders.
#include <cstddef>
#include <cstdint>

#include "Runtime/Shaders/Lumeric/ParserShaderDescription.h"

namespace Lumeric
{
class ShaderErrors;

/// A new description, or null when the parse failed (its messages stay in errors). Errors
/// that did not stop the parse leave the description in place. The caller destroys the
/// result with DestroyParserShader. A UTF-8 byte-order mark is skipped. The shader's name
/// becomes the current shader name (LumericProgram.h) as soon as it is read and stays so.
ParserShader* ParseShaderDescription(const char* text, size_t length, int rendererType, ShaderErrors* errors);

/// Whether a named sub-program is meant for another renderer than rendererType (an absent
/// name never is). OpenGL ES and desktop GL keep names that contain an entry of the device's
/// shader-platform names ("gles ", "gles3 ", "glcore ").
bool IsSubProgramForOtherPlatform(int rendererType, const char* name);

/// Module start-up and clean-up, run by the start-up registry.
void InitializeShaderParser();
void CleanupShaderParser();
} // namespace Lumeric
