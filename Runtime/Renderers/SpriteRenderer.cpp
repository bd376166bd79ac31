/*
 * Turns sprites into triangles in the device's dynamic VBO, by two paths. Render writes one sprite
 * in its local space and leaves the world matrix to the device; RenderMultiple gathers many into
 * chunks, and jobs write their vertices in world space under an identity matrix. Both borrow the
 * sprite's geometry by reference count, and a reference taken must be released exactly once.
 * Setting or loading a sprite marks the bounds and rewrites the custom properties used by the
 * draws. Property IDs, default material and animation binding are file-wide state, set up through
 * InitializeClass_SpriteRenderer.
 */
#include "Runtime/Renderers/SpriteRenderer.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/AnimationBindingInterface.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, Renderer)
ORVEX_IMPLEMENT_SERIALIZE_WITH(SpriteRenderer)

namespace
{
/// The binding type under which sprite-renderer curves are registered.
constexpr int kSpriteRendererBindingType = 23;

/// Object-reference curves on "m_Sprite" swap the renderer's sprite.
class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    // The float accessors are inert because GenerateBinding refuses every curve that is not an
    // object reference.
    float GetFloatValue(const CurveTarget&) const override { return 0.0f; }
    void SetFloatValue(const CurveTarget&, float) const override {}
    void SetPPtrValue(const CurveTarget& target, int instanceID) const override
    {
        // Going through SetSprite keeps bounds and texture properties in step with the curve, and
        // a key that repeats the current sprite costs only a comparison.
        static_cast<SpriteRenderer*>(target.targetObject)->SetSprite(PPtr<Sprite>::FromInstanceID(instanceID));
    }
    int GetPPtrValue(const CurveTarget& target) const override
    {
        return static_cast<const SpriteRenderer*>(target.targetObject)->GetSprite().GetInstanceID();
    }
    bool GenerateBinding(const EngineString& propertyName, bool isPPtrCurve, GenericBinding& out) const override
    {
        if (!isPPtrCurve || propertyName != "m_Sprite")
            return false;
        // One property is bound, so a constant is enough to identify it.
        out.attribute = 0;
        return true;
    }
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget&) const override
    {
        // The result is the class of object the curve supplies; -1 refuses float curves and
        // targets that are not sprite renderers.
        return binding.isPPtrCurve && target.IsDerivedFrom(ClassID(SpriteRenderer)) ? int(ClassID(Sprite)) : -1;
    }
};
// Owned here: created on registration and deleted at cleanup. Non-null also means "already
// registered".
SpriteRendererAnimationBinding* s_Binding = nullptr;

PPtr<Material> s_DefaultSpriteMaterial;
// -1 marks an ID that has not been resolved yet.
int s_MainTexID = -1, s_AlphaTexID = -1, s_AlphaSplitID = -1, s_MainTexelSizeID = -1;

void ResolvePropertyIDs()
{
    // The first ID stands for all four, since they are resolved together.
    if (s_MainTexID >= 0)
        return;
    s_MainTexID = FastPropertyName("_MainTex").index;
    s_AlphaTexID = FastPropertyName("_AlphaTex").index;
    s_AlphaSplitID = FastPropertyName("_AlphaSplitEnabled").index;
    s_MainTexelSizeID = FastPropertyName("_MainTex_TexelSize").index;
}

/// Position, colour and UV 0, with the normal and tangent the pass reads. The vertex writer
/// has no tangent-only form, so a tangent brings the normal along.
uint32_t SpriteDrawChannels(const ChannelAssigns& channels)
{
    uint32_t mask = GetSpriteChannelMask(channels.sourceMask);
    if (mask & kShaderChannelTangentMask)
        mask |= kShaderChannelNormalMask;
    return mask;
}

