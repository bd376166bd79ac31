#pragma once
// GPU skinning on OpenGL ES 3: a skinned renderer's bone matrices go into a pose buffer, and a
// generated vertex shader moves the mesh's vertices by them and writes position, normal and
// tangent into the destination vertex buffer through transform feedback, rasterisation off.
//
// Index of this file
//   1. Bone-upload methods
//   2. Pose buffers
//   3. Programs, jobs and the flush
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

class DataBufferGLES;

// ---------------------------------------------------------------------------------------
// 1. Bone-upload methods

/// How bones reach the shader; each bone is 12 floats, the first three rows of its matrix.
class TFMethod
{
public:
    enum Kind : int32_t
    {
        kUniformArray = 0,
        kUniformBlock = 1,
        kTexture = 2,
    };
    explicit TFMethod(Kind kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    /// Where the caller writes `count` floats.
    virtual float* Staging(uint32_t count) = 0;
    /// Makes the written floats visible to the shader.
    virtual void Upload(ApiLayerGLES& api) = 0;
    /// The program's bone location (array, texture) or block index (block).
    virtual void Bind(ApiLayerGLES& api, GLint locationOrIndex) = 0;
    virtual void AfterDraw(ApiLayerGLES& api) = 0;
    virtual bool CanHandle(uint32_t capacity) const = 0;
    Kind GetKind() const { return m_Kind; }

private:
    Kind m_Kind;
};

class UniformTFMethod : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kUniformArray) {}
    float* Staging(uint32_t count) override;
    void Upload(ApiLayerGLES&) override {}
    void Bind(ApiLayerGLES& api, GLint location) override;
    void AfterDraw(ApiLayerGLES&) override {}
    bool CanHandle(uint32_t capacity) const override;
    /// (vertex uniform components / 4 - 10) / 3: the bones that fit beside the other uniforms.
    static bool Fits(uint32_t capacity);

private:
    dynamic_array<float> m_Floats{kMemGfxDevice};
};

class UniformBufferTFMethod : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kUniformBlock) {}
    ~UniformBufferTFMethod() override;
    float* Staging(uint32_t count) override;
    void Upload(ApiLayerGLES& api) override;
    void Bind(ApiLayerGLES& api, GLint blockIndex) override;
    void AfterDraw(ApiLayerGLES& api) override;
    bool CanHandle(uint32_t capacity) const override { return Fits(capacity); }
    static bool Fits(uint32_t capacity);
    DataBufferGLES* GetBuffer() const { return m_Buffer; }

private:
    DataBufferGLES* m_Buffer = nullptr;
    void* m_Mapped = nullptr;
};

class TextureTFMethod : public TFMethod
{
public:
    explicit TextureTFMethod(ApiLayerGLES& api);
    ~TextureTFMethod() override;
    float* Staging(uint32_t count) override;
    void Upload(ApiLayerGLES& api) override;
    void Bind(ApiLayerGLES& api, GLint location) override;
    void AfterDraw(ApiLayerGLES& api) override;
    bool CanHandle(uint32_t capacity) const override;
    uint32_t GetTextureHeight(int index) const { return m_Heights[index]; }
    int GetCurrent() const { return m_Current; }

private:
    ApiLayerGLES* m_Api;
    GLuint m_Textures[3] = {};
    uint32_t m_Heights[3] = {};
    uint32_t m_Rows = 0;
    int m_Current = 0;
    dynamic_array<float> m_Floats{kMemGfxDevice};
};

// ---------------------------------------------------------------------------------------
// 2. Pose buffers

class GPUSkinPoseBuffer
{
public:
    virtual ~GPUSkinPoseBuffer() = default;
    virtual uint32_t GetBoneCapacity() const = 0;
};

class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    ~TransformFeedbackSkinPoseBuffer() override;
    uint32_t GetBoneCapacity() const override { return m_Capacity; }
    TFMethod* GetMethod() const { return m_Method; }
    /// Rounds the bone count up to 8, replaces a method that cannot hold that, writes the bones.
    void Update(ApiLayerGLES& api, const Matrix4x4f* bones, int boneCount);

private:
    uint32_t m_Capacity = 0;
    TFMethod* m_Method = nullptr;
};

// ---------------------------------------------------------------------------------------
// 3. Programs, jobs and the flush

/// bones per vertex × 65536 + channel mask + capacity × 2^25 + method kind × 2^19.
uint64_t GetTransformFeedbackProgramKey(int bonesPerVertex, uint32_t channelMask, uint32_t capacity, int methodKind);
/// The generated GLSL ES 3.00 vertex shader of a key's parts.
std::string GenerateTransformFeedbackVertexShader(int bonesPerVertex, uint32_t channelMask, uint32_t capacity,
                                                  int methodKind);

struct TransformFeedbackProgramGLES
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLint bones = -1; ///< location, or block index of the uniform block method
};

/// Everything one skinning draw needs.
struct TransformFeedbackSkinJob
{
    VertexStreamSource source;
    GfxBuffer* skinStream = nullptr;
    TransformFeedbackSkinPoseBuffer* pose = nullptr;
    GfxBuffer* destination = nullptr;
    int vertexCount = 0;
    int bonesPerVertex = 0;
    uint32_t channelMask = 0;
    const TransformFeedbackProgramGLES* program = nullptr;
};

/// The device's skinning: finds or makes the key's program, queues the job and, with `flush`,
/// draws every queued job ordered by program.
void SkinOnGPUGLES(GfxDevice& device, ApiLayerGLES& api, const TransformFeedbackSkinJob& job, bool flush);
/// Deletes the shared fragment shader and every cached program.
void ClearTransformFeedbackPrograms(ApiLayerGLES& api);
size_t GetTransformFeedbackProgramCount();
