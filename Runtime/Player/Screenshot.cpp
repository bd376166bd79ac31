/*
 * Turns the one pending request into a PNG file. CaptureScreenshotNow reads the frame back,
 * directly or through CaptureSuperSized, and hands path and pixels to a single reused thread that
 * converts, encodes and writes them. It joins the previous write first, so two jobs never overlap,
 * but a capture that follows closely on another waits for that file to finish.
 */
#include "Runtime/Player/Screenshot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
std::string s_PendingPath;
int s_PendingSuperSize = 0;
bool s_Pending = false;

// Carries its own copy of the path, because the request variables are cleared as soon as the
// writer has been started.
struct ScreenshotJob
{
    std::string path;
    ImageBuffer image;
};

Thread& WriterThread()
{
    static Thread s_Thread;
    return s_Thread;
}

void* ScreenshotWriterThread(void* data)
{
    // Takes over the job that CaptureScreenshotNow released, so it is freed on every way out of
    // this function.
    std::unique_ptr<ScreenshotJob> job(static_cast<ScreenshotJob*>(data));
    const ImageView& rgba = job->image;
    ImageBuffer rgb(rgba.GetWidth(), rgba.GetHeight(), kTexFormatRGB24);
    BlitImage(rgb, rgba, 0);
    dynamic_array<uint8_t> png;
    // A failed encoding skips the file write; both failures end in the same message.
    if (!EncodeImageToPNG(rgb, png) || !WriteBytesToFile(png.data(), png.size(), job->path.c_str()))
        ErrorString(FormatString("Failed to store screen shot: %s", job->path.c_str()).c_str());
    return nullptr;
}

// Cameras are remembered by instance ID and looked up again for each tile, so one destroyed during
// the renders is skipped instead of being reached through a stale pointer.
struct RecordedCamera
{
    int instanceID;
    Rectf viewport;
};

/// The super-sized frame: n × n renders, each with the projection shifted by a fraction of a
/// pixel, interleaved so that tile (i, j) gives result pixel (x n + j, y n + i).
bool CaptureSuperSized(GfxDevice& device, int width, int height, int n, ImageBuffer& result)
{
    // The result grows with n²: a 1920 × 1080 frame with n = 4 needs 7680 × 4320 × 4 bytes, about
    // 127 MB, so the allocation is checked before anything is rendered.
    result.Init(width * n, height * n, kTexFormatRGBA32);
    ImageBuffer tile(width, height, kTexFormatRGBA32);
    if (!result.HasPixels() || !tile.HasPixels())
        return false;
    const bool srgb = device.GetSRGBWrite();
    std::vector<RecordedCamera> cameras;
    if (RenderManager* manager = GetRenderManagerPtr())
        for (const PPtr<Camera>& entry : manager->GetOnscreenCameras())
            if (Camera* camera = entry)
                cameras.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect()});

    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    const PlayerServices& services = GetPlayerServices();
    bool captured = true;
    for (int i = 0; i < n && captured; ++i)
    {
        for (int j = 0; j < n && captured; ++j)
        {
            for (const RecordedCamera& recorded : cameras)
            {
                Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(recorded.instanceID));
                if (!camera)
                    continue;
                // Each tile starts again from the unshifted projection; otherwise its offset would
                // add to the previous tile's.
                camera->ResetProjectionMatrix();
                camera->ResetAspectIfDerived();
                const Rectf viewport = camera->GetScreenViewportRect();
                Matrix4x4f projection = camera->GetProjectionMatrix();
                // Normalized device coordinates span 2 across the viewport, so one pixel is 2 /
                // width. With n = 2 and a width of 800, j = 0 shifts by half a pixel, -0.5 / 400 =
                // -0.00125, and j = 1 by nothing.
                const float dx = (float(j) / float(n) - 0.5f) / (viewport.width * 0.5f);
                const float dy = (float(i) / float(n) - 0.5f) / (viewport.height * 0.5f);
                if (camera->GetOrthographic())
                {
                    projection.Get(0, 3) -= dx;
                    projection.Get(1, 3) -= dy;
                }
                else
                {
                    // In a perspective projection the offset multiplies view-space z, so that it
                    // is still a constant shift after the division by w. As w is -z, the sign is
                    // the opposite of the orthographic case, where w is 1 and the translation
                    // column is used.
                    projection.Get(0, 2) += dx;
                    projection.Get(1, 2) += dy;
                }
                camera->SetProjectionMatrix(projection);
            }
            // The canvas updates come after the cameras have their shifted projections and before
            // anything is drawn; the overlays follow the cameras, so that the read-back below
            // includes them.
            CallIfSet(hooks.canvasUpdateBatches);
            CallIfSet(hooks.canvasWillRender);
            CallIfSet(hooks.canvasUpdateCameraSpace);
            CallIfSet(services.renderCameras, 0);
            device.SetSRGBWrite(false);
            CallIfSet(hooks.imguiRenderOverlay, 0);
            device.SetSRGBWrite(srgb);
            CallIfSet(hooks.canvasRenderOverlay, 0);
            // A failed read-back ends both loops through their conditions, and the cameras are
            // still restored afterwards.
            captured = device.CaptureScreenshot(0, 0, width, height, tile.GetImageData());
            for (int y = 0; y < height && captured; ++y)
            {
                const uint32_t* from = reinterpret_cast<const uint32_t*>(tile.GetRowPtr(y));
                // Each uint32_t is one RGBA32 pixel. With n = 2, pixel x = 3, y = 5 of tile i = 1,
                // j = 0 lands in row 5 · 2 + 1 = 11, column 3 · 2 + 0 = 6.
                uint32_t* to = reinterpret_cast<uint32_t*>(result.GetRowPtr(y * n + i)) + j;
                for (int x = 0; x < width; ++x)
                    to[x * n] = from[x];
            }
        }
    }
    for (const RecordedCamera& recorded : cameras)
    {
        if (Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(recorded.instanceID)))
        {
            camera->SetNormalizedViewportRect(recorded.viewport);
            camera->ResetProjectionMatrix();
        }
    }
    device.SetSRGBWrite(srgb);
    return captured;
}
} // namespace