VertexFormat* SpriteVertexFormat(uint32_t mask)
{
    // The four layouts a sprite draw can take: none, normal, and normal with tangent.
    static LazyVertexFormat s_Formats[3] = {LazyVertexFormat(0x0D), LazyVertexFormat(0x0F), LazyVertexFormat(0x8F)};
    // The tangent is tested first because SpriteDrawChannels adds the normal to it: a mask with
    // both must pick layout 2, not 1.
    const int variant = (mask & kShaderChannelTangentMask) ? 2 : (mask & kShaderChannelNormalMask) ? 1 : 0;
    return s_Formats[variant].Get();
}

uint32_t SpriteVertexStride(uint32_t mask)
{
    // No offsets are wanted, so null is passed and just the returned total size is used.
    return GetChannelOffsets(mask, kDefaultVertexChannelFormats, nullptr);
}

bool IsLinearProject()
{
    return GetProjectColorSpace() == kLinearColorSpace;
}

// ---- the batched path's job records ----

struct SpriteJobEntry
{
    // Carries one reference, taken when the entry is filled and given up by the job.
    SharedSpriteRenderData* data;
    ColorRGBAf tint;
    Matrix4x4f matrix;
};

// One job's share of a chunk: a run of up to kSpritesPerJob consecutive entries. The counts size
// its output, and firstVertex is the number of chunk vertices that belong to the jobs before it.
struct SpriteBatchJob
{
    GeometryJobOutput output;
    uint32_t fence = 0;
    uint32_t firstVertex = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t channelMask = 0;
    bool linear = false;
    SpriteJobEntry* sprites = nullptr;
    int spriteCount = 0;
};

// Writes the job's sprites one after another. The loop never moves the two output pointers itself,
// so it depends on TransformSpriteVertices advancing them. The references are released even when
// there is no output memory, otherwise the geometry would leak.
void RunSpriteBatchJob(void* data)
{
    SpriteBatchJob& job = *static_cast<SpriteBatchJob*>(static_cast<GeometryJobInstruction*>(data)->jobData);
    auto* vertices = static_cast<uint8_t*>(job.output.vertexData);
    auto* indices = static_cast<uint16_t*>(job.output.indexData);
    uint32_t first = job.firstVertex;
    for (int i = 0; i < job.spriteCount; ++i)
    {
        SpriteJobEntry& entry = job.sprites[i];
        SharedSpriteRenderData& sprite = *entry.data;
        if (vertices && indices)
        {
            const ColorRGBA32 tint = ConvertSpriteTint(entry.tint, job.linear);
            TransformSpriteVertices(vertices, indices, job.channelMask,
                                    reinterpret_cast<const uint8_t*>(sprite.vertices.data()), entry.matrix,
                                    uint32_t(sprite.vertices.size()), sprite.indices.data(),
                                    uint32_t(sprite.indices.size()), tint.GetUInt32(), uint16_t(first));
        }
        // Indices count from the start of the chunk, not of the job. With firstVertex 256 and
        // four-vertex sprites, the third sprite starts at 264. The chunk's vertex limit keeps this
        // within the 16 bits it is cast to.
        first += uint32_t(sprite.vertices.size());
        sprite.Release(kMemSprites);
    }
}

/// The sprite's geometry with a reference for the caller, or null when there is nothing to draw.
SharedSpriteRenderData* AcquireDrawableSpriteData(PPtr<Sprite> reference)
{
    Sprite* sprite = reference;
    if (!sprite)
        return nullptr;
    SharedSpriteRenderData* data = sprite->GetRenderData().AcquireSharedRenderData();
    if (data->vertices.empty() || data->indices.empty())
    {
        // The reference was taken before the emptiness check, so this path has to give it back;
        // callers release only a non-null result.
        data->Release(kMemSprites);
        return nullptr;
    }
    return data;
}
} // namespace

// ---- helpers ----

