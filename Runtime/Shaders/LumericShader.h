#pragma once
// The runtime form of a shader: sub-shaders in order, each an ordered list of reference-
// counted passes. Here the active sub-shader is chosen under the level-of-detail limit and per
// render path, fallbacks and dependencies are resolved, passes the device cannot run are
// dropped, and passes are applied, grab passes included.
//
//   1. Passes    2. Sub-shaders    3. The parsed shader    4. Errors    5. Grab passes
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/LumericPassState.h"
#include "Runtime/Shaders/ShaderTags.h"

class Shader;
class ShaderChannelBindings;
class ShaderPropertySheet;
class Texture;
struct ShaderPassContext;

namespace Lumeric
{
typedef std::map<int32_t, int32_t> ShaderTagMap;

// ---------------------------------------------------------------------------------------
// 1. Passes

class Pass
{
public:
    enum Type
    {
        kPassNormal = 0,
        kPassUse = 1, ///< an unresolved use-pass
        kPassGrab = 2,
    };

    Pass() = default;
    virtual ~Pass() = default;
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef() { ++refCount; }
    /// The last release destroys the pass, which was made with ORVEX_NEW under kMemShader.
    void Release();

    /// The light-mode index from the "LIGHTMODE" tag, and the soft-vegetation flag.
    void ParseLightMode();
    bool IsSupported() const;
    /// Applies a normal pass and returns its vertex channels; a grab pass grabs. `passIndex`
    /// is the caller's, for passes that stand in for one.
    virtual const ShaderChannelBindings* ApplyPass(uint32_t stateKey, const ShaderPropertySheet* properties,
                                                   ShaderPassContext& context, Shader* shader, int passIndex = 0);
    /// The tag's value ID, -1 when absent.
    int32_t GetTag(int32_t tagId) const;

    PassState state;
    EngineString name;
    int32_t type = kPassNormal;
    int32_t refCount = 1;
    bool softVegetation = false;
    ShaderTagMap tags;
    int32_t grabTextureName = -1;
    dynamic_array<int32_t> usedPropertyIds;
};

/// The material's shadow-caster hash of a pass under the given keywords.
uint32_t ComputePassValueHash(Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* sheet,
                              const ShaderPropertySheet* globalSheet, Shader* shader);

// ---------------------------------------------------------------------------------------
// 2. Sub-shaders

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    /// A fallback copy sharing the passes: tags, LOD and shadow casting copied, flags reset.
    static SubShader* CopyFrom(const SubShader& other);
    /// Appends the passes of that exact name, each with one more reference; the target's
    /// pass count is the caller's to update.
    void CollectPassesNamed(const EngineString& name, SubShader& target) const;
    int32_t FindShadowCasterPass() const;
    /// False when the sub-shader must go: an essential pass cannot run, or none is left.
    bool RemoveUnsupportedPasses();
    void EvaluateTags();
    int32_t GetTag(int32_t tagId) const;

    dynamic_array<Pass*> passes;
    int32_t passCount = 0;
    ShaderTagMap tags;
    int32_t lod = 0;
    uint32_t renderPathMask = 0;
    uint8_t hasForwardAddPass = 0;
    uint8_t forwardAddNeedsShadowVariants = 0;
    uint8_t usesLightingPaths = 0;
    uint8_t castsShadows = 1;
    int32_t shadowCasterPass = -1;
    int32_t queue = -1;

private:
    void RemovePassAt(size_t index);
};

// ---------------------------------------------------------------------------------------
// 3. The parsed shader

/// Reads a render queue: a queue name, optionally followed by an offset; false leaves the
/// output as it was.
bool ParseQueue(const char* text, int32_t& outQueue);

int32_t GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int32_t lod);

/// Finds a shader by name for fallbacks and dependencies: returns whether it exists and
/// sets `outParsed` to its runtime form (null when it has none). `dependencyList` is the
/// loading asset's own list, passed through.
typedef bool (*ShaderNameLookup)(const char* name, const void* dependencyList, bool useDependencyListOnly,
                                 class ParsedShader** outParsed);
/// Null restores the player's own lookup, the script mapper's (ScriptMapper.cpp).
void SetShaderNameLookup(ShaderNameLookup lookup);
bool LookupShaderForDependency(const char* name, const void* dependencyList, bool useDependencyListOnly,
                               ParsedShader** outParsed);

