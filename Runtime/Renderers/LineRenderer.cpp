/*
 * Draws a list of points as a camera-facing triangle strip with two vertices per point.
 * PrepareGeometry, registered as the culling hook for line renderers, copies each stale line's
 * points into a job, and the jobs of a batch fill one shared dynamic vertex chunk. Each line keeps
 * the chunk handle, its offset in the chunk and the camera matrix it was built for. DrawStrip
 * later draws that range, so the geometry has to be prepared first; Render does this itself for
 * the current camera, while RenderMultiple relies on it having been done.
 */
#include "Runtime/Renderers/LineRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(LineRenderer, Renderer)
ORVEX_IMPLEMENT_SERIALIZE_WITH(LineRenderer)

namespace
{
// Also the capacity of the instruction and chunk arrays in PrepareGeometry, so a batch can never
// hold more jobs than this.
constexpr int kLineBatchSize = 128;
constexpr int kAwakeSkipBounds = 1 << 0;

LazyVertexFormat s_LineStripFormat(kLineStripChannelMask);

// Compares exactly, so even the smallest camera movement counts as a change and leads to a
// rebuild.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

AABB BoundsOfPoints(const dynamic_array<Vector3f>& points)
{
    if (points.empty())
        return AABB::zero;
    MinMaxAABB box;
    for (const Vector3f& p : points)
        box.Encapsulate(p);
    return AABB(box);
}
} // namespace

// ---- the strip ----

void BuildLineStrip(const Vector3f* points, uint32_t count, const LineStripParameters& parameters,
                    LineStripVertex* out)
{
    // A single point has no direction, and the division by count - 1 below would be 0 / 0.
    if (count < 2)
        return;
    const Matrix4x4f& toCamera = parameters.worldToCamera;
    const Matrix4x4f& toWorld = parameters.cameraToWorld;
    const ColorRGBAf start = ColorRGBA32ToFloat(parameters.startColor);
    const ColorRGBAf end = ColorRGBA32ToFloat(parameters.endColor);
    const float last = float(count - 1);
    // The work is done in camera space, where the eye is the origin and a point's position is
    // therefore also the line of sight to it.
    Vector3f p = toCamera.MultiplyPoint3(points[0]);
    Vector3f previous;
    for (uint32_t i = 0; i < count; ++i)
    {
        Vector3f direction;
        Vector3f next;
        if (i + 1 < count)
        {
            next = toCamera.MultiplyPoint3(points[i + 1]);
            // Points from the next point back to this one. The last point has no successor and
            // uses the segment before it in the same sense, so the strip does not twist at its
            // end.
            direction = p - next;
        }
        else
            direction = previous - p;

        const float t = float(i) / last;
        // With widths 1 and 3 and three points, the middle one has t = 0.5, so its width is 2 and
        // half is 1.
        const float half = ((1.0f - t) * parameters.startWidth + t * parameters.endWidth) * 0.5f;
        // The x and y of the cross product of view position and direction, which is at right
        // angles to both. For p = (0, 0, -5) and direction (1, 0, 0) it is (0, -5), normalised to
        // (0, -1), so a horizontal line is widened vertically.
        float sx = p.y * direction.z - p.z * direction.y;
        float sy = p.z * direction.x - p.x * direction.z;
        const float length = std::sqrt(sx * sx + sy * sy);
        // The length is 0 when two points coincide or the line runs straight at the eye. The
        // offset then stays 0 and both vertices fall on the point.
        if (length > 0.0f)
        {
            sx /= length;
            sy /= length;
        }
        const float ox = half * sx, oy = half * sy;
        const ColorRGBA32 color(ColorRGBAf((1.0f - t) * start.r + t * end.r, (1.0f - t) * start.g + t * end.g,
                                           (1.0f - t) * start.b + t * end.b, (1.0f - t) * start.a + t * end.a));
        // Point i fills vertices 2i and 2i + 1, so out needs room for twice the count. The pair
        // lies on opposite sides of the line, with texture v at 1 and 0.
        out[2 * i] = {toWorld.MultiplyPoint3(Vector3f(p.x - ox, p.y - oy, p.z)), color, Vector2f(t, 1.0f)};
        out[2 * i + 1] = {toWorld.MultiplyPoint3(Vector3f(p.x + ox, p.y + oy, p.z)), color, Vector2f(t, 0.0f)};
        previous = p;
        p = next;
    }
}

LineStripJob* LineStripJob::Allocate(uint32_t pointCount)
{
    // One block holds the job with its points behind it, so a single free releases both. The
    // points are not filled in here; the caller has to write them.
    void* block = ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(LineStripJob) + size_t(pointCount) * sizeof(Vector3f), 16);
    LineStripJob* job = new (block) LineStripJob();
    job->pointCount = pointCount;
    return job;
}