ColorRGBA32 ConvertSpriteTint(const ColorRGBAf& color, bool linearProject)
{
    // The conversion runs on the float colour, before rounding to 8 bits, so dark tints lose less
    // precision.
    return ColorRGBA32(linearProject ? GammaToLinearSpace(color) : color);
}

Matrix4x4f GetSpriteMirrorMatrix(bool flipX, bool flipY)
{
    // Only two diagonal entries are written, so this relies on a default-constructed matrix being
    // the identity. Flipping one axis reverses the triangles' winding; flipping both is a half
    // turn about z and keeps it.
    Matrix4x4f mirror;
    mirror.Get(0, 0) = flipX ? -1.0f : 1.0f;
    mirror.Get(1, 1) = flipY ? -1.0f : 1.0f;
    return mirror;
}

void WriteSpriteProperties(ShaderPropertySheet& sheet, const SpriteRenderData& renderData)
{
    ResolvePropertyIDs();
    // Four is the most this function sets: two for the main texture, two for the alpha texture.
    sheet.ReserveProperties(4);
    if (const Texture2D* texture = renderData.texture)
    {
        sheet.SetTextureEnv(s_MainTexID, texture->GetTextureID().m_ID, kShaderTexDim2D);
        sheet.SetVector(s_MainTexelSizeID,
                        Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                                 float(texture->GetDataHeight())),
                        0);
    }
    else
    {
        // Written even without a texture, so that the values of a previous sprite do not stay in
        // the sheet.
        sheet.SetTextureEnv(s_MainTexID, 0, kShaderTexDim2D);
        sheet.SetVector(s_MainTexelSizeID, Vector4f(0, 0, 0, 0), 0);
    }
    if (const Texture2D* alpha = renderData.alphaTexture)
    {
        sheet.SetTextureEnv(s_AlphaTexID, alpha->GetTextureID().m_ID, kShaderTexDim2D);
        sheet.SetFloat(s_AlphaSplitID, 0, 1.0f);
    }
    else
        sheet.SetFloat(s_AlphaSplitID, 0, 0.0f);
}

// ---- the renderer ----

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode)
{
    // Assigned after the base constructor has run, so these replace whatever it chose.
    m_CastShadows = 0;
    m_ReceiveShadows = 0;
    m_ReflectionProbeUsage = 0;
    m_LightProbeUsage = 0;
}

SpriteRenderer::~SpriteRenderer() = default;

// Loading fills m_Data directly and bypasses SetSprite, so the bounds and texture properties are
// brought up to date here.
void SpriteRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    BoundsChanged();
    UpdateSpriteProperties();
}

void SpriteRenderer::ResetFromContext()
{
    Super::ResetFromContext();
    // The slot must exist before the material is put in it.
    SetMaterialCount(1);
    SetMaterial(0, s_DefaultSpriteMaterial);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    if (sprite == m_Data.m_Sprite)
        return;
    // Stored before the two calls below, because the bounds and the properties are both derived
    // from m_Data.m_Sprite.
    m_Data.m_Sprite = sprite;
    BoundsChanged();
    UpdateSpriteProperties();
}

void SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = m_Data.m_Sprite;
    // The sheet is left as it was; neither draw path draws a renderer without a sprite, so its
    // contents are not used meanwhile.
    if (!sprite)
        return;
    ShaderPropertySheet& sheet = GetWritableCustomProperties();
    WriteSpriteProperties(sheet, sprite->GetRenderData());
    // Last, because the hash has to cover the values just written.
    sheet.ComputeHash();
}

void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = m_Data.m_Sprite;
    // Without a sprite the box collapses to a point, which UpdateTransformInfo then moves to the
    // renderer's position.
    m_CachedTransform.localAABB = sprite ? sprite->GetBounds() : AABB::zero;
}

