#include "Runtime/Shaders/Shader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace
{
Shader* g_ClearShader = nullptr;
}

Lumeric::SubProgram::~SubProgram()
{
    if (m_GpuProgram)
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
    m_GpuProgram = nullptr;
}

Shader* Shader::GetClearShader() { return g_ClearShader; }
void Shader::SetClearShader(Shader* shader) { g_ClearShader = shader; }