void LineStripJob::Run(void* data)
{
    auto* job = static_cast<LineStripJob*>(static_cast<GeometryJobInstruction*>(data)->jobData);
    // Without vertex memory nothing is built, but the job is still released below.
    if (auto* vertices = static_cast<LineStripVertex*>(job->output.vertexData))
    {
        // Two vertices were requested per point, so half of them is the point count.
        const uint32_t n = job->output.vertexSize / 2;
        Vector3f* points = job->Points();
        if (!job->worldSpace)
            for (uint32_t i = 0; i < n; ++i)
                points[i] = job->localToWorld.MultiplyPoint3(points[i]);
        BuildLineStrip(points, n, job->strip, vertices);
    }
    // The job owns itself once scheduled and ends here, so nothing may use it, or the output
    // inside it, afterwards.
    job->~LineStripJob();
    ORVEX_FREE(kMemTempJobAlloc, job);
}

// ---- the renderer ----

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode), m_Positions(label)
{
    // Stays off until Reset or loading has supplied the points.
    SetDrawable(false);
}

LineRenderer::~LineRenderer() = default;

void LineRenderer::Reset()
{
    Super::Reset();
    m_Parameters.m_StartColor = m_Parameters.m_EndColor = ColorRGBA32(255, 255, 255, 255);
    m_UseWorldSpace = true;
    // Both elements are written straight away, so they need no initial value.
    m_Positions.resize_uninitialized(2);
    m_Positions[0] = Vector3f(0, 0, 0);
    m_Positions[1] = Vector3f(0, 0, 1);
    SetDrawable(true);
}

void LineRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // One point makes no segment, so a line needs at least two to be drawable.
    SetDrawable(m_Positions.size() > 1);
    if ((awakeMode & kAwakeSkipBounds) == 0)
        BoundsChanged();
}

void LineRenderer::SetVertexCount(int32_t count)
{
    if (count < 0)
    {
        ErrorString("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
        // After the report a negative count is treated as 0, which empties the line and makes it
        // undrawable.
        count = 0;
    }
    SetPendingUpdate(true);
    m_Positions.resize_initialized(size_t(count), Vector3f(0, 0, 0));
    SetDrawable(count > 1);
    BoundsChanged();
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    SetPendingUpdate(true);
    if (index < 0 || size_t(index) >= m_Positions.size())
        ErrorString("LineRenderer.SetPosition index out of bounds!");
    else
        m_Positions[size_t(index)] = position;
    BoundsChanged();
}

void LineRenderer::UpdateTransformInfo()
{
    CachedTransformData& cached = m_CachedTransform;
    // Has to come before the boxes, which are converted with this matrix.
    if (m_CachedTransformDirty)
        cached.transformType = uint32_t(GetRenderingTransform().GetLocalToWorldMatrix(cached.worldMatrix));
    if (!m_BoundsDirty)
        return;
    const AABB box = BoundsOfPoints(m_Positions);
    // The points are stored in the space the flag names, so their box is exact there and the other
    // box is derived from it: local to world here, world to local through the inverse below.
    if (!m_UseWorldSpace)
    {
        cached.localAABB = box;
        cached.worldAABB = TransformAABBByMatrix(box, cached.worldMatrix);
        return;
    }
    cached.worldAABB = box;
    Matrix4x4f worldToLocal;
    InvertAffineMatrix4x4(cached.worldMatrix, worldToLocal);
    cached.localAABB = TransformAABBByMatrix(box, worldToLocal);
}

void LineRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    if (m_BoundsDirty)
        BoundsChanged();
}

// ---- geometry ----