void RequestScreenshot(const std::string& path, int superSize)
{
    s_PendingPath = path;
    // Factors 0 and 1 both give a plain capture. A factor of 20 becomes 16, which still means 256
    // renders of the frame.
    s_PendingSuperSize = std::clamp(superSize, 0, 16);
    s_Pending = true;
}

bool IsScreenshotPending()
{
    return s_Pending;
}

const std::string& GetPendingScreenshotPath()
{
    return s_PendingPath;
}

int GetPendingScreenshotSuperSize()
{
    return s_PendingSuperSize;
}

void ClearPendingScreenshot()
{
    s_PendingPath.clear();
    s_PendingSuperSize = 0;
    s_Pending = false;
}

void CaptureScreenshotNow()
{
    if (!s_Pending)
        return;
    const ScreenManager* screen = GetScreenManagerPtr();
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    // Without a screen manager the rectangle is 0 × 0, which fails the size check below and ends
    // in the error message.
    const RectInt rect = RectfToRectInt(Rectf(0.0f, 0.0f, screen ? float(screen->GetWidth()) : 0.0f,
                                              screen ? float(screen->GetHeight()) : 0.0f));
    auto job = std::make_unique<ScreenshotJob>();
    bool captured = false;
    if (device && rect.width > 0 && rect.height > 0)
    {
        if (s_PendingSuperSize < 2)
        {
            job->image.Init(rect.width, rect.height, kTexFormatRGBA32);
            captured = job->image.HasPixels() &&
                       device->CaptureScreenshot(0, 0, rect.width, rect.height, job->image.GetImageData());
        }
        else
            captured = CaptureSuperSized(*device, rect.width, rect.height, s_PendingSuperSize, job->image);
    }
    if (captured)
    {
        job->path = s_PendingPath;
        Thread& writer = WriterThread();
        // The thread object and its job slot are reused, so the previous write must have ended
        // before Start is called again.
        writer.Join(false);
        writer.SetName("ScreenshotWriter");
        writer.Start(&ScreenshotWriterThread, job.release());
    }
    else
        ErrorString("Failed to capture screen shot");
    // Cleared after a failure too, so a failed capture is not tried again on the next frame.
    ClearPendingScreenshot();
}

void WaitForScreenshotWriter()
{
    WriterThread().Join(true);
}
