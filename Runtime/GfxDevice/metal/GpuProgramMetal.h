#pragma once
// One shader stage compiled from Metal shading-language source at run time. A program whose
// source does not compile, or lacks its entry point, is kept but reports itself unsupported.
#include <string>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

/// Compiles `source` on `device`; on failure logs the error's description and reason, then
/// the source, and answers null. +1 reference otherwise.
mtl::Library* CompileMetalLibrary(mtl::Device* device, const char* source);

class GfxDeviceMetal;
class GpuProgramParameters;

/// Writes one value list of a property buffer (parameter index, value; until index -1) into
/// `block` of `blockSize` bytes with each parameter's declared type; a value that would end
/// past the block is skipped. Answers the position after the list's terminator, or null when
/// the buffer names a parameter the list lacks.
const uint8_t* WriteMetalConstantValues(uint8_t* block, uint32_t blockSize, const GpuProgramValueParam* params,
                                        size_t paramCount, const uint8_t* position);

class GpuProgramMetal : public GpuProgram
{
public:
    /// Types 23 (vertex) and 24 (fragment); any other type compiles as a fragment program.
    static GpuProgramMetal* Create(mtl::Device* device, int programType, const char* source);

    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;
    /// Writes the values into `device`'s constant block for this stage and binds the textures.
    const uint8_t* Apply(GfxDeviceMetal& device, const GpuProgramParameters& params, const uint8_t* buffer);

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
