#pragma once
// The graphics device interface: every renderer, texture, mesh, camera and script-facing
// graphics call reaches the GPU through it. The base keeps what every back-end shares
// (built-in values, statistics, buffer lists, back-buffer surfaces, the ID counters) and
// gives the defaults; the operations without a base body are pure.
//
// Index of this file
//   1. Small records the operations take
//   2. GfxDevice, its operations in the order of GfxDeviceOperations.def
//   3. GfxThreadableDevice
//   4. The device registry and the free helpers
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Utilities/HandleAllocator.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"

class DynamicVBO;
struct BatchRendererEntry;
struct ComputeShaderParam;
struct ComputeShaderResources;
struct BatchVertexSource;
struct DynamicBatchState;
class GpuProgram;
class GpuProgramParameters;
class ShaderChannelBindings;
class ShaderPropertySheet;
class ThreadSharedObject;
class ImageView;
struct ImmediateModeState;
struct VertexDeclaration;

// ---------------------------------------------------------------------------------------
// 1. Small records the operations take

/// x, y, width, height in pixels.
struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const RectInt& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderHull = 3,
    kShaderDomain = 4,
    kShaderGeometry = 5,
    kShaderTypeCount = 6, ///< stage slots of a pass (index 0 unused by programs)
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip,
    kPrimitiveQuads,
    kPrimitiveLines,
    kPrimitiveLineStrip,
    kPrimitivePoints,
};

/// One texture binding of a stage: unit, sampler unit, texture.
struct GfxTextureBinding
{
    int32_t textureUnit = 0;
    int32_t samplerUnit = -1;
    TextureID texID;
};

/// Sampling of one texture (the device operation's argument form).
/// A texture a compute dispatch reads, on its unit with a sampler kind (0 to 3, 4 none).
struct GfxComputeTextureBinding
{
    TextureID texture;
    int32_t unit;
    int32_t samplerKind;
};

/// A compute buffer a dispatch reads or writes at a binding, with its atomic counter (-1 none).
/// Among random writes a bind point with the top bit set names an image unit and `id` a texture.
struct GfxComputeBufferBinding
{
    int32_t id;
    int32_t bindPoint;
    int32_t counterBinding;
    int32_t counterOffset;
};

struct GfxTextureSamplingParams
{
    int32_t filterMode = 1; ///< 0 point, 1 bilinear, 2 trilinear
    int32_t wrapMode = 0;   ///< 0 repeat, 1 clamp
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    bool hasMipMap = false;
    int32_t colorSpace = 0; ///< 0 gamma, 1 linear
};

/// A vertex stream of a draw: its buffer and stride in bytes.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

/// One index range of a draw.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0; ///< 0: not instanced
};

/// The per-stage programs and parameter layouts of a pass.
struct GpuProgramStages
{
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
};

typedef void (*GfxExternalCallback)(void* userData);
typedef void (*GfxAsyncJobFunc)(void* userData);

// ---------------------------------------------------------------------------------------
// 2. GfxDevice

