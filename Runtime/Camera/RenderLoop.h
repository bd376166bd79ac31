#pragma once
// The render loop: one per camera. It turns a culled camera's visible renderers into draw
// entries, splits them into an opaque and a transparent list by render queue, and runs the
// frame in its fixed order (the rendering path's loop over the opaque list, the skybox, the
// after-opaque image filters, the forward loop over the transparent list, the depth
// textures of the deferred paths). It also keeps the per-camera slots of the temporary
// textures the loops make, through which command buffers reach them by built-in type.
#include <cstdint>

#include "Runtime/Camera/ImageFilters.h"

class Camera;
class RenderTexture;
class ShadowMapCache;
struct CullResults;

class RenderLoop
{
public:
    static const int kTextureSlotCount = 15;

    explicit RenderLoop(Camera& camera);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    /// Renders one culled camera. `renderingPath`: 0 vertex-lit, 1 forward, 2 legacy
    /// deferred lighting, 3 deferred shading.
    void Render(int renderingPath, CullResults& results, ShadowMapCache* shadowMapCache, bool skipRenderables);
    /// One stage of image filters, between command-buffer events 12/13 (opaqueOnly) or 18/19.
    void RenderImageFilters(RenderTexture* targetTexture, bool opaqueOnly);
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

    /// Slot `type` 0 to 14. Slot 1 reads the render texture owning the active colour
    /// surface 0 (null for the back buffer); slot 2 is answered by the camera.
    void SetTexture(int type, RenderTexture* texture);
    RenderTexture* GetTexture(int type) const;
    /// Gives every slot and the frame's grab-pass textures back to the temporary pool.
    void ReleaseTextures();

    Camera& GetCamera() const { return m_Camera; }

private:
    Camera& m_Camera;
    ImageFilters m_ImageFilters;
    RenderTexture* m_Textures[kTextureSlotCount] = {};
};

/// Both lists empty, all texture slots null.
RenderLoop* CreateRenderLoop(Camera& camera);
/// Null is accepted.
void DeleteRenderLoop(RenderLoop* loop);
