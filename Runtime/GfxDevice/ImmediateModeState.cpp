/*
 * Collects vertices into batches and draws them, and builds two debug-style shapes on top of that.
 * Begin copies the bindings and opens a batch, AddVertex fills it through writeCursor, and End
 * draws what is left. When a batch fills up in between, AtBatchEnd draws it and opens the next,
 * carrying two vertices over for a triangle strip. A null writePointer means that no batch is
 * open, and vertices are then dropped. The memory comes from the dynamic VBO or from an own
 * buffer, as chosen once in the constructor.
 */
#include "Runtime/GfxDevice/ImmediateModeState.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// The 88-byte layout, limited to the channels a batch's bindings read.
VertexChannelsLayout GetImmediateLayout(uint32_t channelMask)
{
    // Byte offsets of ImmediateModeVertex's fields: the four-float colour at 24 ends at 40, where
    // the texture coordinates start in steps of 12. The last channel has no field in the vertex;
    // its dimension 0 makes the loop skip it. Both tables must change together with the struct.
    static const uint8_t kOffsets[kShaderChannelCount] = {0, 12, 24, 40, 52, 64, 76, 0};
    static const uint8_t kDimensions[kShaderChannelCount] = {3, 3, 4, 3, 3, 3, 3, 0};
    VertexChannelsLayout layout;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!(channelMask & (1u << c)) || kDimensions[c] == 0)
            continue;
        layout.channels[c].offset = kOffsets[c];
        layout.channels[c].dimension = kDimensions[c];
    }
    return layout;
}
} // namespace

// Integer division drops an incomplete primitive: 7 vertices give 2 triangles. The strips test n
// first so that a short one gives 0 and not a negative count. An unlisted type also gives 0, and
// DrawBatch then draws nothing.
int GetImmediatePrimitiveCount(GfxPrimitiveType type, int n)
{
    switch (type)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
    case kPrimitiveQuads: return n / 4;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    }
    return 0;
}

// Reads the capabilities once, so they must be filled in before. No buffer is created here; that
// waits for the first use. Texture coordinates take consecutive slots, 15 to 18 with Metal input
// slots and 4 to 7 otherwise.
ImmediateModeState::ImmediateModeState(GfxDevice& owner) : device(owner)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    useDynamicVBO = caps.immediateUsesDynamicVBO;
    const bool metal = caps.usesMetalInputSlots;
    defaultChannelBindings.Bind(kShaderChannelVertex, metal ? 12 : 0);
    defaultChannelBindings.Bind(kShaderChannelNormal, metal ? 13 : 2);
    defaultChannelBindings.Bind(kShaderChannelColor, metal ? 14 : 1);
    for (int t = 0; t < kTexCoordCount; ++t)
        defaultChannelBindings.Bind(ShaderChannel(kShaderChannelTexCoord0 + t), (metal ? 15 : 4) + t);
    channelBindings = defaultChannelBindings;
    ResetCurrentAttributes();
    saved = current;
}

ImmediateModeState::~ImmediateModeState()
{
    ReleaseBuffers();
}

// Clearing the pointers makes a second call harmless, such as the destructor's after an explicit
// one. The buffers are created again when next needed.
void ImmediateModeState::ReleaseBuffers()
{
    if (vertexBuffer)
        device.DeleteBuffer(vertexBuffer);
    if (quadIndexBuffer)
        device.DeleteBuffer(quadIndexBuffer);
    vertexBuffer = quadIndexBuffer = nullptr;
}

void ImmediateModeState::ResetCurrentAttributes()
{
    current.position = Vector3f(0.0f, 0.0f, 0.0f);
    current.normal = Vector3f(0.0f, 0.0f, 0.0f);
    current.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (Vector3f& t : current.texCoords)
        t = Vector3f(0.0f, 0.0f, 0.0f);
}

// While a batch is open the call is ignored, including its type and bindings, and further vertices
// join the open batch. The bindings are copied, so the caller's object need not live until End.
void ImmediateModeState::Begin(GfxPrimitiveType type, const ShaderChannelBindings* bindings)
{
    if (writePointer)
        return;
    if (!useDynamicVBO && !vertexBuffer)
    {
        vertexBuffer = device.CreateVertexBuffer();
        // Null data only sizes the buffer, to 768 * 88 = 67584 bytes; OpenBatch maps it for
        // writing.
        if (vertexBuffer)
            device.UpdateBuffer(vertexBuffer, kGfxBufferModeDynamic, 0, kVertexBufferBytes, nullptr);
    }
    channelBindings = bindings ? *bindings : defaultChannelBindings;
    primitiveType = type;
    OpenBatch();
    // Attributes set before Begin are lost here, so callers set them between Begin and the vertex.
    ResetCurrentAttributes();
}

