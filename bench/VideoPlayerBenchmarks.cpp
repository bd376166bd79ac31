// Video frames to OpenGL ES textures on Mesa. BM_VideoFrameToTexture steps the player's clock
// by one frame of a 640x360 clip at 30 frames a second and asks the video player for the
// frame's texture: the asset reader decodes the LZ4 block into a pixel buffer and the CoreVideo
// cache makes a texture of it. The reference decodes the same blocks with liblz4 and uploads
// them with glTexImage2D and GL_BGRA_EXT into a new texture each time.
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/Tests/MainDisplayOnContext.h"
#include "Classes/VideoPlayer.h"
#include "Platform/Host/HostVideoClip.h"
#include "bench/BenchDeviceGLES.h"

namespace
{
constexpr uint32_t kWidth = 640, kHeight = 360, kFps = 30, kFrames = 90;
constexpr GLenum kBGRA = 0x80E1; // GL_BGRA_EXT

struct ReadyDelegate : VideoPlayerDelegate
{
    bool ready = false, failed = false;
    void OnPlayerReady() override { ready = true; }
    void OnPlayerDidFinishPlayingVideo() override {}
    void OnPlayerError(const HostAVErrorRef&) override { failed = true; }
};

/// The clip, its file, the GLES device, the main display on the device's context and a player
/// in texture mode on a clock of the benchmark's own.
struct World
{
    std::string path = "/tmp/orvex-video-bench-" + std::to_string(getpid()) + ".ovideo";
    HostVideoClip clip;
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<MainDisplayOnContext> display;
    ReadyDelegate delegate;
    VideoPlayer player;
    HostVirtualClock clock;
    GLuint readFramebuffer = 0;

    World()
    {
        const std::vector<uint8_t> bytes = WriteHostVideoTestPattern(kWidth, kHeight, kFps, kFrames);
        EngineString error;
        ParseHostVideoClip(bytes, clip, error);
        if (FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        if (!(device = StartBenchDeviceGLES()))
            return;
        display = std::make_unique<MainDisplayOnContext>(BenchContextGLES());
        player.SetDelegate(&delegate);
        player.LoadVideo(HostFileURLWithPath(path));
        for (int i = 0; i < 1000 && !delegate.ready && !delegate.failed; ++i)
            GetHostMainRunLoop().RunOneTurn(5.0);
        std::remove(path.c_str());
        if (!delegate.ready)
            return;
        player.Player()->SetMasterClock(&clock);
        player.PlayToTexture();
        GetApiLayerGLES()->gl.glGenFramebuffers(1, &readFramebuffer);
    }
    bool Ready() const { return device && delegate.ready; }
};

World& Shared()
{
    static World world;
    return world;
}

/// The texture's first texel, "r,g,b,a".
std::string FirstTexel(GLuint framebuffer, GLuint texture)
{
    const auto& gl = GetApiLayerGLES()->gl;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    uint8_t p[4] = {};
    gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

/// Back to the clip's start with a new reader, half a frame in, with frame 1 taken: the player
/// keeps the last time it was asked at (a seek does not reset it), so the first step after a
/// restart must not land on that time again, and every later step is a new frame, 2 first.
void Restart(World& w)
{
    w.player.SeekTo(0);
    w.player.PlayToTexture();
    w.clock.AdvanceBy(kHostNanosecondsPerSecond / kFps / 2);
    w.player.CurFrameTexture();
}

void BM_VideoFrameToTexture(benchmark::State& state)
{
    World& w = Shared();
    if (!w.Ready())
        return state.SkipWithError("no OpenGL ES context or the clip did not load");
    // Each run from the clip's start, so that its first texture is frame 2, as the reference's.
    Restart(w);
    std::string texel;
    int64_t frames = 0;
    for (auto _ : state)
    {
        w.clock.AdvanceBy(kHostNanosecondsPerSecond / kFps);
        uintptr_t texture = w.player.CurFrameTexture();
        if (!texture)
        {
            // The end of the clip: from its start again.
            state.PauseTiming();
            Restart(w);
            state.ResumeTiming();
            continue;
        }
        ++frames;
        if (texel.empty())
            texel = FirstTexel(w.readFramebuffer, GLuint(texture));
    }
    state.SetItemsProcessed(frames);
    state.SetLabel(texel);
}

void BM_VideoFrameToTexture_Reference(benchmark::State& state)
{
    World& w = Shared();
    if (!w.Ready())
        return state.SkipWithError("no OpenGL ES context or the clip did not load");
    const auto& gl = GetApiLayerGLES()->gl;
    std::vector<uint8_t> pixels(w.clip.FrameBytes());
    std::string texel;
    size_t next = 2;
    GLuint previous = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        const HostVideoFrameEntry& f = w.clip.frames[next];
        next = next + 1 < w.clip.frames.size() ? next + 1 : 2;
        LZ4_decompress_safe(reinterpret_cast<const char*>(w.clip.bytes.data() + f.offset),
                            reinterpret_cast<char*>(pixels.data()), int(f.size), int(pixels.size()));
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, kBGRA, GL_UNSIGNED_BYTE, pixels.data());
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        if (texel.empty())
            texel = FirstTexel(w.readFramebuffer, name);
        // As the cache does: the previous frame's texture goes once the new one is made.
        if (previous)
            gl.glDeleteTextures(1, &previous);
        previous = name;
        ++frames;
    }
    if (previous)
        gl.glDeleteTextures(1, &previous);
    state.SetItemsProcessed(frames);
    state.SetLabel(texel);
}

// target: <= 1.3x
BENCHMARK(BM_VideoFrameToTexture)->Unit(benchmark::kMicrosecond);
// reference: liblz4 decoding of the same frames and glTexImage2D with GL_BGRA_EXT into new textures
BENCHMARK(BM_VideoFrameToTexture_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
