#pragma once
// The one object through which the OpenGL ES device and the other GLES parts talk to the
// driver: the entry-point table, the enum tables, the state it shadows and the API level.
// It wraps the calls whose use carries engine rules (draws, clears, shader and program
// checks with their failure output, labels, submission). One per device; Init publishes it.
// Every operation runs on the thread that owns the current GL context.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"

class ApiLayerGLES;

/// Where debug output is reported; stays off (the probe reports no debug output).
struct DebugOutputGLES
{
    explicit DebugOutputGLES(ApiLayerGLES& owner) : api(&owner) {}
    ApiLayerGLES* api;
    const char* function = nullptr;
    const char* file = nullptr;
    int line = 0;
};

/// The name a deleted shader or program is left with.
constexpr GLuint kGLESInvalidName = ~GLuint(0);

/// The shader stage names of compile failures, by stage index.
extern const char* const kGLESShaderStageNames[kGLESShaderStageCount];

class ApiLayerGLES
{
public:
    ApiLayerGLES();
    ~ApiLayerGLES();
    ApiLayerGLES(const ApiLayerGLES&) = delete;
    ApiLayerGLES& operator=(const ApiLayerGLES&) = delete;

    /// Where LoadEntryPoints looks; the system library unless set before Init.
    void SetProcSource(const GLESProcSource& source) { m_Source = source; }

    /// Publishes this layer, stores the level, loads the table, probes the capabilities,
    /// fills the enum tables and probes the render-texture formats. The level comes back as
    /// the probe leaves it (unchanged at ES levels).
    void Init(int& level);
    void LoadEntryPoints(int level);

    /// Whether the context lists the extension; false for every name under "no-extensions".
    bool QueryExtension(const char* name) const;
    /// Every extension name, each after one blank at ES 3 levels; the raw list at level 1.
    EngineString GetExtensionString() const;
    /// 0 vendor, 1 renderer, 2 version, 3 extensions; null for another index or no answer.
    const char* GetDriverString(int index) const;
    GLint GetInteger(GLenum name) const;

    /// 0 glFlush, 1 glFinish, anything else nothing.
    void Submit(int mode);
    void DrawArrays(GfxPrimitiveType topology, GLint firstVertex, GLsizei vertexCount, GLsizei instanceCount);
    /// 16-bit indices from the bound index buffer at the byte offset.
    void DrawElements(GfxPrimitiveType topology, uintptr_t indexByteOffset, GLsizei indexCount, GLint baseVertex,
                      GLsizei instanceCount);
    void DrawTransformFeedback(GfxPrimitiveType topology, GLsizei vertexCount);
    void DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t indirectByteOffset);
    /// The GL clear mask; write masks and scissor are the caller's business.
    void Clear(GLbitfield mask, const ColorRGBAf& color, float depth, GLint stencil);

    /// Creates, sources and compiles; the caller checks the result with CheckShader.
    GLuint CreateShader(int stage, const char* source);
    /// True when compiled; else prints the failure, deletes the shader and answers false.
    bool CheckShader(GLuint& shader);
    void DeleteShader(GLuint& shader);
    /// Vertex, tessellation control, tessellation evaluation, geometry, fragment (0 = absent).
    GLuint CreateGraphicsProgram(GLuint vertex, GLuint control, GLuint evaluation, GLuint geometry, GLuint fragment);
    GLuint CreateComputeProgram(GLuint compute);
    void LinkProgram(GLuint program);
    /// True when linked; else logs the failure, deletes the program and answers false.
    bool CheckProgram(GLuint& program);
    void UseProgram(GLuint program, bool usesPatches);
    void DeleteProgram(GLuint& program);

    /// Label kinds are those of EnumTablesGLES; nothing happens without label support.
    void SetObjectLabel(int kind, GLuint name, GLsizei length, const char* label);
    void GetObjectLabel(int kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* label);

    GLuint GetCurrentProgram() const { return m_CurrentProgram; }
    /// While false every cached setter issues its GL call.
    void SetCaching(bool caching) { m_Caching = caching; }
    bool IsCaching() const { return m_Caching; }
    const EnumTablesGLES& GetEnumTables() const { return *m_Translate; }

    GLESEntryPoints gl;

private:
    void* Resolve(const char* name) const;
    void Load(int slot, const char* name);
    void LoadIfEmpty(int slot, const char* name);
    GLenum TopologyMode(GfxPrimitiveType topology) const;

    EnumTablesGLES* m_EnumTables;
    EnumTablesGLES* m_Translate;
    DebugOutputGLES* m_DebugOutput;
    GLESProcSource m_Source;
    GLuint m_CurrentProgram = 0;
    bool m_ProgramUsesPatches = false;
    bool m_Caching = false;
};

/// The published layer of the current device; null before a GLES device initialises.
ApiLayerGLES* GetApiLayerGLES();
