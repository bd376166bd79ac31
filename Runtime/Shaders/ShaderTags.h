#pragma once
// Tag names and values become small IDs from one case-insensitive registry, so that passes and
// sub-shaders compare integers. The first twelve names have fixed IDs. The light-mode names of
// passes, the render paths they belong to, and the per-frame built-in time and colour-space
// values live here too.
#include <cstdint>

enum ShaderTagID
{
    kShaderTagLightMode = 0,
    kShaderTagShadowCaster = 1,
    kShaderTagShadowCollector = 2,
    kShaderTagVertex = 3,
    kShaderTagVertexLM = 4,
    kShaderTagVertexLMRGBM = 5,
    kShaderTagTrue = 6,
    kShaderTagQueue = 7,
    kShaderTagRequireOptions = 8,
    kShaderTagForceNoShadowCasting = 9,
    kShaderTagIgnoreProjector = 10,
    kShaderTagShadowSupport = 11,
    kFixedShaderTagCount = 12,
};

enum ShaderLightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeCount
};

enum
{
    kRenderPathNone = 5,
    kRenderPathCount = 5,
    /// Light modes that serve a render path: 1 to 7 and 10.
    kRenderPathLightModeMask = 0x4FE,
};

void InitShaderTagIDs();
void CleanupShaderTagIDs();
/// The entry's ID, registering the name (with this spelling) when it is new.
int32_t GetShaderTagID(const char* name);
/// The first spelling registered under the ID, or "<unknown tag>".
const char* GetShaderTagName(int32_t id);

/// The upper-case name of a light mode, null out of range.
const char* GetLightModeName(int lightMode);
/// The index of a name among the twelve (any ASCII case), -1 when none.
int FindLightMode(const char* name);
/// The render path 0..4 of a light mode, 5 for those of no path.
int GetLightModeRenderPath(int lightMode);

/// What the built-in time values are computed from.
struct ShaderTimeInputs
{
    double currentTime = 0; ///< the time manager's current time plus its offset
    float deltaTime = 0;
    float smoothDeltaTime = 0;
};
typedef ShaderTimeInputs (*ShaderTimeSource)();
/// Installed by the player; without one the inputs are zero.
void SetShaderTimeSource(ShaderTimeSource source);
/// Writes the built-in time and colour-space vectors on the device; a negative time takes the
/// time source's current time.
void UpdateShaderTimeParams(float time);