class ShaderErrors;

class ParsedShader
{
public:
    ParsedShader();
    ~ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;

    int32_t GetTag(int32_t tagId, bool activeOnly) const;
    int32_t GetSubShaderQueue(int index) const;
    void SetMaximumLOD(int32_t lod);
    void RecomputeActiveSubShader();
    void ResolveFallback(const void* dependencyList, bool useDependencyListOnly);
    void ResolveDependencies(const void* dependencyList, bool useDependencyListOnly, ShaderErrors* errors);
    void RemoveUnsupportedSubShaders();
    void PrepareDeviceStates(int32_t stateKey, const ShaderPropertySheet* properties,
                             const ShaderPropertySheet* globalProperties);
    /// Takes the sheet's reference; the sheet was made with ORVEX_NEW under kMemShader.
    void SetDefaultProperties(ShaderPropertySheet* sheet);
    ShaderPropertySheet* GetDefaultProperties() const { return defaultProperties; }

    std::vector<SubShader*> subShaders;
    int32_t renderPathSubShader[kRenderPathCount] = {-1, -1, -1, -1, -1};
    int32_t activeSubShader = 0;
    int32_t queue = 2000;
    int32_t maximumLOD = -1;
    uint8_t ignoreProjector = 0;
    int32_t disableBatching = 0;
    uint8_t usesLightingPaths = 0;
    dynamic_array<int32_t> statePropertyIds;
    EngineString customEditorName;
    EngineString fallbackName;
    std::vector<std::pair<EngineString, EngineString>> dependencies;

private:
    ShaderPropertySheet* defaultProperties = nullptr;
};

// ---------------------------------------------------------------------------------------
// 4. Errors

struct ShaderErrorEntry
{
    EngineString message;
    EngineString messageDetails;
    EngineString file;
    int32_t platform = -1;
    int32_t line = 0;
    uint8_t isWarning = 0;
    uint8_t isProgramError = 0;

    /// Errors first, then by file, line, platform and message.
    bool operator<(const ShaderErrorEntry& o) const;
};

class ShaderErrors
{
public:
    typedef std::set<ShaderErrorEntry> Entries;

    void AddError(const char* message, int line, bool isWarning, bool isProgramError);
    void ClearParseErrors();
    bool HasErrors() const;
    const Entries& GetEntries() const { return m_Entries; }

private:
    Entries m_Entries;
};

// ---------------------------------------------------------------------------------------
// 5. Grab passes

/// What a grab needs of the camera that renders.
struct GrabPassCamera
{
    Rectf screenViewport;
    Rectf renderRect;
    bool hdr = false;
};

/// The camera and render-texture operations a grab pass uses, installed by the camera and
/// render-texture code; without one grab passes do nothing.
class GrabPassBackend
{
public:
    virtual ~GrabPassBackend() = default;
    /// False while no camera renders.
    virtual bool GetCurrentCamera(GrabPassCamera& outCamera) = 0;
    /// The active render texture's size when a render texture is the current target.
    virtual bool GetActiveRenderTextureSize(int& outWidth, int& outHeight) = 0;
    /// A temporary texture from the pool, null when the pool cannot supply one.
    virtual Texture* GetTemporary(int width, int height, int depthFormat, int colorFormat) = 0;
    virtual void ReleaseTemporary(Texture* texture) = 0;
    virtual void SetName(Texture* texture, const char* name) = 0;
    /// Copies the current target's pixels in the rectangle into the texture.
    virtual void GrabPixels(Texture* texture, int x, int y, int width, int height) = 0;
    virtual void FixTexelSizeYSign(Texture* texture, bool flip) = 0;
    virtual void SetBilinearFilter(Texture* texture) = 0;
};
void SetGrabPassBackend(GrabPassBackend* backend);

/// At the end of each camera render loop: the grab textures go back to the pool.
void ReleaseGrabPassTextures();
/// At shutdown: forgets the grab textures without returning them.
void ForgetGrabPassTextures();

/// The shader system's first initialisation: tag IDs, the grab texture's name and the global
/// level-of-detail limit.
void InitShaderStateOnce();
/// InitShaderStateOnce the first time only: the player's start-up and every new shader ask.
void EnsureShaderStateInitialized();
} // namespace Lumeric
