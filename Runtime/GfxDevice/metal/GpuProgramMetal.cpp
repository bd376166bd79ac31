#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
constexpr const char* kEntryPoint = "xlatMtlMain";
constexpr int kVertexProgramType = 23;
} // namespace

mtl::Library* CompileMetalLibrary(mtl::Device* device, const char* source)
{
    if (!device)
        return nullptr;
    mtl::Error* error = nullptr;
    mtl::Library* library = device->NewLibraryWithSource(source, nullptr, &error);
    if (error)
    {
        const char* description =
            error->localizedDescription.empty() ? "<unknown>" : error->localizedDescription.c_str();
        ErrorString(FormatString("%s\n%s\n\n", description, error->localizedFailureReason.c_str()).c_str());
        PrintLongText(source);
        error->Release();
    }
    return library;
}

GpuProgramMetal* GpuProgramMetal::Create(mtl::Device* device, int programType, const char* source)
{
    GpuProgramMetal* program = ORVEX_NEW(GpuProgramMetal, kMemGfxDevice)();
    program->CreateFromSource(device, programType, source);
    return program;
}

bool GpuProgramMetal::CreateFromSource(mtl::Device* device, int programType, const char* source)
{
    m_Stage = programType == kVertexProgramType ? 1 : 2;
    m_Function.Reset();
    if (mtl::Ref<mtl::Library> library = mtl::Ref<mtl::Library>::Adopt(CompileMetalLibrary(device, source)))
    {
        m_Function = mtl::Ref<mtl::Function>::Adopt(library->NewFunctionWithName(kEntryPoint));
        if (!m_Function)
            ErrorString(FormatString("Metal: Failed to get shader entry point '%s'\n", kEntryPoint).c_str());
    }
    m_NotSupported = !m_Function;
    return bool(m_Function);
}

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) {}

GpuProgram* CreateGpuProgramMetal(int programType, const char* source, GpuProgramCreationHolder&)
{
    const auto getDevice = GetOrvexShellFunctions().getMetalDevice;
    return GpuProgramMetal::Create(getDevice ? static_cast<mtl::Device*>(getDevice()) : nullptr, programType, source);
}