class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice(); // 0 and 1 (complete and deleting)

    // Life cycle and state reset
    virtual void InvalidateState();                                                  // 2
    virtual void BeforeExternalCallback();                                           // 3
    virtual void AfterExternalCallback();                                            // 4
    virtual int GetAPILevel() const;                                                 // 5
    virtual void SetDeviceIntSetting(int value);                                     // 6
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0; // 7
    virtual void SetInvertProjectionMatrix(bool enable);                             // 8
    virtual void BlendBarrier();                                                     // 9

    // Render state
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;      // 10
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;      // 11
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0; // 12
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;   // 13
    virtual void SetBlendState(const DeviceBlendState* state) = 0;                   // 14
    virtual void SetRasterState(const DeviceRasterState* state) = 0;                 // 15
    virtual void SetDepthState(const DeviceDepthState* state) = 0;                   // 16
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0; // 17
    virtual void SetExtraStencilRefBits(uint32_t bits);                              // 18
    virtual void SetSRGBWrite(bool enable) = 0;                                      // 19
    virtual bool GetSRGBWrite() = 0;                                                 // 20
    virtual void SetInvertCulling(bool invert) = 0;                                  // 21
    virtual void SetForceCullMode(CullMode mode) = 0;                                // 22
    virtual void SetWireframe(bool wire) = 0;                                        // 23
    virtual bool GetWireframe() const = 0;                                           // 24

    // Matrices
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type); // 25
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;                       // 26
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;                        // 27
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;                  // 28
    virtual void GetWorldViewMatrix(Matrix4x4f& out) const = 0;                      // 29
    virtual void GetWorldMatrix(Matrix4x4f& out) const = 0;                          // 30
    virtual void GetViewMatrix(Matrix4x4f& out) const = 0;                           // 31
    virtual void GetProjectionMatrix(Matrix4x4f& out) const = 0;                     // 32
    virtual void GetDeviceProjectionMatrix(Matrix4x4f& out) const = 0;               // 33
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLClipSpace, bool invertY) const; // 34
    virtual void SetLODFade(float fade);                                             // 35
    virtual void SetOddNegativeScale(bool odd) = 0;                                  // 36

    // Viewport and scissor
    virtual void SetViewport(const RectInt& rect) = 0;                               // 37
    virtual RectInt GetViewport() const = 0;                                         // 38
    virtual void SetScissorRect(const RectInt& rect) = 0;                            // 39
    virtual void DisableScissor() = 0;                                               // 40
    virtual bool IsScissorEnabled() const = 0;                                       // 41
    virtual RectInt GetScissorRect() const = 0;                                      // 42

    // Shaders and programs
    virtual void SetTextures(ShaderType stage, int count, const GfxTextureBinding* textures) = 0; // 43
    virtual void SetTextureParams(TextureID texture, TextureDimension dim, const GfxTextureSamplingParams& params) = 0; // 44
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0; // 45
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);   // 46
    virtual GpuProgram* CreateGpuProgram(int programType, const char* source, void* creationHolder); // 47
    virtual void SetShadersMainThread(const GpuProgramStages& stages, const ShaderPropertySheet* localProperties,
                                      const ShaderPropertySheet* globalProperties) = 0; // 48
    virtual bool IsShaderActive(ShaderType stage) const = 0;                         // 49
    virtual void DestroySubProgram(void* subProgram) = 0;                            // 50
    virtual void DestroyGpuProgram(GpuProgram* program);                             // 51
    virtual void RegisterConstantBuffer(int nameID, int size, void* data);           // 52

    // Buffers, geometry and batching
    virtual GfxBuffer* CreateIndexBuffer();                                          // 53
    virtual GfxBuffer* CreateVertexBuffer();                                         // 54
    virtual void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                              bool sourceStaysValid = false); // 55
    virtual void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size); // 56
    virtual void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten);           // 57
    virtual void DeleteBuffer(GfxBuffer* buffer);                                    // 58
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout); // 59
    virtual void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             const ShaderChannelBindings* bindings);                 // 60
    /// Maps each instruction's buffer ranges and schedules its job, at most 64 to a batch.
    virtual void ScheduleGeometryJobs(GeometryJobFunc jobFunction, GeometryJobInstruction* instructions,
                                      int count);                                    // 61
    /// One dynamic-VBO chunk for all the instructions; the first one's fence stands for all.
    /// `chunkOut` receives the chunk to draw.
    virtual void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc jobFunction, GeometryJobInstruction* instructions,
                                                int count, GfxPrimitiveType topology,
                                                DynamicVBOChunkHandle* chunkOut);    // 62
    /// Waits for the fence's job and un-maps its memory; nothing for a fence not allocated.
    virtual void CompleteGeometryJob(uint32_t fence);                                // 63
    virtual void CompleteAllGeometryJobs();                                          // 64
    virtual void AddBatchStats(int triangles, int vertices, int draws);              // 65
    virtual bool BeginDynamicBatching(const ShaderChannelBindings* bindings, uint32_t channelMask, uint32_t stride,
                                      VertexDeclaration* declaration, int vertexCount, int indexCount,
                                      GfxPrimitiveType topology);                    // 66
    /// Appends one mesh's indices and world-space vertices; nothing unless a batch is open.
    virtual void DynamicBatchMesh(const BatchRendererEntry& entry, const BatchVertexSource& source,
                                  uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                  uint32_t indexCount, uint32_t fillFlags);          // 67
    virtual void EndDynamicBatching(TransformType type);                             // 68
    virtual void AddDynamicBatchStats(int triangles, int vertices, int draws);       // 69
    virtual void AddSetPassCallStat();                                               // 70
    virtual void ReleaseSharedMeshData(ThreadSharedObject* data);                    // 71
    virtual void ReleaseSharedTextureData(ThreadSharedObject* data);                 // 72
    virtual void ReleaseAsyncCommandArg(ThreadSharedObject* argument);               // 73
    virtual void* CreateGPUSkinPoseBuffer();                                         // 74
    virtual void DeleteGPUSkinPoseBuffer(void* poseBuffer);                          // 75
    virtual void UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount); // 76
    /// Skins `vertexCount` source vertices into `destination`; jobs wait for a call with `flush`.
    virtual void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer,
                           GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                           bool flush);                                              // 77

    // Render targets and surfaces
    virtual void SetRenderTargets(const GfxRenderTargetSetup& setup) = 0;            // 78
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
                                                        int depth, TextureDimension dim, int format, uint32_t flags); // 79
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
                                                        TextureDimension dim, int depthFormat, uint32_t flags); // 80
    virtual void DestroyRenderSurface(RenderSurfaceBase** surface);                  // 81
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0; // 82
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth); // 83
    virtual void DiscardContents(RenderSurfaceBase* surface) = 0;                    // 84
    virtual void ClearTargetDrawMarks();                                             // 85
    virtual void ClearSurfaceDrawMark(RenderSurfaceBase* surface);                   // 86
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const = 0;     // 87
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const = 0;              // 88
    virtual int GetActiveRenderTargetCount() const = 0;                              // 89
    virtual int GetCurrentTargetWidth() const;                                       // 90
    virtual int GetCurrentTargetHeight() const;                                      // 91
    virtual RenderSurfaceBase* GetBackBufferColorSurface();                          // 92
    virtual RenderSurfaceBase* GetBackBufferDepthSurface();                          // 93
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth); // 94
    virtual size_t RenderSurfaceStructMemorySize(bool colorSurface) const = 0;       // 95
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);                // 96
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);                   // 97
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) = 0; // 98
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) = 0; // 99
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;       // 100
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source); // 101
    virtual bool IsRenderTargetConfigValid(int width, int height) const;             // 102
    virtual void SetRenderSurfaceHint(RenderSurfaceBase* surface, int mode, int value) = 0; // 103

    // Textures
    virtual TextureID CreateTextureID();                                             // 104
    virtual void FreeTextureID(TextureID texture);                                   // 105
    virtual void RegisterNativeTexture(TextureID texture, void* nativeTexture);      // 106
    virtual void UnregisterNativeTexture(TextureID texture);                         // 107
    virtual void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, uint32_t dataSize,
                                 int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                 int usageMode, int colorSpace) = 0;                 // 108
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, uint32_t dataSize, int mipLevel,
                                        int x, int y, int width, int height, int format, int colorSpace) = 0; // 109
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, uint32_t dataSize, uint32_t faceDataSize,
                                   int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0; // 110
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, uint32_t dataSize, int width, int height,
                                 int depth, int format, int mipCount, uint32_t uploadFlags) = 0; // 111
    virtual void DeleteTexture(TextureID texture) = 0;                               // 112
    virtual void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                     int colorSpace, int32_t tileSize[2]);           // 113
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         int dataSize, int stride);                  // 114

    // Frame
    virtual bool PresentsAtFrameEnd() const = 0;                                     // 115
    virtual void BeginFrame() = 0;                                                   // 116
    virtual void EndFrame() = 0;                                                     // 117
    virtual void PresentFramePlatform() = 0;                                         // 118
    virtual void PresentFrame();                                                     // 119
    virtual void ResetDynamicVBOFrame(uint16_t frame);                               // 120
    virtual bool IsValidState() = 0;                                                 // 121
    virtual bool HandleInvalidState();                                               // 122
    virtual void ReservedStateHook(int argument);                                    // 123
    virtual void FinishRendering() = 0;                                              // 124
    virtual uint32_t InsertCPUFence();                                               // 125
    virtual uint32_t GetNextCPUFence();                                              // 126
    virtual void WaitOnCPUFence(uint32_t fence);                                     // 127
    virtual void AcquireThreadOwnership();                                           // 128
    virtual void ReleaseThreadOwnership();                                           // 129

    // Immediate mode
    virtual void ImmediateShape(int shape, float x, float y, float z, float size);   // 130
    virtual void ImmediateVertex(float x, float y, float z);                         // 131
    virtual void ImmediateNormal(float x, float y, float z);                         // 132
    virtual void ImmediateColor(float r, float g, float b, float a);                 // 133
    virtual void ImmediateTexCoordAll(float x, float y, float z);                    // 134
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);             // 135
    virtual void ImmediateBegin(GfxPrimitiveType type, const ShaderChannelBindings* bindings); // 136
    virtual void ImmediateEnd();                                                     // 137

    // Read-back and grabs
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0; // 138
    virtual bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                               int destY) = 0;                                       // 139
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                       int height) = 0;                              // 140
    virtual void BeforeDrawCall() = 0;                                               // 141
    virtual void ReservedDrawHook(int argument);                                     // 142
    virtual void OnDeviceCreated(bool callingFromRenderThread);                      // 143

    // Statistics
    virtual void BeginFrameStats();                                                  // 144
    virtual void BeginStatsTiming();                                                 // 145
    virtual void EndStatsTiming();                                                   // 146
    virtual void SaveStats();                                                        // 147
    virtual void RestoreStats();                                                     // 148
    virtual void SynchronizeStats();                                                 // 149

    virtual void SetGlobalDepthBias(float bias, float slopeBias);                    // 150
    virtual void SetTextureName(TextureID texture, const char* name);                // 151
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name); // 152
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);                 // 153
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);           // 154
    virtual void RecreateDeviceObjects() = 0;                                        // 155
    virtual void FlushCommands();                                                    // 156
    virtual int GetDefaultRTFormat() const;                                          // 157
    virtual int GetDefaultHDRRTFormat() const;                                       // 158
    virtual void* GetNativeGfxDevice();                                              // 159
    virtual void* GetNativeTexturePointer(TextureID texture);                        // 160
    virtual void InvokeDeviceEventCallbacks(int eventType);                          // 161
    virtual void InvokeExternalCallback(GfxExternalCallback function, void* userData); // 162

    // Compute and random-write targets
    virtual ComputeBufferID CreateComputeBufferID();                                 // 163
    virtual void FreeComputeBufferID(ComputeBufferID id);                            // 164
    virtual void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size); // 165
    virtual void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size); // 166
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset); // 167
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);          // 168
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);      // 169
    virtual void ClearRandomWriteTargets();                                          // 170
    virtual bool HasRandomWriteTargets() const;                                      // 171
    virtual void* CreateComputeProgram(const uint8_t* code, size_t size);            // 172
    virtual void DestroyComputeProgram(void*& program);                              // 173
    /// Copies what the linked program reflects into the kernel's tables; `update` keeps the
    /// kernel's own texture, buffer and image entries and moves them to the reflected bindings.
    virtual void ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update); // 174
    /// The uniform buffers of a kernel's constant buffers, as device handles (null when not made).
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers); // 175
    virtual void DestroyComputeConstantBuffers(int count, void** buffers);           // 176
    virtual void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags); // 177
    virtual void DestroyComputeBuffer(ComputeBufferID id);                           // 178
    /// Sets one plain uniform of a compute program from `size` bytes of values.
    virtual void SetComputeUniform(void* program, const ComputeShaderParam& uniform, size_t size,
                                   const void* data); // 179
    /// Uploads the buffers whose bit is set in `dirtyMask` from data + offsets[i] and binds
    /// every buffer with a non-negative binding.
    virtual void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, const uint8_t* data,
                                              const uint32_t* sizes, const uint32_t* offsets,
                                              const int32_t* bindings); // 180
    /// Binds what the next dispatch reads (textures, read-only buffers) and writes.
    virtual void UpdateComputeResources(int textureCount, const GfxComputeTextureBinding* textures, int bufferCount,
                                        const GfxComputeBufferBinding* buffers, int randomWriteCount,
                                        const GfxComputeBufferBinding* randomWrites); // 181
    virtual void ReservedComputeHook(void* argument);                                // 182
    virtual void DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ); // 183
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount); // 184
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset); // 185
    virtual void EnableDrawBuffer(int buffer);                                       // 186
    virtual void ForwardVREventA(void* argument);                                    // 187
    virtual void ForwardVREventB(void* argument);                                    // 188
    virtual void ForwardVREventC(void* argument);                                    // 189
    virtual int ReservedFlagQuery();                                                 // 190
    virtual int GetDeviceHashKey();                                                  // 191
    virtual int ReservedZeroQuery();                                                 // 192
    virtual int SetActiveDisplay(uint32_t displayIndex);                             // 193
    virtual void ProcessAsyncUploads(int timeSliceMS, int bufferSizeMB);             // 194
    virtual void SyncAsyncUpload(void* upload, uint32_t fence, int bufferSizeMB);    // 195
    virtual void CopyBuiltinShaderParams(const GfxDevice& other);                    // 196
    virtual void ExecuteAsync(GfxAsyncJobFunc function, void* userData, JobGroupHandle dependency); // 197
    virtual DynamicVBO* CreateDynamicVBO() = 0;                                      // 198

    // Not virtual: shared by every device.

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    void SetInsideFrame(bool inside) { m_InsideFrame = inside; }
    bool IsRecording() const { return m_IsRecording; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetInvertCulling() const { return m_InvertCulling; }
    CullMode GetForcedCullMode() const { return m_ForcedCullMode; }
    uint32_t GetExtraStencilRefBits() const { return m_ExtraStencilRefBits; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    int GetDeviceIntSetting() const { return m_DeviceIntSetting; }
    /// Told the rounded rectangle just before a viewport is set; nothing listens here.
    void NoteViewport(const RectInt&) {}

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    ImmediateModeState* GetImmediateModeState() const { return m_ImmediateMode; }

    /// Index 0: elements (-1, 0); index 1: (0xFF0000, 255). Refilled at the next power of two
    /// when the buffer holds fewer than `vertexCount` elements; the stride is 8.
    GfxBuffer* GetScratchVertexBuffer(int index, int vertexCount, uint32_t& stride);
    /// Created on first use through CreateDynamicVBO.
    DynamicVBO& GetDynamicVBO();
    /// Unique per device made in the process: caches of device objects tell devices apart by it.
    uint32_t GetSerial() const { return m_Serial; }
    void DeleteDynamicVBO();
    /// Links a new buffer into the list of its kind (moving it when linked elsewhere).
    void RegisterBuffer(GfxBuffer* buffer);
    void UnregisterBuffer(GfxBuffer* buffer);
    int GetBufferCount(GfxBufferTarget target) const;
    /// Frees the immediate-mode state and the scratch buffers; concrete destructors call it.
    void DestroyImmediateAndScratchBuffers();
    /// A fence ID for one geometry job, from the device's allocator.
    uint32_t CreateGeometryJobFence() { return m_FenceIDs.Allocate(); }
    /// Waits for the job under a fence's index: what the render thread does for the client,
    /// whose own allocator handed the fence out.
    void CompleteGeometryJobIndex(uint32_t index);
    const GeometryJobTable& GetGeometryJobTable() const { return m_GeometryJobs; }
    const DynamicBatchState& GetDynamicBatchState() const { return *m_DynamicBatch; }
    /// Set by the render thread while it replays the client's ScheduleGeometryJobs: the
    /// buffers given are the client's wrappers, and the real buffer inside each is mapped.
    void SetGeometryJobBuffersAreWrappers(bool wrappers) { m_GeometryJobBuffersAreWrappers = wrappers; }

    struct ProgramSlot
    {
        int32_t programID = -1;
        uint16_t words[2] = {};
        uint32_t extra = 0;
    };
    static constexpr int kProgramSlotCount = 6;

protected:
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void SetThreadable(bool threadable) { m_IsThreadable = threadable; }
    void SetRecording(bool recording) { m_IsRecording = recording; }

    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    GfxBuffer* m_ScratchVertexBuffers[2] = {};
    ProgramSlot* m_CurrentProgram[kProgramSlotCount];
    ProgramSlot m_ProgramSlots[kProgramSlotCount];
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    uint32_t m_ExtraStencilRefBits = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_InvertCulling = false;
    CullMode m_ForcedCullMode = kCullUnknown;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int m_DeviceIntSetting = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    ImmediateModeState* m_ImmediateMode = nullptr;
    HandleAllocator m_FenceIDs;
    GeometryJobTable m_GeometryJobs;
    DynamicBatchState* m_DynamicBatch = nullptr;
    DynamicVBO* m_DynamicVBO = nullptr;
    uint32_t m_Serial = NextDeviceSerial();
    static uint32_t NextDeviceSerial();
    GfxBufferLink* m_IndexBuffers = nullptr;
    GfxBufferLink* m_VertexBuffers = nullptr;
    bool m_GeometryJobBuffersAreWrappers = false;

private:
    void CompleteGeometryJobEntry(GeometryJobTable::Entry& entry);

    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
};

// ---------------------------------------------------------------------------------------
// 3. GfxThreadableDevice: a device a render thread may drive

class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() { SetThreadable(true); }

    /// Logs an error and binds nothing: threadable devices bind through SetShadersThreadable.
    void SetShadersMainThread(const GpuProgramStages& stages, const ShaderPropertySheet* localProperties,
                              const ShaderPropertySheet* globalProperties) override;

    virtual void SetRenderingFromWorkerThread(bool fromWorker);                      // 199
    virtual void SetShadersThreadable(const GpuProgramStages& stages, const uint8_t* const* paramBuffers) = 0; // 200
};

