#pragma once
// The shader builder's check on Mesa: every GLES variant of a built shader compiled and
// linked on a headless OpenGL ES context, its texts cut and patched as the engine's device
// cuts and patches them.
#include <string>

#include "Tools/ShaderBuilder/ShaderBuilder.h"

/// Opens the headless EGL display and a context current on this thread, once; false, with
/// a note naming the tool that goes on without the check, when EGL or the surfaceless
/// platform is missing.
bool OpenShaderGLCheck(const char* tool);

/// False with "FILE(LINE): ... GL's info log" for the first variant whose vertex or
/// fragment text does not compile or whose program does not link. Needs OpenShaderGLCheck.
bool CheckShaderOnGL(const BuiltShader& built, const std::string& fileName, std::string& error);