void LineRenderer::PrepareGeometry(BaseRenderer* const* renderers, int count, Camera& camera)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // Allocated once and reused by every batch: 300 renderers run as batches of 128, 128 and 44.
    auto* instructions = static_cast<GeometryJobInstruction*>(
        ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(GeometryJobInstruction) * kLineBatchSize, 16));
    DynamicVBOChunkHandle* chunks[kLineBatchSize];
    uint32_t fence = 0;

    for (int batchStart = 0; batchStart < count; batchStart += kLineBatchSize)
    {
        const int batchEnd = batchStart + kLineBatchSize < count ? batchStart + kLineBatchSize : count;
        int jobs = 0;
        uint32_t offset = 0;
        // The fence is taken once the batch has a job; the instructions are patched then.
        for (int r = batchStart; r < batchEnd; ++r)
        {
            auto* line = static_cast<LineRenderer*>(static_cast<Renderer*>(renderers[r]));
            // A strip depends on the view, so it is kept only while its chunk is valid and the
            // camera matrix is the one it was built with.
            if (vbo.IsHandleValid(line->m_Chunk) && SameMatrix(line->m_BuiltCameraMatrix, worldToCamera))
                continue;
            const uint32_t n = uint32_t(line->m_Positions.size());
            if (n < 2)
                continue;
            LineStripJob* job = LineStripJob::Allocate(n);
            job->worldSpace = line->m_UseWorldSpace;
            // The job works on its own copy of the points, because it converts them in place.
            std::memcpy(job->Points(), line->m_Positions.data(), size_t(n) * sizeof(Vector3f));
            if (!job->worldSpace)
                job->localToWorld = line->GetRenderingTransform().GetLocalToWorldMatrix();
            job->strip.startColor = line->m_Parameters.m_StartColor;
            job->strip.endColor = line->m_Parameters.m_EndColor;
            job->strip.worldToCamera = worldToCamera;
            job->strip.cameraToWorld = cameraToWorld;
            job->strip.startWidth = line->m_Parameters.startWidth;
            job->strip.endWidth = line->m_Parameters.endWidth;

            GeometryJobInstruction& in = *new (&instructions[jobs]) GeometryJobInstruction();
            in.output = &job->output;
            in.jobData = job;
            in.vertexStride = sizeof(LineStripVertex);
            in.vertexCount = 2 * n;
            // Offsets are in bytes and count only the lines rebuilt in this batch: after a line of
            // 3 points the next one starts at 6 strides.
            line->m_VertexOffset = offset;
            line->m_BuiltCameraMatrix = worldToCamera;
            // The handle is not known until the jobs are scheduled, so only the place to store it
            // is noted.
            chunks[jobs++] = &line->m_Chunk;
            offset += 2 * n * uint32_t(sizeof(LineStripVertex));
        }
        if (jobs == 0)
            continue;
        fence = device.CreateGeometryJobFence();
        for (int j = 0; j < jobs; ++j)
            instructions[j].fence = fence;
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobs(&LineStripJob::Run, instructions, jobs, kPrimitiveTriangleStrip, &chunk);
        // All strips of the batch share one chunk and are told apart by their offsets.
        for (int j = 0; j < jobs; ++j)
            *chunks[j] = chunk;
        // The batch is completed before the next one overwrites the instructions, and before they
        // are freed at the end.
        device.CompleteGeometryJob(fence);
    }
    ORVEX_FREE(kMemTempAlloc, instructions);
}

void LineRenderer::DrawStrip(const ChannelAssigns& channels)
{
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    // Nothing is drawn for a line whose strip has not been built or whose chunk is no longer
    // valid.
    if (!vbo.IsHandleValid(m_Chunk))
        return;
    if (m_CustomProperties)
        GetGfxDevice().SetShaderPropertiesShared(*m_CustomProperties);
    VertexFormat* format = s_LineStripFormat.Get();
    DynamicVBODrawRange range;
    range.stride = sizeof(LineStripVertex);
    range.firstVertex = m_VertexOffset;
    // Taken from the current points, so it matches the strip only if that was built from the same
    // number of them.
    range.vertexCount = 2 * uint32_t(m_Positions.size());
    vbo.DrawChunk(m_Chunk, channels, format->GetAvailableChannels(),
                  format->GetVertexDeclaration(channels.sourceMask, nullptr), &range);
}

void LineRenderer::Render(int /*subsetIndex*/, const ChannelAssigns& channels)
{
    if (m_Positions.size() < 2)
        return;
    // Drawn outside the visible lists too: the strip is built here when it is stale.
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager ? manager->GetCurrentCamera() : nullptr)
    {
        BaseRenderer* self = this;
        // Goes through the same hook as culling, with a list of one, so an up-to-date strip is not
        // built again.
        GetRuntimeHooks().rendererTypeCulled[kRendererLine].Invoke(&self, 1, *camera);
    }
    // The vertices are already in world space, so the line's own transform must not be applied a
    // second time.
    GetGfxDevice().SetWorldMatrixAndType(Matrix4x4f(), kNoScaleTransform);
    DrawStrip(channels);
}

void LineRenderer::RenderMultiple(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                  const ChannelAssigns& channels)
{
    // One matrix serves all the lines, since every strip is in world space.
    GetGfxDevice().SetWorldMatrixAndType(Matrix4x4f(), kNoScaleTransform);
    for (int i = 0; i < count; ++i)
    {
        auto* line = static_cast<LineRenderer*>(static_cast<Renderer*>(queue.GetNode(nodeIndices[i]).renderer));
        if (line->m_Positions.size() >= 2)
            line->DrawStrip(channels);
    }
}

// ---- class ----

void InitializeClass_LineRenderer()
{
    // Data stored under the older field name is read into m_UseWorldSpace.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    GetRuntimeHooks().rendererTypeCulled[kRendererLine].Register(&LineRenderer::PrepareGeometry);
}

void CleanupClass_LineRenderer()
{
    // Mirrors the registration, so the hook does not keep calling into this class after its
    // clean-up.
    GetRuntimeHooks().rendererTypeCulled[kRendererLine].Unregister(&LineRenderer::PrepareGeometry);
}