void SpriteRenderer::UpdateTransformInfo()
{
    CachedTransformData& cached = m_CachedTransform;
    if (m_CachedTransformDirty)
    {
        const uint32_t type = uint32_t(GetRenderingTransform().GetLocalToWorldMatrix(cached.worldMatrix));
        // Replaces the low three bits, the scale kind, with non-uniform scale whatever the
        // transform reported; the higher bits pass through unchanged.
        cached.transformType = (type & ~7u) | uint32_t(kNonUniformScaleTransform);
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Recomputed on every call and after both updates, since it depends on the local box as well
    // as the matrix. The two dirty flags are read here but not cleared.
    cached.worldAABB = TransformAABBExact(cached.localAABB, cached.worldMatrix);
}

// ---- drawing ----

void SpriteRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (subsetIndex >= 1)
    {
        // The object's name is read only when the renderer is attached; otherwise the message
        // starts with an empty name.
        const EngineString message = FormatString(
            "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
            "SpriteRenderer's material list.",
            IsAttached() ? GetGameObject().GetName() : "");
        LogMessage(message.c_str(), 0, "", __LINE__, kScriptingWarning, GetInstanceID());
        return;
    }
    SharedSpriteRenderData* data = AcquireDrawableSpriteData(m_Data.m_Sprite);
    if (!data)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t mask = SpriteDrawChannels(channels);
    const uint32_t vertexCount = uint32_t(data->vertices.size()), indexCount = uint32_t(data->indices.size());
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(SpriteVertexStride(mask), vertexCount, indexCount, kPrimitiveTriangles, chunk))
    {
        // No memory for this draw: the sprite is skipped, but its reference still has to go back.
        data->Release(kMemSprites);
        return;
    }
    auto* vertices = static_cast<uint8_t*>(chunk.vertexPointer);
    auto* indices = static_cast<uint16_t*>(chunk.indexPointer);
    const ColorRGBA32 tint = ConvertSpriteTint(m_Data.m_Color, IsLinearProject());
    // Only the mirroring is applied here, so the device must already hold the renderer's world
    // matrix. The final 0 is the first vertex index, as the chunk belongs to this sprite alone.
    TransformSpriteVertices(vertices, indices, mask, reinterpret_cast<const uint8_t*>(data->vertices.data()),
                            GetSpriteMirrorMatrix(m_Data.m_FlipX, m_Data.m_FlipY), vertexCount, data->indices.data(),
                            indexCount, tint.GetUInt32(), 0);
    // Writing ends here, with the counts actually used, before the chunk is drawn.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    if (m_CustomProperties)
        device.SetShaderPropertiesShared(*m_CustomProperties);
    vbo.DrawChunk(chunk, channels, mask, SpriteVertexFormat(mask)->GetVertexDeclaration(channels.sourceMask, nullptr),
                  nullptr);
    data->Release(kMemSprites);
}

