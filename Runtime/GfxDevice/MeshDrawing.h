#pragma once
// Plain functions that draw one mesh or sub-mesh through the main-thread device (renderers,
// the render node queue, command buffers, the immediate GUI and text), and the procedural
// draws of command buffers.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"

/// The sub-mesh index is clamped to the last sub-mesh; an empty range draws nothing.
void DrawSubMesh(const MeshBuffers& buffers, const DrawableMesh& mesh, const ShaderChannelBindings& bindings,
                 int subMeshIndex);
/// Nothing when the mesh has no vertex buffer for the bindings' channels.
void DrawMeshWithBindings(const ShaderChannelBindings& bindings, DrawableMesh& mesh, int subMeshIndex,
                          DrawableMesh* additionalStreams);
/// Sub-mesh 0, for the GUI and text.
void DrawMeshWithBindingsImmediate(const ShaderChannelBindings& bindings, DrawableMesh& mesh, uint32_t channelMask);
/// Sub-mesh -1 draws all; the device's view and world matrices are as before afterwards.
void DrawMeshWithTransform(const ShaderChannelBindings& bindings, DrawableMesh& mesh, const Matrix4x4f& matrix,
                           int subMeshIndex, TransformType type);
void DrawMeshWithMatrix(const ShaderChannelBindings& bindings, DrawableMesh& mesh, const Matrix4x4f& matrix,
                        int subMeshIndex);

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t byteOffset);
