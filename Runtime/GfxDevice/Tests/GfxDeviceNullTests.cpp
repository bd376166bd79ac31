/*
 * Exercises the device that draws nothing but still keeps its books: state objects are interned,
 * buffers hold real bytes, and frames, presents and render targets are tracked. Each test builds
 * its own device on the stack, so its counts start from zero. The last test also needs a job queue
 * and makes one only if the process has none.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

TEST(GfxDeviceNull, StateObjectsAreInternedByEveryDescriptorByte)
{
    GfxDeviceNull device;
    GfxBlendState a;
    GfxBlendState b = a;
    EXPECT_EQ(device.CreateBlendState(a), device.CreateBlendState(b));
    // Only this one byte differs between the two descriptors, so getting another object shows that
    // it takes part in the lookup.
    b.spare = 1;
    DeviceBlendState* other = device.CreateBlendState(b);
    EXPECT_NE(device.CreateBlendState(a), other);
    EXPECT_EQ(other->sourceState.spare, 1);

    GfxStencilState s;
    s.spare = 3;
    EXPECT_NE(device.CreateStencilState(GfxStencilState()), device.CreateStencilState(s));
    GfxDepthState writesAndNeverRejects;
    writesAndNeverRejects.depthWrite = 1;
    writesAndNeverRejects.depthFunc = kFuncDisabled;
    EXPECT_EQ(device.CreateDepthState(writesAndNeverRejects)->sourceState.depthFunc, kFuncDisabled);
    EXPECT_EQ(device.CreateRasterState(GfxRasterState()), device.CreateRasterState(GfxRasterState()));
    // Two blend, two stencil, one depth and one raster state make six; the repeated requests above
    // added nothing.
    EXPECT_EQ(device.GetStateObjectCount(), 6u);
}

TEST(GfxDeviceNull, BuffersArePlainMemory)
{
    GfxDeviceNull device;
    GfxBuffer* vertices = device.CreateVertexBuffer();
    GfxBuffer* indices = device.CreateIndexBuffer();
    EXPECT_EQ(device.GetBufferCount(kGfxBufferTargetVertex), 1);
    EXPECT_EQ(device.GetBufferCount(kGfxBufferTargetIndex), 1);
    const uint32_t data[3] = {1, 2, 3};
    device.UpdateBuffer(vertices, kGfxBufferModeDynamic, 0, sizeof(data), data);
    EXPECT_EQ(vertices->GetBufferSize(), sizeof(data));
    EXPECT_EQ(std::memcmp(GfxDeviceNull::GetBufferData(vertices), data, sizeof(data)), 0);
    // Offset 4 and size 8 cover the second and third words, so write[0] lands on word 1 of the
    // buffer, which is read back below.
    auto* write = static_cast<uint32_t*>(device.BeginBufferWrite(vertices, 4, 8));
    ASSERT_NE(write, nullptr);
    write[0] = 9;
    device.EndBufferWrite(vertices, 8);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(GfxDeviceNull::GetBufferData(vertices))[1], 9u);
    // 8 + 8 = 16 passes the 12 bytes held, and the buffer does not grow to fit.
    EXPECT_EQ(device.BeginBufferWrite(vertices, 8, 8), nullptr); // past the end
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    EXPECT_EQ(device.GetBufferCount(kGfxBufferTargetVertex), 0);
}

TEST(GfxDeviceNull, FramesAndTargets)
{
    GfxDeviceNull device;
    EXPECT_EQ(device.GetRenderer(), kGfxRendererNull);
    EXPECT_TRUE(device.IsValidState());
    EXPECT_TRUE(device.PresentsAtFrameEnd());
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.EndFrame();
    device.PresentFrame();
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_EQ(device.GetPresentCount(), 1);
    device.ResetDynamicVBOFrame(3);

    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    GfxRenderTargetSetup depthOnly;
    // Zeroing leaves the setup without colour targets, so the width reads 0 below although the
    // depth surface is 16 wide.
    std::memset(&depthOnly, 0, sizeof(depthOnly));
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 16, 16, 1, kTexDim2D, 1, 0);
    depthOnly.depth = depth;
    depthOnly.cubemapFace = -1;
    device.SetRenderTargets(depthOnly);
    EXPECT_EQ(device.GetActiveRenderTargetCount(), 0);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(device.GetCurrentTargetWidth(), 0);
    device.DestroyRenderSurface(&depth);
}

// One thread renders here: the callback runs on the caller's thread once its job is done.
TEST(GfxDeviceNull, ExecuteAsyncWaitsForItsJobThenRunsTheCallback)
{
    // Remembered so that a queue which was already there is left running at the end.
    const bool ownsJobs = !GetJobQueue();
    if (ownsJobs)
        CreateJobSystem(2);
    struct Work
    {
        std::atomic<int> jobDone{0};
        // Starts at -1 to tell a callback that never ran from one that ran before the job and saw
        // 0.
        int seenByCallback = -1;
        std::thread::id callbackThread;
    } work;
    JobGroupHandle job;
    ScheduleJob(
        job,
        [](void* data) {
            // Long enough that the call would overtake a job it did not wait for.
            for (volatile int i = 0; i < 2000000;)
                i = i + 1;
            static_cast<Work*>(data)->jobDone = 1;
        },
        &work);
    GfxDeviceNull device;
    // The checks below read plain fields of a stack object straight after this call, so the
    // callback must have finished when it returns.
    device.ExecuteAsync(
        [](void* data) {
            Work& w = *static_cast<Work*>(data);
            w.seenByCallback = w.jobDone;
            w.callbackThread = std::this_thread::get_id();
        },
        &work, job);
    EXPECT_EQ(work.seenByCallback, 1);
    EXPECT_EQ(work.callbackThread, std::this_thread::get_id());
    if (ownsJobs)
        DestroyJobSystem();
}
