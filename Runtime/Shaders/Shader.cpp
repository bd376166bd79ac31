#include "Runtime/Shaders/Shader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace
{
Shader* g_ClearShader = nullptr;
}

Shader* Shader::GetClearShader() { return g_ClearShader; }
void Shader::SetClearShader(Shader* shader) { g_ClearShader = shader; }
