/*
 * Checks that a render worker replays the commands written to a ring in order and answers the
 * waiting ones at the right moment. The fixture starts the worker on a thread of its own, and the
 * tests write records through a shared writer, then read device state, logs, counters or pixels
 * once a waiting command has returned. Device calls made directly from the test thread that need
 * the device are bracketed by TakeDevice and GiveDevice, because one thread owns it at a time. The
 * last test has no thread: it steps a worker by hand over a CPU memory device to look at geometry
 * jobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
constexpr int kSize = 8;

/// Callbacks the render thread runs in stream order: they note a tag, or hold the thread.
struct Trace
{
    // Filled by the render thread without a lock, so the test thread reads it only after Finish or
    // Quit.
    std::vector<int> tags;
    Semaphore release;
    // Atomic because the test thread spins on it while the render thread sits inside Hold.
    std::atomic<bool> holding{false};
};
struct Tag
{
    // The command carries only the address of a Tag, so a Tag must neither move nor die before its
    // callback has run.
    Trace* trace;
    int value;
};
void NoteTag(void* data)
{
    Tag* tag = static_cast<Tag*>(data);
    tag->trace->tags.push_back(tag->value);
}
// Parks the render thread in the middle of the stream. The flag is raised before the wait, so a
// test that sees it knows that no later command has started; one Signal on the semaphore lets the
// replay go on.
void Hold(void* data)
{
    Trace* trace = static_cast<Trace*>(data);
    trace->holding = true;
    trace->release.Wait();
    trace->holding = false;
}

/// A worker on its own thread, replaying onto the OpenGL ES device over Mesa what the tests
/// write with the shared writer; a back buffer of its own for the frames.
class GfxDeviceWorkerThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        m_Shell = std::make_unique<TestShellGLES>(context);
        OrvexShellFunctions shell = GetOrvexShellFunctions();
        shell.selectedRenderingAPI = [] { return 3; };
        OrvexRegisterShellFunctions(shell);
        InitializeGraphicsCaps();
        ring.Create(CrossThreadStreamBuffer::kModeThreaded, kGfxCommandRingSize);
        worker = std::make_unique<GfxDeviceWorker>(GfxDeviceWorker::kDefaultMaxDepth, &ring);
        {
            ConsoleCapture quiet;
            device = static_cast<GfxDeviceGLES*>(worker->Startup(kGfxRendererOpenGLES3x, true));
        }
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(worker->IsRunningThreaded());
        // The surfaces are made from this thread, so the render thread has to give up the device
        // for that time.
        TakeDevice();
        backColor = device->CreateRenderColorSurface(TextureID(), kSize, kSize, 1, 1, kTexDim2D, 0, 0);
        backDepth = device->CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(backColor, backDepth);
        GiveDevice();
    }
    void TearDown() override
    {
        // Startup may have failed, leaving no device, or the test may have called Quit itself,
        // leaving no worker. The back buffer can go only while the worker still runs, since
        // handing the device over takes commands.
        if (worker && device)
        {
            DestroyBackBuffer();
            Quit();
        }
        worker.reset();
        InitializeGraphicsCaps();
        m_Shell.reset();
    }

    // Writes a record and, if its type is marked as waiting, blocks until the worker signals.
    // Other records return as soon as they are written, so their effects may be seen only after a
    // later waiting command.
    template <typename Record>
    void Send(Record& record)
    {
        writer.Write(record);
        if (Record::kMarks & kGfxMarkWait)
            worker->WaitForSignal();
    }
    // Takes temporaries such as Send(GfxCmdQuit()). Inside, the named parameter is an lvalue, so
    // the call goes to the overload above and does not recurse.
    template <typename Record>
    void Send(Record&& record)
    {
        Send(record);
    }
    // The usual barrier of these tests: what the render thread wrote is examined after it.
    void Finish() { Send(GfxCmdFinishRendering()); }
    void Quit()
    {
        Send(GfxCmdQuit());
        // Leaves the pointer null, which is how TearDown knows that the back buffer and the quit
        // command are already dealt with.
        worker.reset();
    }
    void SetIntSetting(int value)
    {
        GfxCmdSetDeviceIntSetting r;
        r.value = value;
        Send(r);
    }
    void Callback(void (*function)(void*), void* data)
    {
        GfxCmdInvokeExternalCallback r;
        r.function = reinterpret_cast<void*>(function);
        r.userData = data;
        Send(r);
    }
    /// The main thread drives the device until GiveDevice, as the client does around 10117.
    void TakeDevice()
    {
        // The order matters: the render thread lets go first, then this thread acquires the device
        // and is marked as its owner.
        Send(GfxCmdReleaseThreadOwnership());
        device->AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwner();
    }
    void GiveDevice()
    {
        // The mirror of TakeDevice: this thread must release before the render thread is told to
        // acquire.
        device->ReleaseThreadOwnership();
        Send(GfxCmdAcquireThreadOwnership());
    }
    void DestroyBackBuffer()
    {
        TakeDevice();
        // Unbound first, so the device does not keep pointers to surfaces about to be destroyed.
        device->SetBackBufferColorDepthSurface(nullptr, nullptr);
        device->DestroyRenderSurface(&backColor);
        device->DestroyRenderSurface(&backDepth);
        GiveDevice();
    }
    // Returns the back buffer as tightly packed RGBA, 8 * 8 * 4 = 256 bytes, with pixel (x, y) at
    // (y * 8 + x) * 4. The threaded path goes through the ring; the direct path calls the device
    // and so needs TakeDevice beforehand.
    std::vector<uint8_t> ReadBack(bool threaded)
    {
        ImageBuffer image(kSize, kSize, kTexFormatRGBA32);
        bool ok = false;
        if (threaded)
        {
            // The block, the image and the flag are all locals that the render thread reaches by
            // pointer, so this path depends on the readback being a command that Send waits for.
            GfxReadbackImageBlock block = {&image, 0, 0, kSize, kSize, 0, 0, &ok};
            GfxCmdReadbackImage r;
            r.block = &block;
            Send(r);
        }
        else
            ok = device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0);
        EXPECT_TRUE(ok);
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        // Copied row by row, so the result does not depend on how the image pads its rows.
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&pixels[size_t(y) * kSize * 4], image.GetRowPtr(y), kSize * 4);
        return pixels;
    }

    CrossThreadStreamBuffer ring;
    // Bound to the ring before SetUp creates it, so nothing may be written earlier. The ring must
    // stay declared above the writer.
    GfxCommandWriter writer{ring};
    std::unique_ptr<GfxDeviceWorker> worker;
    // Kept for direct calls and never deleted here. It is not cleared by Quit, so check the worker
    // before relying on it.
    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;

private:
    std::unique_ptr<TestShellGLES> m_Shell;
};

TEST_F(GfxDeviceWorkerThreadTest, UnknownIdsAreLoggedWithThePreviousIdAndTheLoopGoesOn)
{
    LogCapture log;
    SetIntSetting(5);
    // A bare id with no payload. The reader goes on right behind it, so the setting of 6 below
    // arrives intact only if an unknown id consumes nothing more. An unknown id also becomes the
    // last command, as the message for 10200 shows.
    writer.WriteId(10002);
    writer.WriteId(10200);
    SetIntSetting(6);
    Finish();
    EXPECT_TRUE(log.Contains("Gfx command not handled: 10002 (Last command: 10003)"));
    EXPECT_TRUE(log.Contains("Gfx command not handled: 10200 (Last command: 10002)"));
    EXPECT_EQ(6, device->GetDeviceIntSetting());
}

TEST_F(GfxDeviceWorkerThreadTest, ASynchronousCommandReturnsAfterEveryEarlierCommandRan)
{
    for (int i = 1; i <= 1000; ++i)
        SetIntSetting(i); // none of these publishes
    // Starts as a non-null value, so finding null afterwards proves that the worker wrote the
    // cell.
    GpuProgram* result = reinterpret_cast<GpuProgram*>(uintptr_t(1));
    const char source[] = "not a program";
    // The length leaves out the terminating zero: 14 - 1 = 13 characters.
    GfxCreateGpuProgramBlock block = {0, 0, source, int32_t(sizeof(source) - 1), 0, nullptr, &result};
    GfxCmdCreateGpuProgram r;
    r.block = &block;
    {
        LogCapture quiet;
        Send(r);
    }
    EXPECT_EQ(1000, device->GetDeviceIntSetting());
    EXPECT_EQ(nullptr, result); // the cell was written before the reply
}

TEST_F(GfxDeviceWorkerThreadTest, OnlyThePresentThatAskedSignalsAndBeginFrameWaitsForIt)
{
    // The counter is static and outlives a single test, so only the difference is compared.
    const int before = TestShellGLES::Presents();
    // As the client writes them: the second present finds the first one's signal pending.
    static const GfxPresentHead first = {1, 0, {}, 1}, second = {0, 0, {}, 2};
    GfxCmdPresentFrame r;
    r.head = &first;
    Send(r);
    r.head = &second;
    Send(r);
    worker->WaitForSemaphore(GfxDeviceWorker::kSemaphorePresent); // what the next BeginFrame waits for
    Send(GfxCmdBeginFrame());
    Finish();
    EXPECT_EQ(before + 2, TestShellGLES::Presents());
}

TEST_F(GfxDeviceWorkerThreadTest, WaitingOnTheFenceJustInsertedReturnsAfterEverythingBeforeIt)
{
    for (int i = 1; i <= 500; ++i)
        SetIntSetting(i);
    Send(GfxCmdCPUFence());
    // A new worker counts fences from zero, so the first one inserted is number 1. Reaching it
    // means the 500 settings ahead of it in the stream have run.
    worker->WaitOnCPUFence(1);
    EXPECT_EQ(1u, worker->GetCPUFenceCount());
    EXPECT_EQ(500, device->GetDeviceIntSetting());
    worker->WaitOnCPUFence(0); // a fence passed returns at once
}

TEST_F(GfxDeviceWorkerThreadTest, ATextureAboveHalfTheRingArrivesStreamedAndTheScratchIsFreedAfter)
{
    // 1024 rows of 4,096 bytes would be exactly 4 MiB; the extra row takes the upload past that.
    const int width = 1024, height = 1025; // 4,198,400 bytes
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x80);
    const TextureID id(23001); // not from the counter, whose first values other tests expect
    GfxCmdUploadTexture2D r;
    r.texture = uint32_t(id.m_ID);
    r.dimension = kTexDim2D;
    r.dataSize = int32_t(pixels.size());
    r.width = width;
    r.height = height;
    r.format = kTexFormatRGBA32;
    r.mipCount = 1;
    r.data = pixels.data();
    LogCapture log;
    Send(r);
    Finish();
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(0u, worker->GetScratch().size());
    // Capacity is checked as well as size, because clearing a vector would empty it and still keep
    // its memory.
    EXPECT_EQ(0u, worker->GetScratch().capacity());
    GfxCmdDeleteTexture del;
    del.texture = r.texture;
    Send(del);
}

TEST_F(GfxDeviceWorkerThreadTest, ABufferWriteOfTheBuffersSizeLandsAndOneByteMoreIsRefused)
{
    GfxDeviceNull owner;
    ThreadedResources resources(owner, *device);
    resources.SetPaths(&writer, true, true);
    GfxBuffer* buffer = resources.CreateVertexBuffer();
    const std::vector<uint8_t> zeros(16, 0);
    // Gives the buffer its size of 16 bytes, the limit for both writes below.
    resources.UpdateBuffer(buffer, kGfxBufferModeDynamic, 0, 16, zeros.data(), false);
    uint8_t* staging = static_cast<uint8_t*>(resources.BeginBufferWrite(buffer, 0, 0));
    ASSERT_NE(nullptr, staging);
    EXPECT_EQ(16u, static_cast<ThreadedBuffer*>(buffer)->stagingSize); // offset 0, size 0: all of it
    // The values 1 to 16 differ from the zeros uploaded before and the 0xEE bytes sent later, so
    // the final read tells which write landed.
    for (int i = 0; i < 16; ++i)
        staging[i] = uint8_t(i + 1);
    resources.EndBufferWrite(buffer, 16);
    EXPECT_EQ(nullptr, static_cast<ThreadedBuffer*>(buffer)->staging);

    std::vector<uint8_t> tooMany(17, 0xEE);
    // Built by hand rather than through BeginBufferWrite and EndBufferWrite, so that the range 0 +
    // 17 reaches the worker and is refused there against a size of 16.
    GfxEndBufferWriteBlock block = {static_cast<ThreadedBuffer*>(buffer), 0, 17};
    GfxCmdEndBufferWrite r;
    r.block = &block;
    r.data = tooMany.data();
    LogCapture log;
    Send(r);
    Finish();
    EXPECT_TRUE(log.Contains("Illegal offset/size in BeginBufferWrite()"));

    // Mapping is done from this thread, so it must own the device until the buffer is unmapped.
    TakeDevice();
    DataBufferGLES* data = static_cast<VertexBufferGLES*>(static_cast<ThreadedBuffer*>(buffer)->real)->GetDataBuffer();
    ASSERT_NE(nullptr, data);
    const uint8_t* mapped = static_cast<const uint8_t*>(data->Map(0, 16, GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, mapped);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i + 1, mapped[i]) << i;
    data->Unmap();
    GiveDevice();
    resources.DeleteBuffer(buffer);
    // Lets the delete run while the resources and their owner still exist.
    Finish();
}

TEST_F(GfxDeviceWorkerThreadTest, DeleteBufferReturnsAtOnceAndTheDrawBeforeItStillUsesTheBuffer)
{
    GfxDeviceNull owner;
    ThreadedResources resources(owner, *device);
    resources.SetPaths(&writer, true, true);
    GfxBuffer* buffer = resources.CreateVertexBuffer();
    // Three vertices of 12 bytes, matching the stride and the vertex count below.
    const std::vector<uint8_t> zeros(3 * 12, 0);
    resources.UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, uint32_t(zeros.size()), zeros.data(), false);
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexDeclaration* declaration = resources.GetVertexDeclaration(layout);
    ShaderChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = 12;
    DrawBuffersRange range;
    range.vertexCount = 3;

    Trace trace;
    Send(GfxCmdBeginFrameStats());
    Send(GfxCmdBeginFrame());
    // Stops the replay ahead of the draw, so the draw and the delete are both written while
    // neither can have run.
    Callback(&Hold, &trace);
    resources.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, &bindings);
    resources.DeleteBuffer(buffer);
    while (!trace.holding)
    {
    }
    EXPECT_TRUE(trace.holding); // DeleteBuffer returned while the render thread had not drawn yet
    // Has to come before any command that waits: a parked render thread could not answer it, and
    // both threads would hang.
    trace.release.Signal();
    Send(GfxCmdEndFrame());
    Send(GfxCmdSynchronizeStats());
    Finish();
    GfxDeviceStats stats;
    worker->GetLastFrameStats(stats);
    // The draw was counted although the buffer's deletion had been requested before the draw was
    // replayed.
    EXPECT_EQ(1, stats.GetDraw().drawCalls);
}

TEST_F(GfxDeviceWorkerThreadTest, DisplayListsReturnToTheirCallerAndAFifthLevelIsRefused)
{
    // List k notes k, calls list k+1, notes 10 + k. Five lists: one more than the levels.
    Trace trace;
    std::vector<Tag> tags;
    // The records keep addresses of elements, so the vector must not reallocate. Five lists with
    // two tags each need 10 places.
    tags.reserve(16);
    // Indices 1 to 5 are used. Entry 6 stays null, so list 5 finds no successor and records no
    // call.
    ThreadedDisplayList* lists[7] = {};
    // Built from the innermost outwards, because list k stores the pointer to list k + 1, which
    // must already exist.
    for (int k = 5; k >= 1; --k)
    {
        CrossThreadStreamBuffer recording(CrossThreadStreamBuffer::kModeGrowable, 0);
        GfxCommandWriter rec(recording, true);
        tags.push_back({&trace, k});
        GfxCmdInvokeExternalCallback note;
        note.function = reinterpret_cast<void*>(&NoteTag);
        note.userData = &tags.back();
        rec.Write(note);
        if (lists[k + 1] != nullptr)
        {
            GfxCmdCallDisplayList call;
            call.list = lists[k + 1];
            rec.Write(call);
        }
        tags.push_back({&trace, 10 + k});
        note.userData = &tags.back();
        rec.Write(note);
        GfxCmdEndDisplayList end;
        rec.Write(end);
        lists[k] = new ThreadedDisplayList(recording.GetBuffer(), recording.GetWritePosition());
    }
    // One reference for each call the worker will make (the refused one's included).
    for (int k = 1; k <= 5; ++k)
        lists[k]->Retain();
    GfxCmdCallDisplayList call;
    call.list = lists[1];
    Tag after{&trace, 100};
    LogCapture log;
    Send(call);
    Callback(&NoteTag, &after);
    Finish();
    // Lists 1 to 4 note their first tag, the call to list 5 is refused, and list 4 carries on with
    // 14. The others unwind as 13, 12, 11, and the main stream resumes with 100. Tags 5 and 15
    // never show up.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 14, 13, 12, 11, 100}), trace.tags);
    EXPECT_TRUE(log.Contains("Display lists nest too deeply"));
    EXPECT_EQ(0, worker->GetDepth());
    for (int k = 1; k <= 5; ++k)
    {
        // Each call gave back the reference taken for it, the refused one too. What remains is the
        // creator's own, released next.
        EXPECT_EQ(1, lists[k]->GetRefCount()) << k;
        lists[k]->ReleaseAndDelete();
    }
}

TEST_F(GfxDeviceWorkerThreadTest, TheMainThreadOwnsTheDeviceBetween10117And10116)
{
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    TakeDevice();
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    device->SetDeviceIntSetting(42); // driven directly meanwhile
    GiveDevice();
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    Finish();
    EXPECT_EQ(42, device->GetDeviceIntSetting());
}

TEST_F(GfxDeviceWorkerThreadTest, DestroyingReturnsAfterEveryCommandBeforeQuitRan)
{
    Trace trace;
    std::vector<Tag> tags;
    for (int i = 0; i < 200; ++i)
        tags.push_back({&trace, i});
    // A second loop, since taking addresses while the vector was still growing could leave earlier
    // commands with stale pointers.
    for (Tag& tag : tags)
        Callback(&NoteTag, &tag);
    // Done here because TearDown skips it once Quit has cleared the worker.
    DestroyBackBuffer();
    Quit();
    ASSERT_EQ(200u, trace.tags.size());
    EXPECT_EQ(199, trace.tags.back());
}

TEST_F(GfxDeviceWorkerThreadTest, TheReplayedFrameHasThePixelsOfTheSameCallsMadeDirectly)
{
    const ColorRGBAf red(1, 0, 0, 1), green(0, 1, 0, 1);
    // The scissor starts at (2, 1) and is 3 wide and 4 high, so it covers x from 2 to 4 and y from
    // 1 to 4.
    const RectInt viewport{0, 0, kSize, kSize}, scissor{2, 1, 3, 4};
    GfxRenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.colorCount = 1;
    setup.cubemapFace = -1; // null surfaces: the back buffer

    Send(GfxCmdBeginFrame());
    GfxCmdSetRenderTargets targets;
    targets.setup = &setup;
    Send(targets);
    GfxCmdSetViewport v;
    v.rect = &viewport;
    Send(v);
    GfxCmdClear clear;
    clear.flags = kGfxClearAll;
    clear.color = &red;
    clear.depth = 1.0f;
    Send(clear);
    GfxCmdSetScissorRect s;
    s.rect = &scissor;
    Send(s);
    // Only the colour changes; the flags and depth of the first clear are kept, as in the direct
    // version.
    clear.color = &green;
    Send(clear);
    Send(GfxCmdDisableScissor());
    const std::vector<uint8_t> replayed = ReadBack(true);
    Send(GfxCmdEndFrame());

    TakeDevice();
    GfxRenderTargetSetup direct = setup;
    // The direct call names the surfaces themselves, where the replayed setup left them null to
    // mean the back buffer.
    direct.color[0] = backColor;
    direct.depth = backDepth;
    device->BeginFrame();
    device->SetRenderTargets(direct);
    device->SetViewport(viewport);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0); // the threaded frame's pixels are gone
    device->Clear(kGfxClearAll, red, 1.0f, 0);
    device->SetScissorRect(scissor);
    device->Clear(kGfxClearAll, green, 1.0f, 0);
    device->DisableScissor();
    const std::vector<uint8_t> directPixels = ReadBack(false);
    device->EndFrame();
    GiveDevice();

    EXPECT_EQ(directPixels, replayed);
    EXPECT_EQ(255, replayed[0]);                      // red at 0,0
    // Byte (1 * 8 + 2) * 4 + 1 = 41 is the green channel of pixel (2, 1), the scissor's first
    // corner.
    EXPECT_EQ(255, replayed[(1 * kSize + 2) * 4 + 1]); // green inside the scissor
}
} // namespace

namespace
{
// The job function receives nothing but its instruction, so what it saw is passed out through
// globals, atomic because a job may run on another thread.
std::atomic<const void*> g_JobInstruction{nullptr};
std::atomic<void*> g_JobVertices{nullptr};
void NoteJob(void* data)
{
    const GeometryJobInstruction* job = static_cast<const GeometryJobInstruction*>(data);
    g_JobVertices = job->output->vertexData;
    // Stored last, so a non-null instruction means the vertex pointer is already there.
    g_JobInstruction = data;
}
} // namespace

TEST(GfxDeviceWorkerJobs, AReplayedScheduleRunsOnCopiesOfTheInstructionsAndMapsTheRealBuffers)
{
    // A worker without a thread, replaying on this one: the jobs must not read the ring,
    // whose bytes the writer reuses once they are released.
    CrossThreadStreamBuffer ring(CrossThreadStreamBuffer::kModeThreaded, 64 * 1024);
    GfxDeviceWorker worker(GfxDeviceWorker::kDefaultMaxDepth, &ring);
    CpuMemoryDevice* device = NewGfxDevice<CpuMemoryDevice>();
    ASSERT_EQ(device, worker.StartupWith(device, false));
    GfxBuffer real(kGfxBufferTargetVertex);
    ThreadedBuffer wrapper(kGfxBufferTargetVertex);
    // The job names the wrapper, while the device knows only the real buffer; replaying has to
    // swap one for the other before mapping.
    wrapper.real = &real;
    GeometryJobOutput output;
    GeometryJobInstruction job;
    job.fence = device->CreateGeometryJobFence();
    job.output = &output;
    job.vertexBuffer = &wrapper;
    job.vertexSize = 8;

    GfxCommandWriter writer(ring);
    GfxCmdScheduleGeometryJobs schedule;
    schedule.function = reinterpret_cast<void*>(&NoteJob);
    schedule.count = 1;
    schedule.instructions = &job;
    writer.Write(schedule);
    GfxCmdCompleteAllGeometryJobs complete;
    writer.Write(complete);
    // Runs one command per call: first the schedule, then the completion, after which the job's
    // notes can be read.
    worker.RunCommand(ring);
    worker.RunCommand(ring);
    const uint8_t* ringBytes = ring.GetBuffer();
    const uint8_t* seen = static_cast<const uint8_t*>(g_JobInstruction.load());
    ASSERT_NE(nullptr, seen);
    // The instruction the job saw must lie outside the ring's 65,536 bytes.
    EXPECT_FALSE(seen >= ringBytes && seen < ringBytes + 64 * 1024);
    EXPECT_EQ(device->memory[&real].data(), g_JobVertices.load());
    // No memory was ever set up under the wrapper's address, so the swap happened before the
    // device was asked.
    EXPECT_EQ(0u, device->memory.count(&wrapper));
}
