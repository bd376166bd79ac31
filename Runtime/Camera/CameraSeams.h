#pragma once
// What the camera asks of work that is not in the tree yet: the render textures. Each entry is
// filled by the code that owns it; an empty entry answers as if there were no render texture,
// so a camera works on its own.
#include <cstdint>

class Camera;
class RenderTexture;
struct RenderSurfaceBase;

struct CameraServiceHooks
{
    // Render textures (class 84)
    RenderTexture* (*renderTextureFromInstanceID)(int instanceID) = nullptr;
    int (*renderTextureInstanceID)(const RenderTexture& texture) = nullptr;
    bool (*renderTextureIsPersistent)(const RenderTexture& texture) = nullptr;
    void (*renderTextureSize)(const RenderTexture& texture, int& width, int& height) = nullptr;
    RenderSurfaceBase* (*renderTextureColorSurface)(RenderTexture& texture) = nullptr;
    RenderSurfaceBase* (*renderTextureDepthSurface)(RenderTexture& texture) = nullptr;
    /// Destroys the texture's device surfaces.
    void (*releaseRenderTexture)(RenderTexture& texture) = nullptr;
};
CameraServiceHooks& GetCameraServiceHooks();
