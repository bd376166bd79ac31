#pragma once
// Immediate mode: engine code emits small amounts of geometry vertex by vertex. The state
// keeps the current attributes and the open batch, which is written either into the
// device's dynamic VBO or into an own vertex buffer, and drawn every 768 vertices.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
class GfxBuffer;

/// The 88-byte vertex of every batch (stream 0): position, normal, colour, four 3-component
/// texture coordinates.
struct ImmediateModeVertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f color;
    Vector3f texCoords[4];
};
static_assert(sizeof(ImmediateModeVertex) == 88);

struct ImmediateModeState
{
    enum
    {
        kTexCoordCount = 4,
        kMaxBatchVertices = 768,
        kQuadIndexCount = 1152, ///< 192 quads
        kVertexBufferBytes = kMaxBatchVertices * sizeof(ImmediateModeVertex),
    };

    explicit ImmediateModeState(GfxDevice& device);
    ~ImmediateModeState();
    ImmediateModeState(const ImmediateModeState&) = delete;
    ImmediateModeState& operator=(const ImmediateModeState&) = delete;

    /// Position and normal zero, colour white, every texture coordinate zero.
    void ResetCurrentAttributes();

    void Begin(GfxPrimitiveType type, const ShaderChannelBindings* bindings);
    void AddVertex(float x, float y, float z)
    {
        if (!writePointer)
            return;
        current.position = Vector3f(x, y, z);
        AppendCurrent();
    }
    void End();
    bool IsBatchOpen() const { return writePointer != nullptr; }
    /// Frees the own buffers through the device; the device's destructor calls it.
    void ReleaseBuffers();

    GfxDevice& device;
    ShaderChannelBindings channelBindings;
    ShaderChannelBindings defaultChannelBindings;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* quadIndexBuffer = nullptr;
    ImmediateModeVertex* writePointer = nullptr;
    DynamicVBOChunkHandle chunk;
    ImmediateModeVertex current;
    ImmediateModeVertex saved;
    int vertexCount = 0;
    GfxPrimitiveType primitiveType = kPrimitiveTriangles;
    bool useDynamicVBO;

private:
    void AppendCurrent()
    {
        writePointer[vertexCount] = current;
        ++vertexCount;
        if (vertexCount == kMaxBatchVertices - 1 && primitiveType == kPrimitiveTriangleStrip)
            saved = current;
        if (vertexCount == kMaxBatchVertices)
            Overflow();
    }
    void Overflow();
    bool OpenBatch();
    void DrawBatch();
};

/// Triangles n / 3, strip n - 2, quads n / 4, lines n / 2, line strip n - 1, points n.
int GetImmediatePrimitiveCount(GfxPrimitiveType type, int vertexCount);

/// Shape 0 a cube of half-edge `size`, shape 1 a dodecahedron whose faces touch the sphere of
/// radius `size`, both centred on (x, y, z); other shapes log "Unknown ImmediateShape".
void DrawImmediateShape(GfxDevice& device, int shape, float x, float y, float z, float size);
