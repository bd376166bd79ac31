#pragma once
// A platform shader program of one stage. Devices derive their programs from it; the
// device that made a program destroys it (label GfxDevice).
#include <cstdint>

class GpuProgramParameters;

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

protected:
    int32_t m_ProgramKind = -1;
    bool m_NotSupported = false;
    int32_t m_SecondKind = 0;
};
