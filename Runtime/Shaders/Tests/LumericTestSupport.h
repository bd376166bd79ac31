/*
 * Stands in for the graphics device so that tests can see what the shader code asks of it. Each
 * state setter adds a letter to one shared string and keeps the state it was last given, so both
 * the sequence and the final values can be checked; nothing here clears them, so they build up
 * over a device's life. The free helpers make the keyword sets and variants that tests work with,
 * and a variant given back through DestroySubProgram is deleted there.
 */
#pragma once
// A device for the runtime-shader tests: it counts as a real device, makes a program from any
// code, one that fails when the code reads "fail", and disposes of sub-programs handed back.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/LumericProgram.h"

class TestGpuProgram : public GpuProgram
{
public:
    explicit TestGpuProgram(bool fails, int kind = -1)
    {
        m_NotSupported = fails;
        m_ProgramKind = kind;
    }
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

class ProgramTestDevice : public GfxDeviceNull
{
public:
    explicit ProgramTestDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLES3x) { SetRenderer(renderer); }

    GpuProgram* CreateGpuProgram(int programType, const char* source, void*) override
    {
        // Counted before the outcome is known, so a "none" request that yields null still adds
        // one.
        ++created;
        if (std::strcmp(source, "none") == 0)
            return nullptr;
        // The program type becomes the kind, and "fail" yields a real object marked unsupported
        // rather than null.
        return ORVEX_NEW(TestGpuProgram, kMemGfxDevice)(std::strcmp(source, "fail") == 0, programType);
    }
    void SetGpuProgramName(GpuProgram*, const char* name) override { lastName = name; }
    void DestroySubProgram(void* subProgram) override
    {
        ++destroyedSubPrograms;
        // The label must match the kMemShader that MakeVariant allocates with.
        ORVEX_DELETE(static_cast<Lumeric::SubProgram*>(subProgram), kMemShader);
    }

    void SetBlendState(const DeviceBlendState* state) override { order += "B"; blend = state; }
    void SetDepthState(const DeviceDepthState* state) override { order += "D"; depth = state; }
    void SetRasterState(const DeviceRasterState* state) override { order += "R"; raster = state; }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        order += "S";
        stencil = state;
        stencilRef = ref;
    }
    void SetShadersMainThread(const GpuProgramStages& stages, const ShaderPropertySheet*,
                              const ShaderPropertySheet*) override
    {
        order += "P";
        shaders = stages;
    }

    int created = 0;
    std::string order;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    // Starts at -1 so that a call with reference 0 differs from no call.
    int stencilRef = -1;
    GpuProgramStages shaders;
    int destroyedSubPrograms = 0;
    std::string lastName;
};

inline dynamic_array<uint8_t> ProgramCode(const char* text)
{
    dynamic_array<uint8_t> code;
    // strlen leaves out the terminating zero, so "ok" becomes two bytes.
    code.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + std::strlen(text));
    return code;
}

/// A variant of the given keywords made from `code`.
inline Lumeric::SubProgram* MakeVariant(const ShaderKeywordSet& keywords, const char* code = "ok", int type = 4)
{
    Lumeric::SubProgram* sub = ORVEX_NEW(Lumeric::SubProgram, kMemShader)(type, ProgramCode(code), nullptr);
    sub->SetKeywords(keywords);
    return sub;
}

inline ShaderKeywordSet Keywords(std::initializer_list<int> indices)
{
    ShaderKeywordSet set;
    for (int i : indices)
        set.Enable(i);
    return set;
}

inline std::vector<ShaderKeywordSet> ToVector(const dynamic_array<ShaderKeywordSet>& sets)
{
    return std::vector<ShaderKeywordSet>(sets.begin(), sets.end());
}