// Each pass of the outer loop fills one chunk, runs its jobs, waits for them and draws it. The
// inner loop leaves `next` on a sprite that did not fit, so the following pass picks it up again.
// Order is kept, oversized sprites included.
void SpriteRenderer::RenderMultiple(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                    const ChannelAssigns& channels)
{
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const Matrix4x4f identity;
    // The jobs write world-space vertices, so the device must not transform them again.
    device.SetWorldMatrixAndType(identity, kNoScaleTransform);
    const uint32_t mask = SpriteDrawChannels(channels);
    const uint32_t stride = SpriteVertexStride(mask);
    VertexDeclaration* declaration = SpriteVertexFormat(mask)->GetVertexDeclaration(channels.sourceMask, nullptr);
    const bool linear = IsLinearProject();

    // One scratch block per call: an entry per sprite, and the job table of one chunk.
    const size_t entryBytes = sizeof(SpriteJobEntry) * size_t(count);
    // The table allows 128 * 64 = 8192 sprites. Four-vertex sprites hit the vertex limit first:
    // 8191 of them make 32,764 vertices and one more would exceed 32,767. Three-vertex sprites
    // fill the table instead.
    const size_t jobBytes = sizeof(SpriteBatchJob) * kSpriteJobsPerChunk;
    const size_t instructionBytes = sizeof(GeometryJobInstruction) * kSpriteJobsPerChunk;
    auto* scratch = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, entryBytes + jobBytes + instructionBytes, 16));
    // One node makes at most one entry, so `count` entries suffice for the whole call. entryCount
    // runs on across chunks, while the job and instruction tables are reused.
    auto* entries = reinterpret_cast<SpriteJobEntry*>(scratch);
    auto* jobs = reinterpret_cast<SpriteBatchJob*>(scratch + entryBytes);
    auto* instructions = reinterpret_cast<GeometryJobInstruction*>(scratch + entryBytes + jobBytes);
    int entryCount = 0;
    // Batches mostly repeat one sprite: its geometry is looked up once and referenced again.
    int lastSpriteID = 0;
    // Holds no reference of its own; each entry that reuses it takes one with Retain.
    SharedSpriteRenderData* lastData = nullptr;

    int next = 0;
    while (next < count)
    {
        int jobCount = 0;
        uint32_t chunkVertices = 0, chunkIndices = 0;
        const RenderNode* firstNode = nullptr;
        for (; next < count; ++next)
        {
            const RenderNode& node = queue.GetNode(nodeIndices[next]);
            auto* sprite = static_cast<SpriteRenderer*>(static_cast<Renderer*>(node.renderer));
            const int spriteID = sprite->m_Data.m_Sprite.GetInstanceID();
            SharedSpriteRenderData* data;
            // ID 0 is excluded because it is also the starting value of lastSpriteID. A sprite
            // found undrawable leaves lastData null and is looked up again.
            if (spriteID != 0 && spriteID == lastSpriteID && lastData)
            {
                data = lastData;
                data->Retain();
            }
            else
            {
                data = AcquireDrawableSpriteData(sprite->m_Data.m_Sprite);
                lastSpriteID = spriteID;
                lastData = data;
            }
            if (!data)
                continue;
            const uint32_t vertices = uint32_t(data->vertices.size());
            const uint32_t indices = uint32_t(data->indices.size());
            const bool jobsFull = jobCount == kSpriteJobsPerChunk && jobs[jobCount - 1].spriteCount == kSpritesPerJob;
            if (vertices > kSpriteBatchMaxVertices)
            {
                // Render takes its own reference, so this one is returned on either route.
                data->Release(kMemSprites);
                // Too large for any chunk: drawn alone, after what the open chunk holds.
                if (jobCount > 0)
                    break;
                // Render writes local-space vertices, so it needs the node's matrix. The identity
                // is restored afterwards for the chunks that follow.
                device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                sprite->Render(0, channels);
                device.SetWorldMatrixAndType(identity, kNoScaleTransform);
                continue;
            }
            // The sprite is released and acquired again in the next pass. An empty chunk accepts
            // any sprite that passed the size test above, so every pass makes progress.
            if (chunkVertices + vertices > kSpriteBatchMaxVertices || jobsFull)
            {
                data->Release(kMemSprites);
                break;
            }
            if (jobCount == 0 || jobs[jobCount - 1].spriteCount == kSpritesPerJob)
            {
                // Constructing in place resets the counts and output left there by an earlier
                // chunk.
                SpriteBatchJob& job = *new (&jobs[jobCount++]) SpriteBatchJob();
                job.firstVertex = chunkVertices;
                job.stride = stride;
                job.channelMask = mask;
                job.linear = linear;
                job.sprites = entries + entryCount;
            }
            SpriteBatchJob& job = jobs[jobCount - 1];
            SpriteJobEntry& entry = entries[entryCount++];
            entry.data = data;
            entry.tint = sprite->m_Data.m_Color;
            entry.matrix = node.worldMatrix;
            // The mirror goes on the right, so it acts in the sprite's own space before the world
            // transform, matching what Render does.
            if (sprite->m_Data.m_FlipX || sprite->m_Data.m_FlipY)
                entry.matrix *= GetSpriteMirrorMatrix(sprite->m_Data.m_FlipX, sprite->m_Data.m_FlipY);
            ++job.spriteCount;
            job.vertexCount += vertices;
            job.indexCount += indices;
            chunkVertices += vertices;
            chunkIndices += indices;
            if (!firstNode)
                firstNode = &node;
        }
        // Nothing was gathered, which happens only when the remaining nodes were skipped or drawn
        // alone; `next` has then reached `count` and the loop ends.
        if (jobCount == 0)
            continue;

        // One fence covers all jobs of the chunk, so a single wait finishes them.
        const uint32_t fence = device.CreateGeometryJobFence();
        for (int j = 0; j < jobCount; ++j)
        {
            SpriteBatchJob& job = jobs[j];
            job.fence = fence;
            GeometryJobInstruction& in = *new (&instructions[j]) GeometryJobInstruction();
            in.fence = fence;
            // Points into the job record, which is where the job function looks for its vertex and
            // index memory.
            in.output = &job.output;
            in.jobData = &job;
            in.vertexStride = stride;
            in.vertexCount = job.vertexCount;
            in.indexCount = job.indexCount;
        }
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobs(&RunSpriteBatchJob, instructions, jobCount, kPrimitiveTriangles, &chunk);
        // The wait must come before the draw, which reads the vertices, and before the next pass
        // or the final free, since the jobs use the scratch block.
        device.CompleteGeometryJob(fence);
        // The first node's properties serve the whole chunk, so the nodes passed in one call have
        // to agree on them.
        if (firstNode->properties)
            device.SetShaderPropertiesShared(*firstNode->properties);
        DynamicVBODrawRange range;
        range.stride = stride;
        range.vertexCount = chunkVertices;
        range.indexCount = chunkIndices;
        vbo.DrawChunk(chunk, channels, mask, declaration, &range);
    }
    ORVEX_FREE(kMemTempAlloc, scratch);
}

