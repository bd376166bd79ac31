#pragma once
// LineRenderer: a polyline drawn as a camera-facing strip, two vertices per point, its width
// and colour running linearly from the first point to the last. Strips are built per camera
// by worker jobs into one shared dynamic-VBO chunk per batch of 128 lines, and reused within
// the frame while the camera's world-to-camera matrix stays the same.
//
// Index: parameters and the strip vertex · the job record · the class · the strip builder.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/MathTransfers.h"

class Camera;
class RenderNodeQueue;

/// The type-tree flags of every stored line field but the last.
constexpr uint32_t kLineRendererFieldFlags = 0x800;

struct LineParameters
{
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    ColorRGBA32 m_StartColor; ///< transparent black until Object::Reset makes it white
    ColorRGBA32 m_EndColor;

    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(startWidth, "startWidth", kLineRendererFieldFlags);
        transfer.Transfer(endWidth, "endWidth", kLineRendererFieldFlags);
        transfer.Transfer(m_StartColor, "m_StartColor", kLineRendererFieldFlags);
        transfer.Transfer(m_EndColor, "m_EndColor", kLineRendererFieldFlags);
    }
};

/// Every strip vertex: the default layout of channels position, colour and UV 0 (mask 0xD).
struct LineStripVertex
{
    Vector3f position; ///< world space
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineStripVertex) == 24, "the 0xD default layout");
constexpr uint32_t kLineStripChannelMask = 0xD;

/// What BuildLineStrip needs besides the points.
struct LineStripParameters
{
    ColorRGBA32 startColor;
    ColorRGBA32 endColor;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
};

/// 2 n vertices for n >= 2 world-space points: offsets in the camera's view plane, u from 0 to
/// 1 along the points, v 1 on one side and 0 on the other.
void BuildLineStrip(const Vector3f* points, uint32_t count, const LineStripParameters& parameters,
                    LineStripVertex* out);

/// One renderer's strip job: a TempJobAlloc block of the record and its copied points, freed
/// by the job itself.
struct LineStripJob
{
    GeometryJobOutput output; ///< written by the device before the job runs
    Matrix4x4f localToWorld;  ///< only read when the points are local
    LineStripParameters strip;
    bool worldSpace = true;
    uint32_t pointCount = 0;

    Vector3f* Points() { return reinterpret_cast<Vector3f*>(this + 1); }
    static LineStripJob* Allocate(uint32_t pointCount);
    /// The geometry-job function; `data` is the job's GeometryJobInstruction.
    static void Run(void* data);
};

class LineRenderer : public Renderer
{
    ORVEX_DECLARE_OBJECT_CLASS(LineRenderer, Renderer)

public:
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LineRenderer() override;

    void AwakeAfterLoad(int awakeMode) override;
    /// White colours, world space, the points (0, 0, 0) and (0, 0, 1), drawable.
    void Reset() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool CanBatch() const override { return true; }
    void RenderMultiple(RenderNodeQueue& queue, const int* nodeIndices, int count,
                        const ChannelAssigns& channels) override;

    /// A negative count logs and empties the line; new points start at the origin.
    void SetVertexCount(int32_t count);
    /// An index outside the points logs and stores nothing; the bounds change either way.
    void SetPosition(int32_t index, const Vector3f& position);
    uint32_t GetVertexCount() const { return uint32_t(m_Positions.size()); }
    const dynamic_array<Vector3f>& GetPositions() const { return m_Positions; }

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace)
    {
        m_UseWorldSpace = worldSpace;
        BoundsChanged();
    }
    LineParameters& GetParameters() { return m_Parameters; }

    const DynamicVBOChunkHandle& GetChunk() const { return m_Chunk; }
    uint32_t GetVertexOffset() const { return m_VertexOffset; }

    /// The per-camera geometry callback of renderer type 7: builds the strips of the lines
    /// whose chunk is stale or was built for another camera matrix.
    static void PrepareGeometry(BaseRenderer* const* renderers, int count, Camera& camera);

private:
    void DrawStrip(const ChannelAssigns& channels);

    bool m_UseWorldSpace = true;
    LineParameters m_Parameters;
    dynamic_array<Vector3f> m_Positions;
    DynamicVBOChunkHandle m_Chunk;
    uint32_t m_VertexOffset = 0;
    Matrix4x4f m_BuiltCameraMatrix;
};

template <class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", kLineRendererFieldFlags);
    transfer.Transfer(m_Parameters, "m_Parameters", kLineRendererFieldFlags);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

void RegisterClass_LineRenderer();
/// The old field name and the geometry callback.
void InitializeClass_LineRenderer();
void CleanupClass_LineRenderer();