// Needs primitiveType already set, as the dynamic VBO is asked for a chunk of that type. On
// failure all three pointers stay null, which turns AddVertex and End into no-ops.
bool ImmediateModeState::OpenBatch()
{
    writePointer = writeCursor = writeLimit = nullptr;
    if (useDynamicVBO)
    {
        if (device.GetDynamicVBO().GetChunk(sizeof(ImmediateModeVertex), kMaxBatchVertices, 0, primitiveType, chunk))
            writePointer = static_cast<ImmediateModeVertex*>(chunk.vertexPointer);
    }
    else if (vertexBuffer)
    {
        writePointer = static_cast<ImmediateModeVertex*>(device.BeginBufferWrite(vertexBuffer, 0, kVertexBufferBytes));
    }
    writeCursor = writePointer;
    // One short of the capacity, so that AtBatchEnd runs after vertex 767 and again after vertex
    // 768.
    writeLimit = writePointer ? writePointer + (kMaxBatchVertices - 1) : nullptr;
    return writePointer != nullptr;
}

void ImmediateModeState::AtBatchEnd()
{
    // First of the two calls: 767 vertices are in, and the newest is the one a strip needs as its
    // last but one. The limit then moves to the true end.
    if (GetVertexCount() < kMaxBatchVertices)
    {
        if (primitiveType == kPrimitiveTriangleStrip)
            saved = writeCursor[-1];
        writeLimit = writePointer + kMaxBatchVertices;
        return;
    }
    // Copied out before DrawBatch, which ends the write and clears the cursor. 768 is divisible by
    // 2, 3 and 4, so separate lines, triangles and quads are not split between batches.
    const ImmediateModeVertex last = writeCursor[-1];
    DrawBatch();
    if (!OpenBatch())
        return;
    if (primitiveType == kPrimitiveTriangleStrip)
    {
        // The strip goes on from its last two vertices, so no triangle falls between batches.
        writePointer[0] = saved;
        // The new batch repeats vertices 766 and 767, counted from 0. It starts at an even vertex,
        // so the strip's alternating winding carries on unchanged.
        writePointer[1] = last;
        writeCursor = writePointer + 2;
    }
}

// After a strip of exactly 768 vertices the open batch holds just the two carried ones, which make
// no primitive; it is closed without a draw.
void ImmediateModeState::End()
{
    if (!writePointer)
        return;
    DrawBatch();
}

void ImmediateModeState::DrawBatch()
{
    const int n = GetVertexCount();
    const int primitives = GetImmediatePrimitiveCount(primitiveType, n);
    const VertexChannelsLayout layout = GetImmediateLayout(channelBindings.sourceMask);
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    if (useDynamicVBO)
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        // The chunk is given back even when nothing is drawn, and before the draw, since the
        // vertices must be finished by then.
        vbo.ReleaseChunk(chunk, uint32_t(n), 0);
        if (primitives > 0)
            vbo.DrawChunk(chunk, channelBindings, channelBindings.sourceMask, declaration, nullptr);
        chunk = DynamicVBOChunkHandle();
    }
    else
    {
        device.EndBufferWrite(vertexBuffer, uint32_t(n) * sizeof(ImmediateModeVertex));
        if (primitives > 0)
        {
            DrawBuffersRange range;
            GfxBuffer* indices = nullptr;
            if (primitiveType == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
            {
                // Built once for the largest batch: 768 / 4 = 192 quads of 6 indices make 1152.
                // The highest index is 767, so 16 bits are enough.
                if (!quadIndexBuffer)
                {
                    quadIndexBuffer = device.CreateIndexBuffer();
                    uint16_t data[kQuadIndexCount];
                    FillQuadTriangleIndices(data, kQuadIndexCount / 6);
                    if (quadIndexBuffer)
                        device.UpdateBuffer(quadIndexBuffer, kGfxBufferModeImmutable, 0, sizeof(data), data);
                }
                indices = quadIndexBuffer;
                range.topology = kPrimitiveTriangles;
                // The division comes first to leave out an incomplete quad: 10 vertices give 2
                // quads and 12 indices.
                range.indexCount = uint32_t(n / 4 * 6);
            }
            else
            {
                range.topology = primitiveType;
            }
            range.vertexCount = uint32_t(n);
            VertexStreamSource stream;
            stream.buffer = vertexBuffer;
            stream.stride = sizeof(ImmediateModeVertex);
            if (!indices || quadIndexBuffer)
                device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, &channelBindings);
        }
    }
    // Marks the batch closed; the count was taken at the top because it depends on these pointers.
    writePointer = writeCursor = writeLimit = nullptr;
}