// ---------------------------------------------------------------------------------------
// 4. The registry and free helpers

namespace gfxdevice_detail
{
extern GfxDevice* g_MainDevice;
[[gnu::cold, gnu::noinline]] void ReportMissingGfxDevice();
} // namespace gfxdevice_detail

bool IsGfxDevice();
/// The main-thread device: the client when one exists, else the real device; null before
/// initialisation. Inline: every pass application and draw asks for it.
inline GfxDevice& GetGfxDevice()
{
    GfxDevice* device = gfxdevice_detail::g_MainDevice;
    if (__builtin_expect(device == nullptr, 0))
        gfxdevice_detail::ReportMissingGfxDevice();
    return *device;
}
GfxDevice* GetGfxDeviceUnchecked();
void SetGfxDevice(GfxDevice* device);
/// The registered real device, or the main-thread device when none is registered.
GfxDevice& GetRealGfxDevice();
GfxDevice* GetRealGfxDeviceUnchecked();
/// True when no real device is registered; else whether the calling thread owns it.
bool IsRealGfxDeviceThreadOwner();
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwner();
/// Destroys the registered real device (if any) and clears the pointer.
void DestroyRealGfxDevice();

/// A device allocated as the registry frees it (device label, aligned 16).
template <typename T, typename... Args>
T* NewGfxDevice(Args&&... args)
{
    return ORVEX_NEW(T, kMemGfxDevice)(static_cast<Args&&>(args)...);
}

enum ReloadDeviceResourcesFlags : uint32_t
{
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};

/// The texture and render-texture steps of ReloadDeviceResources, filled by the texture classes.
struct GfxDeviceResourceHooks
{
    void (*reloadAllTextures)() = nullptr;
    void (*releaseAllRenderTextures)() = nullptr;
    /// The asynchronous texture uploads that the base device operations run.
    void (*processAsyncUploads)(GfxDevice& device, int timeSliceMS, int bufferSizeMB) = nullptr;
    void (*syncAsyncUpload)(GfxDevice& device, void* upload, uint32_t fence, int bufferSizeMB) = nullptr;
    /// The RenderTextureFormat of the render texture registered under a texture ID (its
    /// depth texture's ID answers the depth format), -1 when none is: what a random-write
    /// image binding checks.
    int (*renderTextureFormatOf)(TextureID id) = nullptr;
};
GfxDeviceResourceHooks& GetGfxDeviceResourceHooks();
void ReloadDeviceResources(uint32_t flags);

/// Bottom-left origin to top-left origin, clipped to a target of the given height.
RectInt FlipRectVertically(const RectInt& rect, int targetHeight);
