#pragma once
// Immediate mode: engine code emits small amounts of geometry vertex by vertex. The state
// keeps the current attributes and the open batch, which is written either into the
// device's dynamic VBO or into an own vertex buffer, and drawn every 768 vertices.
#include <cstdint>
#include <cstring>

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
        ImmediateModeVertex* out = writeCursor;
        if (!out)
            return;
        // Member by member, each read as wide as it was last stored (a whole-record copy
        // would read the attributes back across the smaller stores that just wrote them).
        // The position goes straight to the batch, which is where it is read back from.
        out->position = Vector3f(x, y, z);
        out->normal = current.normal;
        out->color = current.color;
        std::memcpy(out->texCoords, current.texCoords, sizeof(current.texCoords));
        ++out;
        writeCursor = out;
        if (out >= writeLimit)
            AtBatchEnd();
    }
    void End();
    bool IsBatchOpen() const { return writePointer != nullptr; }
    /// Vertices written into the open batch.
    int GetVertexCount() const { return int(writeCursor - writePointer); }
    /// Frees the own buffers through the device; the device's destructor calls it.
    void ReleaseBuffers();

    GfxDevice& device;
    ShaderChannelBindings channelBindings;
    ShaderChannelBindings defaultChannelBindings;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* quadIndexBuffer = nullptr;
    ImmediateModeVertex* writePointer = nullptr; ///< the open batch's first vertex
    ImmediateModeVertex* writeCursor = nullptr;  ///< where the next vertex goes
    ImmediateModeVertex* writeLimit = nullptr;   ///< reaching it calls AtBatchEnd
    DynamicVBOChunkHandle chunk;
    ImmediateModeVertex current; ///< normal, colour and texture coordinates of the next vertex
    ImmediateModeVertex saved;   ///< a strip's vertex before last, to start the next batch
    GfxPrimitiveType primitiveType = kPrimitiveTriangles;
    bool useDynamicVBO;

private:
    /// The last two vertices of a batch: a strip keeps the one before last, a full batch
    /// is drawn and a new one opened.
    void AtBatchEnd();
    bool OpenBatch();
    void DrawBatch();
};

/// Triangles n / 3, strip n - 2, quads n / 4, lines n / 2, line strip n - 1, points n.
int GetImmediatePrimitiveCount(GfxPrimitiveType type, int vertexCount);

/// Shape 0 a cube of half-edge `size`, shape 1 a dodecahedron whose faces touch the sphere of
/// radius `size`, both centred on (x, y, z); other shapes log "Unknown ImmediateShape".
void DrawImmediateShape(GfxDevice& device, int shape, float x, float y, float z, float size);
