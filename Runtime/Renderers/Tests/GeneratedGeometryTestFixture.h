#pragma once
// Line and sprite renderers on the renderer fixture, over a null device whose dynamic VBO is
// plain memory: every draw is recorded with the vertices it read, and every dynamic-VBO job
// group with its job count.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"

namespace renderertest
{
class GeometryJobRecordingDevice : public ::DrawRecordingDevice
{
public:
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, GeometryJobInstruction* instructions, int count,
                                        GfxPrimitiveType topology, DynamicVBOChunkHandle* chunkOut) override
    {
        jobGroups.push_back(count);
        ::DrawRecordingDevice::ScheduleDynamicVBOGeometryJobs(function, instructions, count, topology, chunkOut);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ShaderChannelBindings* bindings) override
    {
        Matrix4x4f world;
        GetWorldMatrix(world);
        for (int i = 0; i < rangeCount; ++i)
            drawnAt.push_back(world.GetPosition());
        ::DrawRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }
    std::vector<int> jobGroups;     ///< jobs per scheduled group
    std::vector<Vector3f> drawnAt; ///< the world matrix's translation at each drawn range
};

class GeneratedGeometryTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        SetGfxDevice(&m_Recorder);
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        m_Recorder.DeleteDynamicVBO();
    }

    template <class T>
    T& Produce()
    {
        return Track(*static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault)));
    }
    /// A camera with an explicit view matrix: looking down -z from (0, 0, distance).
    Camera& MakeCamera(float distance = 5.0f)
    {
        Camera& camera = Produce<Camera>();
        Matrix4x4f view;
        view.SetTranslation(Vector3f(0, 0, -distance));
        camera.SetWorldToCameraMatrix(view);
        return camera;
    }
    /// Bindings that read position, colour and UV 0.
    static ShaderChannelBindings ColorUVBindings()
    {
        ShaderChannelBindings bindings;
        bindings.Bind(kShaderChannelVertex, 0);
        bindings.Bind(kShaderChannelColor, 1);
        bindings.Bind(kShaderChannelTexCoord0, 2);
        return bindings;
    }
    /// Draws the renderers' nodes through the first one's RenderMultiple.
    void RenderMultiple(const std::vector<Renderer*>& renderers)
    {
        RenderNodeQueue queue;
        std::vector<int> nodes;
        for (Renderer* renderer : renderers)
            nodes.push_back(renderer->AddAsRenderNode(queue, 0, 0, -1));
        renderers[0]->RenderMultiple(queue, nodes.data(), int(nodes.size()), ColorUVBindings());
    }

    GeometryJobRecordingDevice m_Recorder;
};
} // namespace renderertest
