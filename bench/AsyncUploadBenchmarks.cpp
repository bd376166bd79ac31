// Asynchronous texture uploads on Mesa. BM_AsyncUploadThroughput queues 32 streamed 1 MiB
// RGBA32 textures (512 × 512, one level) whose pixels sit in one file in the page cache and
// steps ProcessAsyncUploads with an unbounded time slice and the quality settings' default
// ring of 4 MB until every fence is met; the reference issues the same 32 reads through the
// AsyncReadManager into one buffer and sends each image with a raw glTexSubImage2D. Each
// reports the same hash of the last image. Wall-clock times: the reads run on the read thread.
// (A ring of 32 MB or more is above the largest size glibc serves from its heap: it is mapped
// afresh at every burst, and the read thread then spends as long faulting in zeroed pages as
// it does copying.)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GL/GLContext.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "bench/BenchDeviceGLES.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
constexpr int kSide = 512;
constexpr int kCount = 32;
constexpr size_t kImageBytes = size_t(kSide) * kSide * 4;
constexpr int kBufferMB = 4; ///< the quality settings' default ring size

uint64_t Mix(const uint8_t* p, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i += 509)
        h = (h ^ p[i]) * 1099511628211ull;
    return h % 1000003;
}

/// The texture's level 0 read back through a framebuffer.
std::vector<uint8_t> ReadTexture(ApiLayerGLES& api, GLuint name)
{
    const GLESEntryPoints& gl = api.gl;
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
    api.BindFramebuffer(kGLESReadFramebuffer, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<uint8_t> pixels(kImageBytes);
    gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    api.BindFramebuffer(kGLESDrawFramebuffer, 0);
    api.BindFramebuffer(kGLESReadFramebuffer, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

struct World
{
    GLContext* context = nullptr;
    GfxDeviceGLES* device = nullptr;
    std::string folder, file;
    std::vector<TextureID> ids;

    World()
    {
        InitializeClass_Texture();
        if (!FileSystemExists())
            CreateFileSystem();
        CreateAsyncReadManager();
        // The player's device: its uploads and sampler settings are what the manager calls.
        if (!(device = StartBenchDeviceGLES()))
            return;
        GetGraphicsCaps().maxTextureSize = 16384;
        context = BenchContextGLES();
        char pattern[] = "/tmp/orvex-async-bench-XXXXXX";
        folder = mkdtemp(pattern);
        GetFileSystem().SetCurrentDirectory(folder.c_str());
        file = folder + "/textures.resource";
        std::ofstream out(file, std::ios::binary);
        for (size_t i = 0; i < kImageBytes * kCount; ++i)
            out.put(char((i * 7) ^ (i >> 12)));
        for (int i = 0; i < kCount; ++i)
            ids.push_back(device->CreateTextureID());
    }
    ~World()
    {
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
};

World& Shared()
{
    static World world;
    return world;
}

void BM_AsyncUploadThroughput(benchmark::State& state)
{
    World& w = Shared();
    if (!w.context)
        return state.SkipWithError("no OpenGL ES context");
    AsyncUploadManager& manager = GetAsyncUploadManager();
    std::vector<std::pair<AsyncUploadRequest*, uint32_t>> queued(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            AsyncUploadRequest* request = manager.AcquireRequest();
            request->textureID = w.ids[size_t(i)];
            request->filePath = w.file.c_str();
            request->fileOffset = uint32_t(kImageBytes * size_t(i));
            request->width = request->height = kSide;
            request->format = kTexFormatRGBA32;
            request->imageSize = kImageBytes;
            request->imageCount = 1;
            request->uploadFlags = 1;
            request->settings = AsyncUploadSettings::Pack(1, 1, 2, 0, 1, 0, 0, false, false, false);
            queued[size_t(i)] = {request, manager.QueueRequest(request)};
        }
        // Between steps the core goes to the read thread, as the reference's blocking wait
        // gives it: a spinning loop starves the reads when both share a core.
        for (const auto& entry : queued)
            while (!AsyncUploadManager::IsRequestDone(entry.first, entry.second))
            {
                w.device->ProcessAsyncUploads(1 << 30, kBufferMB);
                std::this_thread::yield();
            }
        w.device->Api().gl.glFinish();
    }
    auto* record = static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(w.ids.back()));
    const std::vector<uint8_t> last = ReadTexture(w.device->Api(), record ? record->name : 0);
    state.counters["hash"] = double(Mix(last.data(), last.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes * kCount));
}
// target: <= 1.2x
BENCHMARK(BM_AsyncUploadThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncUploadThroughput_Reference(benchmark::State& state)
{
    World& w = Shared();
    if (!w.context)
        return state.SkipWithError("no OpenGL ES context");
    const GLESEntryPoints& gl = w.device->Api().gl;
    std::vector<GLuint> names(kCount);
    gl.glGenTextures(kCount, names.data());
    for (GLuint name : names)
    {
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
    }
    std::vector<uint8_t> buffer(kImageBytes * kCount);
    std::vector<AsyncReadCommand> commands(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            AsyncReadCommand& command = commands[size_t(i)];
            command.path = w.file.c_str();
            command.buffer = buffer.data() + kImageBytes * size_t(i);
            command.size = kImageBytes;
            command.offset = kImageBytes * size_t(i);
            command.kind = kAsyncReadCommandRead;
            AsyncReadRequest(command);
        }
        for (int i = 0; i < kCount; ++i)
        {
            AsyncReadWait(commands[size_t(i)]);
            gl.glBindTexture(GL_TEXTURE_2D, names[size_t(i)]);
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE,
                               buffer.data() + kImageBytes * size_t(i));
        }
        gl.glFinish();
    }
    const std::vector<uint8_t> last = ReadTexture(w.device->Api(), names.back());
    gl.glDeleteTextures(kCount, names.data());
    state.counters["hash"] = double(Mix(last.data(), last.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes * kCount));
}
// reference: the same reads through AsyncReadManager, one raw glTexSubImage2D per image
BENCHMARK(BM_AsyncUploadThroughput_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
