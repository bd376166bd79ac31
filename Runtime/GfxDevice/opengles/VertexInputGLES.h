#pragma once
// The vertex side of the OpenGL ES device: cached declarations of vertex layouts, the fixed
// attribute location of each program input slot, and the per-draw attribute setup.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

/// A layout and nothing else: GL needs no object for it.
struct VertexDeclarationGLES : public VertexDeclaration
{
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override;
};

/// Where a program input slot is bound: location -1 for the reserved texcoord slot 3.
struct VertexInputSlotGLES
{
    int location;
    GLESAttributeKind kind;
};
VertexInputSlotGLES GetVertexInputSlotGLES(int slot);

/// Sets the GL attributes of a draw and disables the rest (never location 0). A channel in
/// stream streamCount is fed from the device's scratch buffers when defaultStreamVertexCount
/// is above 0, else skipped.
void SetupVertexAttributesGLES(const ShaderChannelBindings& bindings, const VertexDeclaration& declaration,
                               const VertexStreamSource* streams, int baseVertex, int streamCount,
                               int defaultStreamVertexCount);
