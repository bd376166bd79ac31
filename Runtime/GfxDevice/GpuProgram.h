#pragma once
// A platform shader program of one stage, the holder a shader pass creates its programs
// through, the common program factory behind GfxDevice::CreateGpuProgram, the test of which
// stored program types a device can use, and the source-text helpers of program reflection.
// The device that made a program destroys it (label GfxDevice).
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GpuProgramParameters;
class ShaderChannelBindings;
struct GraphicsCaps;

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    /// Binds the program with its prepared value buffer.
    virtual void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) = 0;
    virtual bool IsSupported() const { return !m_NotSupported; }

    int32_t GetProgramKind() const { return m_ProgramKind; }
    int32_t GetSecondKind() const { return m_SecondKind; }

protected:
    int32_t m_ProgramKind = -1; ///< the OpenGL ES program sets 6
    bool m_NotSupported = false; ///< set while creating, cleared once the program is usable
    int32_t m_SecondKind = 0;   ///< the Metal program sets 2
};

/// What the factory creates a program from; the shader pass keeps it. The parameter layout
/// and the channel bindings are made on first need and destroyed with the holder.
class GpuProgramCreationHolder
{
public:
    GpuProgramCreationHolder(const void* sourceData = nullptr, const char* shaderName = nullptr)
        : m_SourceData(sourceData), m_ShaderName(shaderName)
    {
    }
    ~GpuProgramCreationHolder();
    GpuProgramCreationHolder(const GpuProgramCreationHolder&) = delete;
    GpuProgramCreationHolder& operator=(const GpuProgramCreationHolder&) = delete;

    GpuProgramParameters& GetParams();
    ShaderChannelBindings& GetChannelBindings();
    bool HasParams() const { return m_Params != nullptr; }
    bool HasChannelBindings() const { return m_Bindings != nullptr; }
    const void* GetSourceData() const { return m_SourceData; }
    /// "<unknown>" when the shader has no name.
    const char* GetShaderName() const { return m_ShaderName && *m_ShaderName ? m_ShaderName : "<unknown>"; }

private:
    GpuProgramParameters* m_Params = nullptr;
    ShaderChannelBindings* m_Bindings = nullptr;
    const void* m_SourceData;
    const char* m_ShaderName;
};

/// 1 when programs of the stored type cannot run on the main-thread device (the pass skips
/// them silently), else 0.
int IsGpuProgramTypeUnsupported(int programType);
/// The same rule for a given renderer and capability record.
int IsGpuProgramTypeUnsupported(GfxDeviceRenderer renderer, const GraphicsCaps& caps, int programType);

/// The program families a back-end registers a constructor for.
enum GpuProgramFamily
{
    kGpuProgramFamilyGLSL = 0, ///< types 2 to 8 on OpenGL ES
    kGpuProgramFamilyMetal,    ///< types 23 and 24 on Metal
    kGpuProgramFamilyCount
};
typedef GpuProgram* (*GpuProgramConstructor)(int programType, const char* source, GpuProgramCreationHolder& holder);
/// Installed by the back-end that owns the family; null removes it.
void SetGpuProgramConstructor(GpuProgramFamily family, GpuProgramConstructor constructor);

/// The factory behind GfxDevice::CreateGpuProgram for a real device of `renderer`: null when
/// the device cannot make the type; an unrecognised type is logged.
GpuProgram* CreateGpuProgramForRenderer(GfxDeviceRenderer renderer, const GraphicsCaps& caps, int programType,
                                        const char* source, GpuProgramCreationHolder* holder);

/// The contents of every block of `source` opened by "#ifdef <keyword>" and white space,
/// up to its matching "#endif"; `rest` (when given) gets the source without those blocks.
/// An unterminated block is left in the rest.
EngineString ExtractIfdefBlocks(const char* keyword, const EngineString& source, EngineString* rest);

/// True when the name ends with "[0]" (at least four characters) or `elementCount` is above 1;
/// `endsWithIndex` tells whether it ends with "[0]".
bool IsArrayParameterName(const char* name, int length, int elementCount, bool* endsWithIndex);
