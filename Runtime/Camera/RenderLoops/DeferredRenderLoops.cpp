#include "Runtime/Camera/RenderLoops/DeferredRenderLoops.h"

// Until the deferred loops draw their G-buffers, every entry is handed back and drawn
// forward.
namespace
{
void HandEverythingBack(const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftOvers,
                        RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& ownDepth)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    ownDepth = false;
    leftOvers.assign(opaque.begin(), opaque.end());
}
} // namespace

void RenderDeferredShading(RenderLoop&, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                           RenderTexture*& depthNormalsTexture, const ActiveLights&, bool& ownDepth)
{
    HandEverythingBack(opaque, leftOvers, depthTexture, depthNormalsTexture, ownDepth);
}

void RenderLegacyDeferredLighting(RenderLoop&, dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                                  RenderTexture*& depthNormalsTexture, const ActiveLights&, bool& ownDepth)
{
    HandEverythingBack(opaque, leftOvers, depthTexture, depthNormalsTexture, ownDepth);
}
