#pragma once
// What the device layer uses of shaders: a sub-program owning its device program and
// parameter layout, a pass that applies itself, and the built-in clear shader. The shader
// object model fills these in.
#include <cstdint>

#include "Runtime/GfxDevice/GpuProgramParameters.h"

class GpuProgram;
class Shader;
class ShaderChannelBindings;
class ShaderPropertySheet;
struct ShaderPassContext;

namespace Lumeric
{
class SubProgram
{
public:
    SubProgram() = default;
    /// The device destroys the device program first, then the layout goes.
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    void SetGpuProgram(GpuProgram* program) { m_GpuProgram = program; }
    GpuProgramParameters& GetParams() { return m_Params; }

private:
    GpuProgram* m_GpuProgram = nullptr;
    GpuProgramParameters m_Params;
};

class Pass
{
public:
    virtual ~Pass() = default;
    /// Applies the pass's render state, programs and properties on the device; returns the
    /// vertex channels its programs read.
    virtual const ShaderChannelBindings* ApplyPass(uint32_t stateKey, const ShaderPropertySheet* extraProperties,
                                                   ShaderPassContext& context, Shader* shader, int passIndex) = 0;
};
} // namespace Lumeric

class Shader
{
public:
    virtual ~Shader() = default;
    virtual int GetActiveSubShaderPassCount() const = 0;
    virtual Lumeric::Pass* GetActiveSubShaderPass(int index) = 0;

    /// The built-in "Internal-Clear.shader", or null when it is missing.
    static Shader* GetClearShader();
    /// Set by whoever loads the built-in resources.
    static void SetClearShader(Shader* shader);
};
