#pragma once
// What the device layer uses of shaders: the active sub-shader's passes and the built-in
// clear shader. The shader asset fills these in.
#include <cstdint>

#include "Runtime/Shaders/LumericShader.h"

class GpuProgram;
class Shader;
class ShaderChannelBindings;
class ShaderPropertySheet;
struct ShaderPassContext;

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
