#pragma once
// The loops of the two deferred paths over a camera's opaque list. Each hands back the
// entries it leaves to the forward loop, the depth and depth-normals textures it made (or
// null) and whether the depth texture has its own depth surface.
#include "Runtime/Camera/RenderLoop.h"

struct ActiveLights;

void RenderDeferredShading(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                           RenderTexture*& depthNormalsTexture, const ActiveLights& lights, bool& ownDepth);
void RenderLegacyDeferredLighting(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                                  RenderTexture*& depthNormalsTexture, const ActiveLights& lights, bool& ownDepth);
