/*
 * Draws meshes and procedural geometry through the main-thread device. Mesh calls narrow down in
 * steps: the transform variants set the matrices, the bindings variant fetches buffers for the
 * channels the bindings read, and the last step turns a sub-mesh index into a range and issues the
 * draw. The current camera is a shared pointer that callers set beforehand, and only the transform
 * variants read it.
 */
#include "Runtime/GfxDevice/MeshDrawing.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
RenderCamera* g_CurrentCamera = nullptr;

int ClampSubMesh(const DrawableMesh& mesh, int subMeshIndex)
{
    const int last = mesh.GetSubMeshCount() - 1;
    // A mesh without sub-meshes gives last = -1, which must not come out as an index. With three
    // sub-meshes, 7 becomes 2 and -4 becomes 0.
    if (last < 0)
        return 0;
    return subMeshIndex < 0 ? 0 : subMeshIndex > last ? last : subMeshIndex;
}

// With a hull or domain program active, strips are drawn as triangles; otherwise quads are.
DrawBuffersRange GetDrawRange(GfxDevice& device, const DrawableMesh& mesh, int subMeshIndex)
{
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    return mesh.GetSubMeshForDrawing(ClampSubMesh(mesh, subMeshIndex), tessellation);
}
} // namespace

RenderCamera* GetCurrentRenderCamera() { return g_CurrentCamera; }
void SetCurrentRenderCamera(RenderCamera* camera) { g_CurrentCamera = camera; }

void DrawSubMesh(const MeshBuffers& buffers, const DrawableMesh& mesh, const ShaderChannelBindings& bindings,
                 int subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    const DrawBuffersRange range = GetDrawRange(device, mesh, subMeshIndex);
    if (range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, int(buffers.streamCount), &range, 1,
                       buffers.vertexDeclaration, &bindings);
}

void DrawMeshWithBindings(const ShaderChannelBindings& bindings, DrawableMesh& mesh, int subMeshIndex,
                          DrawableMesh* additionalStreams)
{
    MeshBuffers buffers;
    // A mesh with only an index buffer still reports success, so the stream count is checked
    // separately.
    if (!mesh.GetMeshBuffers(buffers, bindings.sourceMask, additionalStreams, false) || buffers.streamCount == 0)
        return;
    DrawSubMesh(buffers, mesh, bindings, subMeshIndex);
}

void DrawMeshWithBindingsImmediate(const ShaderChannelBindings& bindings, DrawableMesh& mesh, uint32_t channelMask)
{
    // The dynamic-VBO copy belongs to renderers this system never creates.
    DrawMeshWithBindings(bindings, mesh, 0, nullptr);
}

void DrawMeshWithTransform(const ShaderChannelBindings& bindings, DrawableMesh& mesh, const Matrix4x4f& matrix,
                           int subMeshIndex, TransformType type)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedView, savedWorld;
    device.GetViewMatrix(savedView);
    device.GetWorldMatrix(savedWorld);
    // Without a current camera the draw uses the view matrix the device already holds.
    if (const RenderCamera* camera = GetCurrentRenderCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    device.SetWorldMatrixAndType(matrix, type);
    // -1 has to be caught here, because the clamping further down would turn it into sub-mesh 0.
    if (subMeshIndex == -1)
    {
        const int count = mesh.GetSubMeshCount();
        for (int i = 0; i < count; ++i)
            DrawMeshWithBindings(bindings, mesh, i, nullptr);
    }
    else
    {
        DrawMeshWithBindings(bindings, mesh, subMeshIndex, nullptr);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawMeshWithMatrix(const ShaderChannelBindings& bindings, DrawableMesh& mesh, const Matrix4x4f& matrix,
                        int subMeshIndex)
{
    DrawMeshWithTransform(bindings, mesh, matrix, subMeshIndex, kUniformScaleTransform);
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A single instance needs no instancing support, so only counts above 1 are refused.
    if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    // The statistics cover the vertices of all instances: 6 vertices drawn 10 times are recorded
    // as 60.
    const int total = vertexCount * instanceCount;
    device.GetFrameStats().AddDrawCall(1, total, total);
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t byteOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The draw arguments come from a compute buffer, so both features are required even if it
    // describes a single instance.
    if (!caps.hasInstancing || !caps.hasComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (!buffer.IsValid())
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, buffer, byteOffset);
    // The counts sit in the buffer and are not read back here, so the statistics get zeros.
    device.GetFrameStats().AddDrawCall(0, 0, 0);
}
