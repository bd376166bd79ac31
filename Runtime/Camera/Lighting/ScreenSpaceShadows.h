#pragma once
// Resolving a directional light's cascaded map once per light into a screen-sized shadow
// term, "Screenspace ShadowMap", which the lit passes read under "SHADOWS_SCREEN".
class Camera;
class RenderTexture;
class Shader;
class SharedLightData;
struct ShaderPassContext;

constexpr const char* kShadowCollectorShaderName = "Hidden/Internal-PrePassCollectShadows";

/// The collector sub-shader: 0, or for soft shadows where they are enabled on a device of
/// shader level 30 or more the first tagged "ShadowmapFilter" = "PCF_5x5" when it is not 0.
int ChooseShadowCollectorSubShader(const Shader& collector, int shadowType);

/// Returns the screen-space texture (the caller releases it to the pool); the shadow map goes
/// back to the pool unless the camera renders in stereo. The context keeps the lit passes'
/// keywords ("SHADOWS_SCREEN", and "SHADOWS_SOFT" for soft shadows).
RenderTexture* CollectScreenSpaceShadows(Camera& camera, SharedLightData& light, RenderTexture* shadowMap,
                                         int shadowType, ShaderPassContext& context);
