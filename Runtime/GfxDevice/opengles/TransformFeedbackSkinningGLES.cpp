/*
 * Skins vertices on the GPU by running them as points through a generated vertex shader and
 * capturing the results into the destination vertex buffer with transform feedback. A pose update
 * picks one way to deliver bone matrices (plain uniforms, a uniform block or a float texture),
 * converts them to three rows each and stages them. A skinning request then looks up or builds the
 * program matching its vertex layout, bone capacity and delivery kind, and is queued until a flush
 * draws the queue. The pose must be updated before it is requested, since a request whose pose has
 * no method is dropped. Queued jobs point into the program cache, so cache and queue are emptied
 * together.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"

namespace
{
// A bone is stored as the three rows of an affine matrix, four floats each; the shader supplies
// the constant fourth row (0, 0, 0, 1).
constexpr int kBoneFloats = 12;
constexpr int kUniformBufferUsageClass = 8;
constexpr int kGLESStageVertex = 0;
constexpr int kGLESStageFragment = 4;
} // namespace

// ---------------------------------------------------------------------------------------
// 1. Bone-upload methods

float* UniformTFMethod::Staging(uint32_t count)
{
    m_Floats.resize_uninitialized(count);
    return m_Floats.data();
}

// Uniform values belong to the program, and several poses can share one program, so the whole
// array is sent again for each job just before its draw. A capacity of 8 gives 96 floats, sent as
// 24 vec4.
void UniformTFMethod::Bind(ApiLayerGLES& api, GLint location)
{
    api.gl.glUniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data());
}

bool UniformTFMethod::Fits(uint32_t capacity)
{
    // The limit counts float components: four make a vec4, ten vec4 are held back, and a bone
    // takes three. With 1024 components that is (256 - 10) / 3 = 82, so a capacity of 80 fits and
    // 88 does not. Signed arithmetic lets a tiny limit go negative and reject everything instead
    // of wrapping.
    const int64_t limit = (int64_t(GetGraphicsCaps().gles.maxVertexUniforms) / 4 - 10) / 3;
    return int64_t(capacity) < limit;
}

bool UniformTFMethod::CanHandle(uint32_t capacity) const
{
    return Fits(capacity);
}

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer)
        m_Buffer->Release();
}

bool UniformBufferTFMethod::Fits(uint32_t capacity)
{
    const CapsGLES& g = GetGraphicsCaps().gles;
    // A bone takes 48 bytes, which is 12 floats with no std140 padding because the block is an
    // array of vec4. A 16384-byte block holds 341 bones, so 336 is the largest multiple of 8 that
    // fits.
    return g.useUniformBuffersForConstants && uint32_t(g.maxUniformBlockSize / 48) >= capacity;
}

// Gives up the buffer held from the previous update and takes one from the pool. The returned
// pointer is mapped memory, valid only until Upload unmaps it, and is null if the mapping yields
// none.
float* UniformBufferTFMethod::Staging(uint32_t count)
{
    if (m_Buffer)
        m_Buffer->Release();
    const int bytes = int(count * 4);
    m_Buffer = DataBufferPoolGLES::Get().Acquire(bytes, kUniformBufferUsageClass, false);
    m_Buffer->EnsureSize(bytes);
    // Invalidating discards the old contents, so whatever the caller leaves unwritten is undefined
    // and must not be read by the shader.
    m_Mapped = m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    return static_cast<float*>(m_Mapped);
}

void UniformBufferTFMethod::Upload(ApiLayerGLES&)
{
    if (!m_Buffer)
        return;
    // The buffer has to be unmapped before a draw may read it. A failed mapping left nothing to
    // unmap.
    if (m_Mapped)
        m_Buffer->Unmap();
    m_Mapped = nullptr;
    m_Buffer->MarkWritten();
}

// The location is not needed: CreateProgram has tied the program's block to binding slot 0, the
// slot used here.
void UniformBufferTFMethod::Bind(ApiLayerGLES& api, GLint)
{
    if (m_Buffer)
        api.BindUniformBuffer(0, m_Buffer->GetName());
}

void UniformBufferTFMethod::AfterDraw(ApiLayerGLES&)
{
    if (m_Buffer)
        m_Buffer->MarkUsed();
}

// Reserves three texture names without storage; Upload allocates each one when it is first needed.
// The API object is kept for the destructor, so it must outlive this method.
TextureTFMethod::TextureTFMethod(ApiLayerGLES& api) : TFMethod(kTexture), m_Api(&api)
{
    api.gl.glGenTextures(3, m_Textures);
}

TextureTFMethod::~TextureTFMethod()
{
    m_Api->gl.glDeleteTextures(3, m_Textures);
}

bool TextureTFMethod::CanHandle(uint32_t capacity) const
{
    return uint32_t(GetGraphicsCaps().maxTextureSize) >= capacity;
}

float* TextureTFMethod::Staging(uint32_t count)
{
    // One texture row holds one bone, as three RGBA texels for its three matrix rows.
    m_Rows = count / kBoneFloats;
    if (m_Floats.size() < count)
        m_Floats.resize_uninitialized(count);
    return m_Floats.data();
}

void TextureTFMethod::Upload(ApiLayerGLES& api)
{
    GLuint& texture = m_Textures[m_Current];
    if (m_Heights[m_Current] < m_Rows)
    {
        // Immutable storage cannot grow: a bigger texture replaces this one. GL may hand the
        // same name out again, so the binding cache must not still hold it.
        api.BindTextureOnUnit(0, 0, kTexDim2D);
        api.gl.glDeleteTextures(1, &texture);
        api.gl.glGenTextures(1, &texture);
        api.BindTextureOnUnit(0, texture, kTexDim2D);
        api.gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 3, GLsizei(m_Rows));
        // Float textures are not filterable: nearest sampling keeps the texture complete.
        api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_Heights[m_Current] = m_Rows;
    }
    else
        api.BindTextureOnUnit(0, texture, kTexDim2D);
    api.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, GLsizei(m_Rows), GL_RGBA, GL_FLOAT, m_Floats.data());
}

void TextureTFMethod::Bind(ApiLayerGLES& api, GLint)
{
    api.BindTextureOnUnit(0, m_Textures[m_Current], kTexDim2D);
    // A filtering sampler object on the unit would leave the float texture incomplete.
    if (GetGraphicsCaps().gles.hasSamplerObjects)
        api.BindSampler(0, 0);
}

void TextureTFMethod::AfterDraw(ApiLayerGLES& api)
{
    api.BindTextureOnUnit(0, 0, kTexDim2D);
    // Moves on to the next of the three textures, so the following upload does not write into the
    // one this draw has just read.
    m_Current = (m_Current + 1) % 3;
}

// ---------------------------------------------------------------------------------------
// 2. Pose buffers

TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    ORVEX_DELETE(m_Method, kMemGfxDevice);
}

// Chooses or keeps the delivery method for this bone count, then stages and uploads the matrices.
// It has to run before the pose is passed to SkinOnGPUGLES, which needs the method and capacity
// set here.
void TransformFeedbackSkinPoseBuffer::Update(ApiLayerGLES& api, const Matrix4x4f* bones, int boneCount)
{
    if (boneCount < 0)
        boneCount = 0;
    // Rounds up to a multiple of 8, so 5 bones give 8 and 9 give 16. The capacity is baked into
    // the shader text and the program key, and rounding lets poses of similar size share a
    // program.
    const uint32_t capacity = (uint32_t(boneCount) + 7u) & ~7u;
    // A method that can still hold the new capacity is kept, even where the selection below would
    // now choose another. Only one that cannot is replaced.
    if (capacity != m_Capacity && m_Method && !m_Method->CanHandle(capacity))
    {
        ORVEX_DELETE(m_Method, kMemGfxDevice);
        m_Method = nullptr;
    }
    m_Capacity = capacity;
    if (!m_Method)
    {
        // Tried in order: plain uniforms, then a uniform block, then the texture as the last
        // resort.
        if (UniformTFMethod::Fits(capacity))
            m_Method = ORVEX_NEW(UniformTFMethod, kMemGfxDevice)();
        else if (UniformBufferTFMethod::Fits(capacity))
            m_Method = ORVEX_NEW(UniformBufferTFMethod, kMemGfxDevice)();
        else
            m_Method = ORVEX_NEW(TextureTFMethod, kMemGfxDevice)(api);
    }
    float* out = m_Method->Staging(capacity * kBoneFloats);
    // Staging may return null when a buffer cannot be mapped; the copy is then skipped. Entries
    // from boneCount up to the capacity are not filled in, so vertex bone indices must stay below
    // boneCount.
    if (out)
        for (int b = 0; b < boneCount; ++b, out += kBoneFloats)
        {
            const float* m = bones[b].m_Data;
            for (int r = 0; r < 3; ++r)
            {
                // Turns the column-major source into rows: element (r, c) is read from m[4 * c +
                // r]. The translation in m[12] to m[14] thus lands in the fourth float of each
                // row, at out[3], out[7] and out[11].
                out[4 * r + 0] = m[r];
                out[4 * r + 1] = m[4 + r];
                out[4 * r + 2] = m[8 + r];
                out[4 * r + 3] = m[12 + r];
            }
        }
    m_Method->Upload(api);
}

// ---------------------------------------------------------------------------------------
// 3. Programs, jobs and the flush

namespace
{
std::map<uint64_t, TransformFeedbackProgramGLES>& ProgramCache()
{
    static std::map<uint64_t, TransformFeedbackProgramGLES> cache;
    return cache;
}

// Keyed by GL program name, so a flush draws jobs sharing a program one after another; jobs with
// the same program keep the order they were queued in.
std::multimap<GLuint, TransformFeedbackSkinJob>& PendingJobs()
{
    static std::multimap<GLuint, TransformFeedbackSkinJob> jobs;
    return jobs;
}

// Compiled once and shared by all the programs. GLES will not link a graphics program without a
// fragment shader, even though rasterization is discarded while skinning.
GLuint g_FragmentShader = 0;

const char kFragmentShader[] = "#version 300 es\n"
                               "precision lowp float;\n"
                               "out vec4 outcol;\n"
                               "void main() { outcol = vec4(1.0); }\n";

// Builds, links and caches the program for the key. On failure it logs, returns null and caches
// nothing, so the next request with that key tries again.
const TransformFeedbackProgramGLES* CreateProgram(ApiLayerGLES& api, uint64_t key, int bonesPerVertex,
                                                  uint32_t channelMask, uint32_t capacity, int methodKind)
{
    if (!g_FragmentShader)
    {
        GLuint shader = api.CreateShader(kGLESStageFragment, kFragmentShader);
        if (!api.CheckShader(shader))
        {
            PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
        g_FragmentShader = shader;
    }
    const std::string text = GenerateTransformFeedbackVertexShader(bonesPerVertex, channelMask, capacity, methodKind);
    GLuint vertex = api.CreateShader(kGLESStageVertex, text.c_str());
    if (!api.CheckShader(vertex))
    {
        PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    GLuint program = api.CreateGraphicsProgram(vertex, 0, 0, 0, g_FragmentShader);
    const char* varyings[3];
    GLsizei varyingCount = 0;
    // The order of the names is the order of the interleaved output: position, normal, tangent.
    // With all three a vertex takes 12 + 12 + 16 = 40 bytes, the same offsets DrawJob uses for the
    // source stream.
    if (channelMask & kShaderChannelVertexMask)
        varyings[varyingCount++] = "out_pos";
    if (channelMask & kShaderChannelNormalMask)
        varyings[varyingCount++] = "out_normal";
    if (channelMask & kShaderChannelTangentMask)
        varyings[varyingCount++] = "out_tangent";
    // The varyings take effect only at the next link, so they must be set before LinkProgram.
    api.gl.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    api.LinkProgram(program);
    if (!api.CheckProgram(program))
    {
        PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
        api.DeleteShader(vertex);
        return nullptr;
    }
    TransformFeedbackProgramGLES entry;
    entry.program = program;
    entry.vertexShader = vertex;
    if (methodKind == TFMethod::kUniformBlock)
    {
        entry.bones = GLint(api.gl.glGetUniformBlockIndex(program, "MtxBlock"));
        api.gl.glUniformBlockBinding(program, GLuint(entry.bones), 0);
    }
    else
    {
        entry.bones = api.gl.glGetUniformLocation(program, "bones");
        if (methodKind == TFMethod::kTexture)
        {
            // glUniform1i writes to the current program, hence the selection first. The value
            // stays with the program, so setting the sampler to unit 0 once is enough.
            api.SelectProgram(program, false, 0);
            api.gl.glUniform1i(entry.bones, 0);
        }
    }
    // Map nodes do not move when others are inserted, so queued jobs can hold this pointer until
    // the cache is cleared.
    return &(ProgramCache()[key] = entry);
}

/// Stream 1 of the skinning draw by bones per vertex: stride, weights offset, indices offset.
struct SkinStreamLayout
{
    uint32_t stride;
    int weights;
    int indices;
};

SkinStreamLayout GetSkinStreamLayout(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 1:
        // One bone needs no weight, so the stream is a bare 4-byte index and -1 marks the weights
        // as absent.
        return {4, -1, 0};
    case 2:
        return {16, 0, 8};
    case 4:
        // Four float weights fill bytes 0 to 15 and four 32-bit indices bytes 16 to 31. The
        // two-bone form is the same with 8 bytes each.
        return {32, 0, 16};
    }
    return {1, -1, 0};
}

// Draws one queued job with its destination as the capture buffer. Stream 0 carries the source
// vertices and stream 1 the bone indices and weights.
void DrawJob(GfxDevice& device, ApiLayerGLES& api, const TransformFeedbackSkinJob& job)
{
    auto* destination = static_cast<VertexBufferGLES*>(job.destination);
    DataBufferGLES* target = destination->EnsureGpuWritable();
    api.BindTransformFeedbackBuffer(0, target->GetName());
    api.SelectProgram(job.program->program, false, 0);
    job.pose->GetMethod()->Bind(api, job.program->bones);

    const bool normal = (job.channelMask & kShaderChannelNormalMask) != 0;
    const bool tangent = (job.channelMask & kShaderChannelTangentMask) != 0;
    ShaderChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    if (normal)
        bindings.Bind(kShaderChannelNormal, 2);
    if (tangent)
        bindings.Bind(kShaderChannelTangent, 4);
    bindings.Bind(kShaderChannelTexCoord1, 5);
    if (job.bonesPerVertex > 1)
        bindings.Bind(kShaderChannelTexCoord2, 6);

    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    if (normal)
        layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    // The tangent follows the normal when there is one, at 12 + 12 = 24, and otherwise comes
    // straight after the position at 12.
    if (tangent)
        layout.channels[kShaderChannelTangent] = {0, uint8_t(normal ? 24 : 12), kChannelFormatFloat, 4};
    const SkinStreamLayout skin = GetSkinStreamLayout(job.bonesPerVertex);
    const uint8_t bones = uint8_t(job.bonesPerVertex == 2 || job.bonesPerVertex == 4 ? job.bonesPerVertex : 1);
    layout.channels[kShaderChannelTexCoord1] = {1, uint8_t(skin.indices), kChannelFormatUInt32, bones};
    if (job.bonesPerVertex > 1 && skin.weights >= 0)
        layout.channels[kShaderChannelTexCoord2] = {1, uint8_t(skin.weights), kChannelFormatFloat, bones};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);

    VertexStreamSource streams[2] = {job.source, {job.skinStream, skin.stride}};
    if (declaration)
        SetupVertexAttributesGLES(bindings, *declaration, streams, 0, 2, 0);
    // Points make each vertex its own primitive, so it is captured exactly once and in order.
    api.DrawTransformFeedback(kPrimitivePoints, job.vertexCount);
    job.pose->GetMethod()->AfterDraw(api);
    target->MarkWritten();
}
} // namespace

// Packs all that shapes the shader into one number: channel mask in the low 16 bits, bones per
// vertex from bit 16, method kind from bit 19, capacity from bit 25. The parts are added, so each
// must stay inside its range or keys would collide. Four bones per vertex contribute 262144, a
// capacity of 64 adds 2147483648.
uint64_t GetTransformFeedbackProgramKey(int bonesPerVertex, uint32_t channelMask, uint32_t capacity, int methodKind)
{
    return uint64_t(bonesPerVertex) * 65536u + channelMask + (uint64_t(capacity) << 25) +
           (uint64_t(methodKind) << 19);
}

// Assembles the shader text for one key. Anything that alters the text must also be part of
// GetTransformFeedbackProgramKey, or a cached program would be reused for the wrong input.
std::string GenerateTransformFeedbackVertexShader(int bonesPerVertex, uint32_t channelMask, uint32_t capacity,
                                                  int methodKind)
{
    const bool normal = (channelMask & kShaderChannelNormalMask) != 0;
    const bool tangent = (channelMask & kShaderChannelTangentMask) != 0;
    std::string s = "#version 300 es\n";
    s += "const int max_bone_count = " + std::to_string(capacity) + ";\n";
    s += "const highp float max_bone_count_inv = 1.0 / float(max_bone_count);\n";
    s += "const highp float half_texel = 0.5 * max_bone_count_inv;\n";
    s += "layout(location = 0) in vec3 in_vertex;\n";
    if (normal)
        s += "layout(location = 2) in vec3 in_normal;\n";
    if (tangent)
        s += "layout(location = 3) in vec4 in_tangent;\n";
    if (bonesPerVertex == 4)
        s += "layout(location = 4) in ivec4 in_boneIndices;\nlayout(location = 5) in vec4 in_boneWeights;\n";
    else if (bonesPerVertex == 2)
        s += "layout(location = 4) in ivec2 in_boneIndices;\nlayout(location = 5) in vec2 in_boneWeights;\n";
    else
        s += "layout(location = 4) in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normal)
        s += "out vec3 out_normal;\n";
    if (tangent)
        s += "out vec4 out_tangent;\n";
    // The %d is filled with the matrix row, while (i) stays in the text as the parameter of the
    // GET_MATRIX macro. Bone 2, row 1 reads bones[7].
    const char* row = "bones[3 * (i) + %d]";
    std::string fetch[3];
    switch (methodKind)
    {
    case TFMethod::kUniformBlock:
        s += "layout(std140) uniform MtxBlock { vec4 bones[max_bone_count * 3]; } Matrices;\n";
        row = "Matrices.bones[3 * (i) + %d]";
        break;
    case TFMethod::kTexture:
        s += "uniform highp sampler2D bones;\n";
        row = nullptr;
        break;
    default:
        s += "uniform vec4 bones[max_bone_count * 3];\n";
        break;
    }
    // Horizontal centres of the three texels in a row: 1/6, 3/6 and 5/6.
    static const char* const kU[3] = {"0.166", "0.5", "0.833"};
    for (int r = 0; r < 3; ++r)
    {
        char text[128];
        if (row)
            std::snprintf(text, sizeof(text), row, r);
        else
            std::snprintf(text, sizeof(text),
                          "textureLod(bones, vec2(%s, float(i) * max_bone_count_inv + half_texel), 0.0)", kU[r]);
        fetch[r] = text;
    }
    s += "#define GET_MATRIX(i) mat4(" + fetch[0] + ", " + fetch[1] + ", " + fetch[2] + ", vec4(0.0, 0.0, 0.0, 1.0))\n";
    s += "void main()\n{\n";
    if (bonesPerVertex == 4 || bonesPerVertex == 2)
    {
        s += "    mat4 m = GET_MATRIX(in_boneIndices.x) * in_boneWeights.x;\n";
        const char* lanes = bonesPerVertex == 4 ? "yzw" : "y";
        // The first bone is always applied; the others are fetched only when their weight is above
        // zero. Weights of 0.7, 0.3, 0, 0 cost two matrix fetches instead of four.
        for (const char* l = lanes; *l; ++l)
            s += std::string("    if (in_boneWeights.") + *l + " > 0.0) m += GET_MATRIX(in_boneIndices." + *l +
                 ") * in_boneWeights." + *l + ";\n";
    }
    else
        s += "    mat4 m = GET_MATRIX(in_boneIndices);\n";
    // mat4 takes columns but is given the matrix rows, so the vector goes on the left: x becomes
    // the dot product of the position with row 0, including its translation.
    s += "    out_pos = (vec4(in_vertex, 1.0) * m).xyz;\n";
    s += "    gl_Position = vec4(out_pos, 1.0);\n";
    // A w of 0 keeps translation out of directions. The product's w is 0 too, so normalizing the
    // vec4 gives the same xyz as normalizing the vec3. The tangent's own w is passed through
    // unchanged.
    if (normal)
        s += "    out_normal = normalize(vec4(in_normal, 0.0) * m).xyz;\n";
    if (tangent)
        s += "    out_tangent = vec4(normalize(vec4(in_tangent.xyz, 0.0) * m).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

// Queues the request and, if flush is set, draws all that is queued. A request without a pose,
// method or destination, or whose program cannot be built, is skipped, yet a flush still draws
// earlier jobs. Pose and destination are used again at the flush, so they must stay alive until
// then, and the pose must keep its capacity and method kind.
void SkinOnGPUGLES(GfxDevice& device, ApiLayerGLES& api, const TransformFeedbackSkinJob& request, bool flush)
{
    TransformFeedbackSkinPoseBuffer* pose = request.pose;
    if (pose && pose->GetMethod() && request.destination)
    {
        const int kind = pose->GetMethod()->GetKind();
        const uint64_t key =
            GetTransformFeedbackProgramKey(request.bonesPerVertex, request.channelMask, pose->GetBoneCapacity(), kind);
        auto found = ProgramCache().find(key);
        const TransformFeedbackProgramGLES* program =
            found != ProgramCache().end()
                ? &found->second
                : CreateProgram(api, key, request.bonesPerVertex, request.channelMask, pose->GetBoneCapacity(), kind);
        if (program)
        {
            TransformFeedbackSkinJob job = request;
            job.program = program;
            PendingJobs().emplace(program->program, job);
        }
    }
    if (!flush || PendingJobs().empty())
        return;
    // Only the captured vertices are wanted, so no fragments are produced during the batch. The
    // state is restored below, or later draws would render nothing.
    api.Enable(kGLESCapRasterizerDiscard);
    for (const auto& entry : PendingJobs())
        DrawJob(device, api, entry.second);
    PendingJobs().clear();
    api.Disable(kGLESCapRasterizerDiscard);
    if (GetGraphicsCaps().gles.hasUniformBuffer)
        api.BindUniformBuffer(0, 0);
    // Detaches the last destination, so it is no longer a capture target when later draws read it
    // as a vertex buffer.
    api.BindTransformFeedbackBuffer(0, 0);
}

void ClearTransformFeedbackPrograms(ApiLayerGLES& api)
{
    if (g_FragmentShader)
        api.DeleteShader(g_FragmentShader);
    g_FragmentShader = 0;
    for (auto& entry : ProgramCache())
    {
        api.DeleteProgram(entry.second.program);
        api.DeleteShader(entry.second.vertexShader);
    }
    ProgramCache().clear();
    // The queued jobs point at the cache entries just destroyed, so they are dropped without being
    // drawn.
    PendingJobs().clear();
}

size_t GetTransformFeedbackProgramCount()
{
    return ProgramCache().size();
}