// ---- module ----

Material* GetDefaultSpriteMaterial()
{
    return s_DefaultSpriteMaterial;
}

void LoadDefaultSpriteMaterial()
{
    s_DefaultSpriteMaterial = static_cast<Material*>(
        GetBuiltinResourceManager().GetResource(ClassID(Material), "Sprites-Default.mat"));
}

void InitializeClass_SpriteRenderer()
{
    ResolvePropertyIDs();
    // Guards against a second registration when initialisation runs again.
    if (!GetRuntimeHooks().initializeEngineGraphics.IsRegistered(&LoadDefaultSpriteMaterial))
        GetRuntimeHooks().initializeEngineGraphics.Register(&LoadDefaultSpriteMaterial);
    // The animation interface may be absent; sprites then draw as usual, without sprite curves.
    if (IAnimation* animation = GetIAnimation(); animation && !s_Binding)
    {
        s_Binding = ORVEX_NEW(SpriteRendererAnimationBinding, kMemAnimation)();
        animation->RegisterBinding(ClassID(SpriteRenderer), kSpriteRendererBindingType, s_Binding);
    }
}

void CleanupClass_SpriteRenderer()
{
    GetRuntimeHooks().initializeEngineGraphics.Unregister(&LoadDefaultSpriteMaterial);
    s_DefaultSpriteMaterial = PPtr<Material>();
    if (s_Binding)
    {
        // Unregistered before deletion, so the animation side does not keep a pointer to a dead
        // binding. The binding is deleted even if the interface is already gone.
        if (IAnimation* animation = GetIAnimation())
            animation->UnregisterBinding(ClassID(SpriteRenderer), kSpriteRendererBindingType);
        ORVEX_DELETE(s_Binding, kMemAnimation);
    }
    // Lets a later initialisation create and register a new binding.
    s_Binding = nullptr;
}
