// Fuzz target over the shader language's front end: every input is a shader text that goes
// through ParseShaderDescription for a renderer that keeps every sub-program and for OpenGL
// ES 3, which filters them by the device's platform name.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Lumeric/ShaderParser.h"
#include "Runtime/Shaders/LumericShader.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

bool Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    SetConsolePrintHook(&Silence);
    GetGraphicsCaps().gles.shaderTag = "gles3 ";
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Started = Start();
    (void)s_Started;
    for (int renderer : {4, 11})
    {
        Lumeric::ShaderErrors errors;
        Lumeric::ParserShader* shader =
            Lumeric::ParseShaderDescription(reinterpret_cast<const char*>(data), size, renderer, &errors);
        Lumeric::DestroyParserShader(shader);
    }
    return 0;
}
