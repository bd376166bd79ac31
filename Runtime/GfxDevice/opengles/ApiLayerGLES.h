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
class ContextCacheGLES;
struct GraphicsCaps;
struct DeviceStencilState;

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

enum
{
    kGLESMaxTextureUnits = 32,
    kGLESMaxVertexAttributes = 11,
    kGLESMaxUniformBufferBindings = 64,
    kGLESMaxTransformFeedbackBindings = 4,
    kGLESMaxStorageBufferBindings = 24,
    kGLESMaxAtomicCounterBindings = 8,
};

/// Framebuffer binding index of BindFramebuffer.
enum GLESFramebufferIndex
{
    kGLESDrawFramebuffer = 0,
    kGLESReadFramebuffer = 1,
};

/// How SetVertexAttribute hands the data to GL.
enum GLESAttributeKind : uint32_t
{
    kGLESAttributeFloat = 0,
    kGLESAttributeNormalized = 1,
    kGLESAttributeInteger = 2,
};

/// One attribute array as last specified.
struct VertexAttributeRecordGLES
{
    uint64_t pointer = 0; ///< data pointer or offset into the array buffer
    uint32_t stride = 0;
    uint32_t arrayBuffer = 0;
    uint32_t packed = 0; ///< kind, component count and component type
};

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

    // ---- the state cache: each setter skips a value the shadow already holds ----
    void Enable(GLESCapability capability);
    void Disable(GLESCapability capability);
    bool IsEnabled(GLESCapability capability) const { return (m_EnabledCapabilities >> capability) & 1; }
    /// UseProgram, the patch size of a tessellated program, and the device's dirty bits.
    void SelectProgram(GLuint program, bool usesPatches, int patchVertices);
    /// Index 0 draw, 1 read; both take the name where the context has only one target.
    void BindFramebuffer(int index, GLuint name);
    void BindBuffer(GLuint name, GLESBufferKind kind);
    void UnbindBuffer(GLESBufferKind kind);
    /// Also tells the device that its vertex input must be set again.
    void BindIndexBuffer(GLuint name);
    void BindDrawIndirectBuffer(GLuint name);
    void BindUniformBuffer(int index, GLuint name);
    void BindTransformFeedbackBuffer(int index, GLuint name);
    void BindStorageBuffer(int index, GLuint name);
    void BindAtomicCounterBuffer(int index, GLuint name);
    void BindVertexArray(GLuint name);
    /// Enables the array and points it at the data; componentType indexes the vertex types.
    void SetVertexAttribute(int index, GLuint arrayBuffer, int componentCount, GLESAttributeKind kind, int stride,
                            uint64_t pointer, int componentType);
    void DisableVertexAttribute(int index);
    /// 0 off, 1 front faces culled, 2 back faces culled.
    void SetCullMode(int mode);
    void SetWireframe(bool wireframe);
    void SetPatchVertices(int count);
    void SetStencilState(const DeviceStencilState* state, int reference);
    void SetActiveTextureUnit(int unit);
    /// On the active unit; dimension is a TextureDimension (2, 3 or 4).
    void BindTexture(GLuint name, int dimension);
    void BindTextureOnUnit(int unit, GLuint name, int dimension);
    void BindSampler(int unit, GLuint sampler);

    // ---- buffer storage: each binds the name to the kind's target first ----
    GLuint CreateBuffer(GLESBufferKind kind, GLsizeiptr size, const void* data, GLenum usage);
    void BufferData(GLuint name, GLESBufferKind kind, GLsizeiptr size, const void* data, GLenum usage);
    void BufferSubData(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapRange(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size, GLbitfield access);
    void Unmap(GLuint name, GLESBufferKind kind);
    void FlushMappedRange(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size);
    void CopyBufferRange(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                         GLsizeiptr size);
    /// Zero-fills the whole buffer.
    void ClearBuffer(GLuint name, GLESBufferKind kind);
    /// Zero-fills the range by clearing or, failing that, through a mapping; else nothing.
    void ClearBufferRange(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size);

    // ---- deletion that keeps the shadow true; each name is left invalid ----
    /// A bound framebuffer is replaced by the fallback (by 0 when that is the name itself).
    void DeleteFramebuffer(GLuint& name, GLuint fallback);
    void DeleteBuffer(GLuint& name);
    void DeleteTexture(GLuint& name);
    void DeleteSampler(GLuint& sampler);
    /// Leaves the name 0.
    void DeleteVertexArray(GLuint& name);

    /// Puts the context into the fixed default state and rebuilds the shadow from it.
    void InvalidateState(ContextCacheGLES& contexts);
    /// Whether the bound draw framebuffer is complete; nothing is reported.
    bool CheckFramebufferStatus() const;
    /// Whether that framebuffer is complete; the draw binding is left as it was.
    bool CheckFramebufferStatus(GLuint framebuffer);

    GLuint GetCurrentProgram() const { return m_CurrentProgram; }
    GLuint GetBoundFramebuffer(int index) const { return m_Framebuffers[index]; }
    GLuint GetBoundBuffer(GLESBufferKind kind) const { return m_Buffers[kind]; }
    GLuint GetBoundUniformBuffer(int index) const { return m_UniformBuffers[index]; }
    GLuint GetBoundVertexArray() const { return m_VertexArray; }
    int GetActiveTextureUnit() const { return int(m_ActiveTextureUnit); }
    GLuint GetBoundTexture(int unit) const { return m_Textures[unit]; }
    int GetBoundTextureDimension(int unit) const { return int(m_TextureDimensions[unit]); }
    uint32_t GetEnabledAttributes() const { return m_EnabledAttributes; }
    int GetCullMode() const { return int(m_CullMode); }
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
    GLESBufferKind ExactKind(GLESBufferKind kind) const;
    void BindIndexed(GLenum target, GLuint* shadow, int count, int index, GLuint name);
    void UnbindEverywhere(GLuint name, GLESBufferKind kind, bool exists);

    EnumTablesGLES* m_EnumTables;
    /// The process's record, which stays in one place for the life of the process.
    const GraphicsCaps* m_Caps;
    EnumTablesGLES* m_Translate;
    DebugOutputGLES* m_DebugOutput;
    GLESProcSource m_Source;
    GLuint m_CurrentProgram = 0;
    bool m_ProgramUsesPatches = false;
    GLuint m_Framebuffers[2] = {};
    GLuint m_Buffers[kGLESBufferKindCount] = {};
    GLuint m_UniformBuffers[kGLESMaxUniformBufferBindings] = {};
    GLuint m_TransformFeedbackBuffers[kGLESMaxTransformFeedbackBindings] = {};
    GLuint m_StorageBuffers[kGLESMaxStorageBufferBindings] = {};
    GLuint m_AtomicCounterBuffers[kGLESMaxAtomicCounterBindings] = {};
    GLuint m_VertexArray = 0;
    VertexAttributeRecordGLES m_Attributes[kGLESMaxVertexAttributes] = {};
    GLuint m_ContextVertexArray = 0;
    uint32_t m_EnabledAttributes = 0;
    uint32_t m_CullMode = 0;
    uint32_t m_PatchVertices = 0;
    const DeviceStencilState* m_StencilState = nullptr;
    uint32_t m_StencilReference = 0;
    uint64_t m_EnabledCapabilities = 0;
    uint32_t m_Wireframe = 0;
    uint32_t m_ActiveTextureUnit = 0;
    GLuint m_Textures[kGLESMaxTextureUnits] = {};
    uint32_t m_TextureDimensions[kGLESMaxTextureUnits];
    GLuint m_Samplers[kGLESMaxTextureUnits] = {};
    bool m_Caching = false;
};

/// The published layer of the current device; null before a GLES device initialises.
ApiLayerGLES* GetApiLayerGLES();
