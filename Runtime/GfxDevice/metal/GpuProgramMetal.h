#pragma once
// One shader stage compiled from Metal shading-language source at run time. A program whose
// source does not compile, or lacks its entry point, is kept but reports itself unsupported.
#include <string>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GpuProgram.h"

/// Compiles `source` on `device`; on failure logs the error's description and reason, then
/// the source, and answers null. +1 reference otherwise.
mtl::Library* CompileMetalLibrary(mtl::Device* device, const char* source);

class GpuProgramMetal : public GpuProgram
{
public:
    /// Types 23 (vertex) and 24 (fragment); any other type compiles as a fragment program.
    static GpuProgramMetal* Create(mtl::Device* device, int programType, const char* source);

    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;

    bool CreateFromSource(mtl::Device* device, int programType, const char* source);
    mtl::Function* Function() const { return m_Function.Get(); }
    int Stage() const { return m_Stage; }
    const std::string& Name() const { return m_Name; }
    void SetName(const char* name) { m_Name = name ? name : ""; }

private:
    GpuProgramMetal() { m_SecondKind = 2; }
    mtl::Ref<mtl::Function> m_Function;
    std::string m_Name;
    int m_Stage = 2; ///< 1 vertex, 2 fragment
};

/// The factory's constructor for the Metal family, over the system's Metal device.
GpuProgram* CreateGpuProgramMetal(int programType, const char* source, GpuProgramCreationHolder& holder);
