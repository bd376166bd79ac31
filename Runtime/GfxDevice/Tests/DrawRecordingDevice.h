/*
 * Records what a caller draws, so that tests can check the vertex and index data and not just the
 * calls. Each range of a DrawBuffers call becomes one Draw with copies of the bytes it covers,
 * which stay readable after the buffers change. Other calls are logged as short strings in order,
 * while target setups and bound textures have lists of their own. ScopedTestCaps goes with it and
 * keeps changes to the global caps inside one test.
 */
#pragma once
// A null device (buffers are plain memory) that records every draw with the vertices and
// indices it read, clears, procedural draws and render-target setups.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"

class DrawRecordingDevice : public GfxDeviceNull
{
public:
    struct Draw
    {
        DrawBuffersRange range;
        bool indexed = false;
        uint32_t stride = 0;
        int streamCount = 0;
        std::vector<uint8_t> vertices; ///< from the range's first vertex (plus base vertex)
        std::vector<uint16_t> indices;
        ShaderChannelBindings bindings;
        VertexDeclaration* declaration = nullptr;

        /// The x coordinate of vertex i (a float at offset 0), used as the vertex's name.
        float X(size_t i) const
        {
            // Copied with memcpy because the byte vector promises no alignment or float type; the
            // same goes for At.
            float x;
            std::memcpy(&x, vertices.data() + i * stride, 4);
            return x;
        }
        template <typename T>
        T At(size_t i, size_t offset) const
        {
            T value;
            std::memcpy(&value, vertices.data() + i * stride + offset, sizeof(T));
            return value;
        }
    };

    std::vector<Draw> draws;
    std::vector<std::string> calls;
    std::vector<GfxRenderTargetSetup> targetSetups;
    // Filled by the test; IsShaderActive answers from it.
    std::set<int> activeStages;
    std::vector<GfxTextureBinding> boundTextures;

    // The VBO was given a reference to this device, so it is deleted here, while the overrides of
    // this class still apply.
    ~DrawRecordingDevice() override { DeleteDynamicVBO(); }
    /// Answers as a device of another renderer.
    void ActAs(GfxDeviceRenderer renderer) { SetRenderer(renderer); }

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ShaderChannelBindings* bindings) override
    {
        for (int r = 0; r < rangeCount; ++r)
        {
            Draw draw;
            draw.range = ranges[r];
            draw.indexed = indexBuffer != nullptr;
            draw.streamCount = streamCount;
            draw.declaration = declaration;
            // Without bindings the draw keeps the default ones, with both masks 0.
            if (bindings)
                draw.bindings = *bindings;
            // Only the first stream is copied, so channels in further streams show up in
            // streamCount alone.
            if (streamCount > 0 && streams[0].buffer)
            {
                draw.stride = streams[0].stride;
                const uint8_t* data = GetBufferData(streams[0].buffer);
                // The base vertex counts for indexed draws only. First vertex 4 with base vertex 8
                // starts at vertex 12 when indexed and at 4 otherwise.
                const size_t first = size_t(ranges[r].firstVertex + (draw.indexed ? ranges[r].baseVertex : 0));
                // Measured in bytes: first 4, count 4 and stride 20 cover bytes 80 to 160.
                const size_t end = (first + ranges[r].vertexCount) * draw.stride;
                // A range that passes the end of the buffer leaves vertices empty instead of
                // reading beyond it, so tests should check the size before using X or At.
                if (data && end <= streams[0].buffer->GetBufferSize())
                    draw.vertices.assign(data + first * draw.stride, data + end);
            }
            if (indexBuffer)
            {
                const uint8_t* data = GetBufferData(indexBuffer);
                // Sized before the range check, so indices that cannot be read show up as zeros,
                // not as a short list. Indices are taken as 16-bit, hence the factor of 2.
                draw.indices.resize(ranges[r].indexCount);
                if (data && ranges[r].firstIndexByte + ranges[r].indexCount * 2 <= indexBuffer->GetBufferSize())
                    std::memcpy(draw.indices.data(), data + ranges[r].firstIndexByte, ranges[r].indexCount * 2);
            }
            draws.push_back(draw);
        }
    }
    void DrawNullGeometry(GfxPrimitiveType, int vertexCount, int instanceCount) override
    {
        calls.push_back("DrawNullGeometry " + std::to_string(vertexCount) + " " + std::to_string(instanceCount));
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) override
    {
        calls.push_back("DrawNullGeometryIndirect");
    }
    void Clear(uint32_t flags, const ColorRGBAf&, float, uint32_t) override
    {
        calls.push_back("Clear " + std::to_string(flags));
    }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        // Recorded first, then passed on, so that the null device's own state follows the setup.
        targetSetups.push_back(setup);
        GfxDeviceNull::SetRenderTargets(setup);
    }
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* textures) override
    {
        calls.push_back("SetTextures " + std::to_string(stage) + " " + std::to_string(count));
        // Replaced, not appended: it holds the last call's textures, whichever stage that was for.
        boundTextures.assign(textures, textures + count);
    }
    void SetShaderPropertiesShared(const ShaderPropertySheet&) override { calls.push_back("SetShaderPropertiesShared"); }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        calls.push_back("DestroyGpuProgram");
        GfxDeviceNull::DestroyGpuProgram(program);
    }
    bool IsShaderActive(ShaderType stage) const override { return activeStages.count(stage) != 0; }
    DynamicVBO* CreateDynamicVBO() override
    {
        return ORVEX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kModeSharedBuffers, 1u << 20,
                                                            1u << 16);
    }
};

/// Caps changed by a test return to their defaults afterwards; the device is the main one.
class ScopedTestCaps
{
public:
    // Resetting at both ends means a test starts from the defaults whatever ran before, and leaves
    // them behind even when it returns early from a failed ASSERT.
    ScopedTestCaps() { InitializeGraphicsCaps(); }
    ~ScopedTestCaps() { InitializeGraphicsCaps(); }
    GraphicsCaps& operator*() { return GetGraphicsCaps(); }
    GraphicsCaps* operator->() { return &GetGraphicsCaps(); }
};
