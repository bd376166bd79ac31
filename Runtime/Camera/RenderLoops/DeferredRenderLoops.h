#pragma once
// The loops of the two deferred paths over a camera's opaque list. Each hands back the
// entries it leaves to the forward loop, the depth and depth-normals textures it made (or
// null) and whether the depth texture has its own depth surface.
//
// Index: built-in shader settings · batching key · the deferred shading loop · the legacy
// deferred lighting loop · clean-up.
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

struct ActiveLights;
struct BuiltinShaderSettings;

/// Makes sure the slot holds a hidden material on the settings' shader; a shader without a
/// sub-shader or with fewer active passes logs "This custom render path shader needs to have at
/// least %i passes." and leaves the slot. Nothing happens while the reference does not resolve.
void CheckCustomRenderPathShader(const BuiltinShaderSettings& settings, Orvex::Material*& slot, int minPasses);

/// What consecutive entries of the geometry passes and the forward loop compare.
struct RenderObjectBatchKey
{
    Orvex::Material* material = nullptr;
    Shader* shader = nullptr;
    uint32_t propertyHash = 0;
    uint16_t subShaderWord = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = 0.0f;

    static RenderObjectBatchKey From(const RenderObjectData& entry);
    bool operator==(const RenderObjectBatchKey& other) const;
    bool operator!=(const RenderObjectBatchKey& other) const { return !(*this == other); }
};

void RenderDeferredShading(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                           RenderTexture*& depthNormalsTexture, const ActiveLights& lights, bool& ownDepth);
void RenderLegacyDeferredLighting(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                                  RenderTexture*& depthNormalsTexture, const ActiveLights& lights, bool& ownDepth);

/// The depth-normals texture "Camera DepthNormals" from the G-buffer; null without the combine
/// shader.
RenderTexture* CombineDepthNormals(RenderLoop& loop);
/// On renderer kinds 11 and 17: the bound depth resolved into "Deferred Depth" (slot 5).
void CopyDeferredDepth(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& depthTexture,
                       TextureID& depthTextureID, bool& ownDepth);

/// Engine clean-up: the loop materials are forgotten, not destroyed.
void ForgetDeferredLoopMaterials();
