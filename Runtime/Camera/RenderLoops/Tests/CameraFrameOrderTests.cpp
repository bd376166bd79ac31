// One camera frame through the real render loop on the recording device: the clear, the
// command-buffer events and the object's draw in their order.
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include "Runtime/Camera/CameraRenderLoopHooks.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Camera/RenderEventCommandBuffers.h"

namespace renderlooptest
{
namespace
{
RenderingCommandBuffer s_EventBuffers[Camera::kCameraEventCount];
// The hooks are captureless functions and the renderer holds no device pointer, so both reach the
// fixture's device through this. It is set in SetUp before anything can record and emptied in
// TearDown.
RecordingGfxDevice* s_Device = nullptr;

/// Records its draw on the device so that it lands in the device's own order.
class DrawingRenderer : public FakeRenderer
{
public:
    using FakeRenderer::FakeRenderer;
    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        FakeRenderer::Render(subsetIndex, channels);
        s_Device->Record("Draw", name);
    }
};

class CameraFrameOrderTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        SetRenderLoopCameraHooks(true);
        s_Device = &device;
        RenderingCommandBufferHooks& buffers = GetRenderingCommandBufferHooks();
        buffers.execute = [](RenderingCommandBuffer& buffer, ShaderPassContext*) {
            s_Device->Record("Event", std::to_string(int(&buffer - s_EventBuffers)));
        };
        // The listed buffers are elements of a static array and not heap objects, so letting go of
        // one must do nothing.
        buffers.releaseAndDelete = [](RenderingCommandBuffer&) {};
        GetRuntimeHooks().cameraBeforeRender.Register(&RecordHook23);
    }
    void TearDown() override
    {
        GetRuntimeHooks().cameraBeforeRender.Unregister(&RecordHook23);
        s_Device = nullptr;
        // The cameras go with the fixture, their stand-in buffers released by the stand-in.
        RenderLoopTest::TearDown();
        GetRenderingCommandBufferHooks() = RenderingCommandBufferHooks();
    }
    static void RecordHook23(Camera&) { s_Device->Record("Hook23"); }
};
} // namespace

TEST_F(CameraFrameOrderTest, TheClearAndEvent10PrecedeTheObjectsDrawAndTheLaterEventsFollowIt)
{
    Shader& shader = MakeShader("Unlit", "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Material& material = MakeMaterialWith(shader);
    DrawingRenderer cube("cube");
    cube.materials = {&material};
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.19f, 0.30f, 0.47f, 1));
    for (int event = 0; event < Camera::kCameraEventCount; ++event)
        camera.GetEventCommandBuffers().GetBuffers(event).push_back(
            &s_EventBuffers[event]);
    CullResults& results = MakeResults();
    results.isValid = true;
    AddVisible(results, cube, Vector3f(0, 0, 0));
    device.log.clear();
    camera.Render(results, GetSharedPassContext(), nullptr, kRenderFlagSetTarget);
    // LogOf keeps the named kinds in the order they were recorded. A buffer hangs on each camera
    // event, so the numbers missing here, such as 0 to 9, 14 and 15, are events this frame does
    // not run.
    EXPECT_EQ(device.LogOf({"Hook23", "Clear", "Event", "Draw"}),
              (std::vector<std::string>{"Hook23()", "Clear(7,0.19,0.3,0.47,1,1,0)", "Event(10)", "Draw(cube)",
                                        "Event(11)", "Event(12)", "Event(13)", "Event(16)", "Event(17)", "Event(18)",
                                        "Event(19)", "Event(20)"}));
}
} // namespace renderlooptest
