#pragma once
// The OpenGL ES program of one GLSL sub-program: the stage texts of its one-string source
// compiled and linked into one GL program, its vertex inputs bound to the fixed attribute
// locations, and its uniforms, blocks and samplers reflected into the parameter layout.
// Applying it sends the value buffer through a per-location cache of the last values sent.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class ShaderChannelBindings;

/// Program stage indices of the GL shader names and the stage flags.
enum GlslStageGLES
{
    kGlslStageVertex = 1,
    kGlslStageFragment = 2,
    kGlslStageGeometry = 3,
    kGlslStageHull = 4,
    kGlslStageDomain = 5,
    kGlslStageCount = 6,
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    GlslGpuProgramGLES(const char* source, GpuProgramCreationHolder& holder);
    ~GlslGpuProgramGLES() override;

    /// Programs of this device are applied by ApplyGpuProgramGLES.
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}

    GLuint GetGLName() const { return m_Program; }
    bool HasStage(int stage) const { return stage > 0 && stage < kGlslStageCount && m_StageFlags[stage] != 0; }
    bool UsesPatches() const { return HasStage(kGlslStageHull) || HasStage(kGlslStageDomain); }
    int GetPatchVertexCount() const { return m_PatchVertices; }
    /// 0 triangles, 1 triangle strip, 3 lines, 4 line strip, 5 points; -1 without a geometry stage.
    int GetGeometryInputTopology() const { return m_GeometryTopology; }

    /// Sends the first `components` words of `value` unless the location's entry holds them;
    /// type 0 as floats, any other as integers truncated from the floats.
    void SetUniformCached(int location, int components, int dataType, const float* value);

private:
    bool Build(const EngineString& source, ShaderChannelBindings& bindings);
    void BuildUniformCache(const GpuProgramParameters& params);

    GLuint m_Shaders[kGlslStageCount] = {};
    dynamic_array<uint32_t> m_UniformCache; ///< four words per location
    uint8_t m_StageFlags[kGlslStageCount] = {};
    GLuint m_Program = 0;
    int m_GeometryTopology = -1;
    int m_PatchVertices = 0;
};

/// The constructor the common program factory calls for types 2 to 8.
GpuProgram* CreateGlslGpuProgramGLES(int programType, const char* source, GpuProgramCreationHolder& holder);

/// Selects the program and sends the value buffer: global values through the cache,
/// constant-buffer values into the device's uniform-buffer set, then the textures.
void ApplyGpuProgramGLES(GlslGpuProgramGLES& program, const GpuProgramParameters& params, const uint8_t* buffer);

/// Fills the layout from the linked program, which must be the current one.
void ReflectProgramParametersGLES(GLuint program, GpuProgramParameters& params,
                                  GpuProgramParameters::NameList* names);

/// Binds the attribute names the vertex text uses to their locations and channels.
void BindVertexAttributesGLES(const EngineString& vertexText, ShaderChannelBindings& bindings, GLuint program);