namespace
{
// The corner signs are multiplied by s, so s = 0.5 at x = 2 spans 1.5 to 2.5. The 24 vertices fit
// in one batch.
void DrawCube(GfxDevice& device, float x, float y, float z, float s)
{
    // Four corners per face, counter-clockwise seen from outside.
    static const int8_t kFaces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
    };
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    device.ImmediateNormal(0.0f, 0.0f, 0.0f);
    for (const auto& face : kFaces)
        for (const auto& c : face)
            device.ImmediateVertex(x + c[0] * s, y + c[1] * s, z + c[2] * s);
    device.ImmediateEnd();
}

void DrawDodecahedron(GfxDevice& device, float x, float y, float z, float size)
{
    // Four rings of five corners at unit circumradius; two faces lie across the z axis.
    static const float kRingZ[4] = {0.795f, 0.188f, -0.188f, -0.795f};
    static const float kRingRadius[4] = {0.607f, 0.982f, 0.982f, 0.607f};
    // The factor is circumradius over inradius. It brings the outer rings to 0.795 * 1.258408,
    // about 1, times size, which is the distance of every face from the centre.
    const float scale = 1.258408f * size;
    Vector3f ring[4][5];
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 5; ++i)
        {
            // The lower two rings are turned by half a step, so a corner at 36 degrees lies
            // between upper ones at 0 and 72.
            const float degrees = 72.0f * i + (r >= 2 ? 36.0f : 0.0f);
            const float a = degrees * 3.14159265f / 180.0f;
            ring[r][i] = Vector3f(std::cos(a) * kRingRadius[r] * scale, std::sin(a) * kRingRadius[r] * scale,
                                  kRingZ[r] * scale);
        }
    Vector3f faces[12][5];
    for (int i = 0; i < 5; ++i)
    {
        const int n = (i + 1) % 5;
        faces[0][i] = ring[0][i];
        faces[1][i] = ring[3][i];
        // Each side face has four corners on its own half's two rings and one on the nearest ring
        // of the other half. Faces 2 to 6 are the upper ones and 7 to 11 the lower ones.
        const Vector3f upper[5] = {ring[0][i], ring[1][i], ring[2][i], ring[1][n], ring[0][n]};
        const Vector3f lower[5] = {ring[3][i], ring[2][i], ring[1][n], ring[2][n], ring[3][n]};
        for (int k = 0; k < 5; ++k)
        {
            faces[2 + i][k] = upper[k];
            faces[7 + i][k] = lower[k];
        }
    }
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateNormal(0.0f, 0.0f, 0.0f);
    for (const auto& face : faces)
    {
        // Wound so that every triangle faces away from the centre.
        Vector3f centre(0.0f, 0.0f, 0.0f);
        for (const Vector3f& p : face)
            centre = centre + p;
        // The sum of the corners points outwards like the true centre, and only the sign counts.
        // This works because the corners are still relative to the origin; x, y and z are added on
        // output.
        const bool flip = Dot(Cross(face[1] - face[0], face[2] - face[0]), centre) < 0.0f;
        for (int t = 0; t < 3; ++t)
        {
            const Vector3f& a = face[0];
            // Each pentagon is a fan of three triangles around corner 0. For t = 0 the corners are
            // 0, 1, 2, or 0, 2, 1 when flipped.
            const Vector3f& b = face[flip ? t + 2 : t + 1];
            const Vector3f& c = face[flip ? t + 1 : t + 2];
            for (const Vector3f* p : {&a, &b, &c})
                device.ImmediateVertex(x + p->x, y + p->y, z + p->z);
        }
    }
    device.ImmediateEnd();
}
} // namespace

void DrawImmediateShape(GfxDevice& device, int shape, float x, float y, float z, float size)
{
    if (shape == 0)
        DrawCube(device, x, y, z, size);
    else if (shape == 1)
        DrawDodecahedron(device, x, y, z, size);
    else
        ErrorString("Unknown ImmediateShape");
}
