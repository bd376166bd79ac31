/*
 * Turns a list of parsed sub-shaders into something drawable: it drops passes the device cannot
 * run, picks a sub-shader for each render path and applies passes, including those that copy the
 * current target into a texture. ResolveFallback appends another shader's sub-shaders and
 * ResolveDependencies then filters the whole list. RecomputeActiveSubShader belongs after both,
 * because it reads light modes parsed during the filtering and stores indexes into the resulting
 * list. Passes are reference-counted because fallback copies share them. The level-of-detail
 * limit, the name lookup and the grab textures are globals shared between shaders.
 */
#include "Runtime/Shaders/LumericShader.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Lumeric
{
namespace
{
// The largest int32, so no sub-shader is excluded by level of detail until a lower limit is set.
int32_t g_GlobalMaximumLOD = 2147483647;
ShaderNameLookup g_ShaderLookup = &LookupShaderForDependency;

// The format must hold two %s, the shader's name first and the pass's second.
void WarnUnsupported(const char* format, const char* pass)
{
    PrintConsole("WARNING: Shader ");
    PrintConsole(format, GetCurrentShaderName(), pass);
}

// Bit p of the mask stands for render path p, so a mask of 4 matches only passes whose light mode
// belongs to path 2.
bool HasLightModeOfPath(const Pass& pass, uint32_t pathBits)
{
    return (pathBits >> GetLightModeRenderPath(pass.state.lightMode)) & 1;
}

// -1 doubles as "absent", so it cannot serve as a real value ID.
int32_t FindTag(const ShaderTagMap& tags, int32_t tagId)
{
    ShaderTagMap::const_iterator it = tags.find(tagId);
    return it != tags.end() ? it->second : -1;
}

// Halves round up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
int RoundToInt(float v) { return int(std::floor(v + 0.5f)); }

// Changes only a to z, independent of the locale; other bytes, UTF-8 sequences included, pass
// through as they are.
EngineString ToUpperAscii(const char* text)
{
    EngineString upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// An absent tag or an unknown queue name leaves `queue` untouched, so callers store their default
// before calling.
void ParseQueueTag(int32_t valueId, int32_t& queue)
{
    if (valueId == -1)
        return;
    const char* name = GetShaderTagName(valueId);
    if (!ParseQueue(name, queue))
        ErrorString((EngineString("Undefined Queue: '") + name + "'").c_str());
}
} // namespace

// ---------------------------------------------------------------------------------------
// 1. Passes

void Pass::Release()
{
    // A new pass starts with a count of 1, owned by its creator. The count is a plain integer, so
    // references to one pass must not be taken or dropped concurrently.
    if (--refCount == 0)
        ORVEX_DELETE(this, kMemShader);
}

int32_t Pass::GetTag(int32_t tagId) const { return FindTag(tags, tagId); }

void Pass::ParseLightMode()
{
    // The default goes in first: a pass with no tag, or with an unknown light mode that is only
    // logged, ends up as Always.
    state.lightMode = kLightModeAlways;
    const int32_t value = GetTag(kShaderTagLightMode);
    if (value != -1)
    {
        const char* name = GetShaderTagName(value);
        const int mode = FindLightMode(name);
        if (mode >= 0)
            state.lightMode = mode;
        else
            ErrorString((EngineString("Invalid lightMode: ") + name).c_str());
    }
    softVegetation = false;
    const int32_t options = GetTag(kShaderTagRequireOptions);
    if (options != -1)
    {
        // A substring search on the upper-cased value, so the option is found in any letter case
        // and among other options in the same tag.
        softVegetation = std::strstr(ToUpperAscii(GetShaderTagName(options)).c_str(), "SOFTVEGETATION") != nullptr;
    }
}

bool Pass::IsSupported() const
{
    // A use-pass still present here was never replaced by real passes, so it has nothing to run.
    if (type == kPassUse)
        return false;
    if (type == kPassGrab)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return caps.hasRenderTextures && caps.npotRenderTextureSupport > 0;
    }
    // A normal pass needs both a vertex and a fragment program; the pass state is asked about the
    // rest only once both exist.
    if (!state.GetProgram(kShaderVertex))
    {
        WarnUnsupported("Unsupported: '%s' - Pass '%s' has no vertex shader\n", name.c_str());
        return false;
    }
    if (!state.GetProgram(kShaderFragment))
    {
        WarnUnsupported("Unsupported: '%s' - Pass '%s' has no fragment shader\n", name.c_str());
        return false;
    }
    return state.IsSupported();
}

void ApplyGrabPass(const Pass& pass, ShaderPassContext& context);

const ShaderChannelBindings* Pass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* properties,
                                             ShaderPassContext& context, Shader* shader, int)
{
    // Only a normal pass yields vertex channels, so callers must expect null from the other types.
    if (type == kPassNormal)
        return state.Apply(int32_t(stateKey), properties, context, shader, this);
    if (type == kPassGrab)
        ApplyGrabPass(*this, context);
    return nullptr;
}

uint32_t ComputePassValueHash(Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* sheet,
                              const ShaderPropertySheet* globalSheet, Shader* shader)
{
    // The hash covers the pass address, the two keyword words and then the values each stage's
    // variant contributes. With the address included, two passes with equal values still hash
    // apart, but the result has meaning only while this pass object lives and must not be stored
    // across runs.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const Pass* address = &pass;
    const uint64_t words[2] = {keywords.GetWord(0), keywords.GetWord(1)};
    // Copies exactly 8 bytes, which relies on 64-bit pointers; with the 16 keyword bytes the fixed
    // part is 24 bytes long.
    buffer.assign(reinterpret_cast<const uint8_t*>(&address), reinterpret_cast<const uint8_t*>(&address) + 8);
    for (size_t i = 0; i < sizeof(words); ++i)
        buffer.push_back(reinterpret_cast<const uint8_t*>(words)[i]);
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        Program* program = pass.state.GetProgram(slot);
        if (!program)
            continue;
        ShaderKeywordSet matched;
        int status = 0;
        // `matched` and `status` are outputs the lookup demands and are not used here; a stage
        // without a variant adds nothing to the buffer.
        SubProgram* sub = program->FindSubProgram(shader, &pass, keywords, matched, status);
        if (!sub)
            continue;
        GpuProgramParameters& params = sub->GetParams();
        // Parameters are made ready on first use, before their values are gathered.
        if (!params.IsReady())
            params.MakeReady();
        params.PrepareValues(sheet, globalSheet, buffer, 0, nullptr, nullptr);
    }
    return MurmurHash2(buffer.data(), buffer.size(), ShaderPropertySheet::kHashSeed);
}

// ---------------------------------------------------------------------------------------
// 2. Sub-shaders

SubShader::SubShader() : passes(kMemDynamicArray) {}

SubShader::~SubShader()
{
    // Drops one reference for each pass; a pass also held by a fallback copy outlives this
    // sub-shader.
    for (Pass* pass : passes)
        pass->Release();
}

SubShader* SubShader::CopyFrom(const SubShader& other)
{
    SubShader* copy = ORVEX_NEW(SubShader, kMemShader)();
    for (Pass* pass : other.passes)
    {
        // The copy's destructor releases each pass, so it needs a reference of its own.
        pass->AddRef();
        copy->passes.push_back(pass);
    }
    // The render path mask, queue and forward-add flags keep their defaults until EvaluateTags
    // runs on the copy.
    copy->passCount = other.passCount;
    copy->tags = other.tags;
    copy->lod = other.lod;
    copy->castsShadows = other.castsShadows;
    copy->shadowCasterPass = other.shadowCasterPass;
    return copy;
}

int32_t SubShader::GetTag(int32_t tagId) const { return FindTag(tags, tagId); }

void SubShader::CollectPassesNamed(const EngineString& name, SubShader& target) const
{
    // Bounded by both counts, because this method itself can leave a target whose list is longer
    // than its passCount.
    for (int i = 0; i < passCount && size_t(i) < passes.size(); ++i)
        if (passes[size_t(i)]->name == name)
        {
            passes[size_t(i)]->AddRef();
            target.passes.push_back(passes[size_t(i)]);
        }
}

int32_t SubShader::FindShadowCasterPass() const
{
    for (int i = 0; i < passCount && size_t(i) < passes.size(); ++i)
    {
        // Compares the tag's text rather than state.lightMode, so it also works before
        // ParseLightMode has run. The first match wins.
        const int32_t value = passes[size_t(i)]->GetTag(kShaderTagLightMode);
        if (value != -1 && CompareIgnoreCase(GetShaderTagName(value), "SHADOWCASTER") == 0)
            return i;
    }
    return -1;
}

// Closes the gap by shifting, which keeps the passes in order. The release may destroy the pass,
// so callers must not touch it afterwards, and shadowCasterPass is left for the caller to refresh.
void SubShader::RemovePassAt(size_t index)
{
    passes[index]->Release();
    for (size_t i = index + 1; i < passes.size(); ++i)
        passes[i - 1] = passes[i];
    passes.pop_back();
    --passCount;
}

bool SubShader::RemoveUnsupportedPasses()
{
    bool removed = false;
    if (!passes.empty())
    {
        uint32_t removedPaths = 0;
        // The index advances only past a kept pass, since a removal slides the next one into the
        // same slot.
        for (size_t i = 0; i < passes.size();)
        {
            Pass& pass = *passes[i];
            // Must come before the support test fails or passes: the mask below, the second sweep
            // and later EvaluateTags all read the light mode it stores.
            pass.ParseLightMode();
            if (pass.IsSupported())
            {
                ++i;
                continue;
            }
            // A pass with no light mode tag, or with one of the three vertex-lit modes, is
            // essential: if it cannot run, the whole sub-shader is given up. The list may be
            // partly trimmed by then, so the caller must discard the sub-shader.
            const int32_t lightModeValue = pass.GetTag(kShaderTagLightMode);
            if (lightModeValue == -1 || lightModeValue == kShaderTagVertex || lightModeValue == kShaderTagVertexLM ||
                lightModeValue == kShaderTagVertexLMRGBM)
                return false;
            // The path is noted before RemovePassAt, which may destroy the pass.
            removedPaths |= 1u << GetLightModeRenderPath(pass.state.lightMode);
            RemovePassAt(i);
            removed = true;
        }
        // A render path loses all its passes when one of them cannot run.
        if (removedPaths)
            for (size_t i = 0; i < passes.size();)
            {
                if (HasLightModeOfPath(*passes[i], removedPaths))
                {
                    RemovePassAt(i);
                    removed = true;
                }
                else
                    ++i;
            }
        // Removals shift the indexes, so the stored shadow caster position is looked up again.
        if (shadowCasterPass >= 0 && removed)
            shadowCasterPass = FindShadowCasterPass();
        if (!passes.empty())
            return true;
    }
    // Reached when the list was empty from the start as well as when the last pass was removed.
    PrintConsole("WARNING: Shader ");
    PrintConsole("Unsupported: '%s' - All passes removed\n", GetCurrentShaderName());
    return false;
}

// Derives the flags from each pass's state.lightMode, so ParseLightMode must have run on the
// passes first.
void SubShader::EvaluateTags()
{
    renderPathMask = 0;
    forwardAddNeedsShadowVariants = 0;
    usesLightingPaths = 0;
    bool hasAlways = false;
    for (const Pass* pass : passes)
    {
        const int t = pass->state.lightMode;
        // The range and mask test comes first so that only light modes tied to a render path reach
        // the shifts.
        if (t >= 0 && ((kRenderPathLightModeMask >> t) & 1))
        {
            renderPathMask |= 1u << GetLightModeRenderPath(t);
            // 13 is binary 1101, so paths 0, 2 and 3 count as lighting paths while path 1 does
            // not.
            if (renderPathMask & 13)
                usesLightingPaths = 1;
        }
        if (t == kLightModeAlways)
            hasAlways = true;
        if (t == kLightModeForwardAdd)
        {
            hasForwardAddPass = 1;
            // Either compiled shadow variants or the mere presence of the tag is enough; the tag's
            // value is not looked at.
            if (pass->state.HasShadowVariants() || pass->GetTag(kShaderTagShadowSupport) != -1)
                forwardAddNeedsShadowVariants = 1;
        }
    }
    // With no path-specific pass, an Always pass makes the sub-shader serve paths 0 and 2 (5 is
    // binary 101). This happens after the loop, so usesLightingPaths stays 0 for it.
    if (renderPathMask == 0 && hasAlways)
        renderPathMask = 5;
    shadowCasterPass = FindShadowCasterPass();
    if (GetTag(kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        castsShadows = 0;
    // -1 means no queue of its own, which makes GetSubShaderQueue answer with the shader's queue.
    queue = -1;
    ParseQueueTag(GetTag(kShaderTagQueue), queue);
}

// ---------------------------------------------------------------------------------------
// 3. The parsed shader

bool ParseQueue(const char* text, int32_t& outQueue)
{
    struct QueueName
    {
        const char* name;
        int32_t base;
    };
    static const QueueName kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
    };
    // Matches a queue name as a prefix in any letter case, then reads what follows as a signed
    // offset. "Geometry+100" gives 2000 + 100 = 2100 and "Transparent-20" gives 2980. Text after
    // the digits is ignored.
    const EngineString upper = ToUpperAscii(text);
    for (const QueueName& q : kQueues)
    {
        const size_t length = std::strlen(q.name);
        if (upper.size() < length || std::strncmp(upper.c_str(), q.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            outQueue = q.base;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // Text after the name that does not start with a number, as in "GeometryX", is no match;
        // without this test it would be read as offset 0.
        if (end == rest)
            continue;
        // Saturates rather than wrapping on a huge offset.
        const long long limit = 1LL << 40;
        // Bounding the offset first keeps the 64-bit sum from overflowing; the sum is then clamped
        // to int32. "Overlay+3000000000" therefore gives 2147483647.
        const long long bounded = offset > limit ? limit : (offset < -limit ? -limit : offset);
        const long long sum = (long long)q.base + bounded;
        outQueue = int32_t(sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : sum));
        return true;
    }
    return false;
}

int32_t GetGlobalMaximumShaderLOD() { return g_GlobalMaximumLOD; }
// Stores the limit only; a shader takes it into account at its next RecomputeActiveSubShader.
void SetGlobalMaximumShaderLOD(int32_t lod) { g_GlobalMaximumLOD = lod; }
void SetShaderNameLookup(ShaderNameLookup lookup) { g_ShaderLookup = lookup ? lookup : &LookupShaderForDependency; }

ParsedShader::ParsedShader() : statePropertyIds(kMemDynamicArray) {}

ParsedShader::~ParsedShader()
{
    if (defaultProperties)
        defaultProperties->Release(kMemShader);
    for (SubShader* sub : subShaders)
        ORVEX_DELETE(sub, kMemShader);
}

// The held sheet is released before the new one is stored, so handing over the same sheet again
// requires an additional reference on it. Null just clears it.
void ParsedShader::SetDefaultProperties(ShaderPropertySheet* sheet)
{
    if (defaultProperties)
        defaultProperties->Release(kMemShader);
    defaultProperties = sheet;
}

int32_t ParsedShader::GetTag(int32_t tagId, bool activeOnly) const
{
    // The bounds check matters because activeSubShader is 0 even when there are no sub-shaders.
    if (activeOnly)
        return activeSubShader >= 0 && size_t(activeSubShader) < subShaders.size()
                   ? subShaders[size_t(activeSubShader)]->GetTag(tagId)
                   : -1;
    // Without activeOnly, the first sub-shader in list order that carries the tag decides.
    for (const SubShader* sub : subShaders)
    {
        const int32_t value = sub->GetTag(tagId);
        if (value != -1)
            return value;
    }
    return -1;
}

int32_t ParsedShader::GetSubShaderQueue(int index) const
{
    const int32_t own = index >= 0 && size_t(index) < subShaders.size() ? subShaders[size_t(index)]->queue : -1;
    return own != -1 ? own : queue;
}

// A limit of -1 hands the choice back to the global limit. An unchanged value returns early and
// does not pick up a changed global limit.
void ParsedShader::SetMaximumLOD(int32_t lod)
{
    if (lod == maximumLOD)
        return;
    maximumLOD = lod;
    RecomputeActiveSubShader();
}

// Gives each render path the first sub-shader that has passes, is within the limit and serves that
// path. List order is therefore preference order, and fallback sub-shaders, appended last, are
// used only when nothing before them fits.
void ParsedShader::RecomputeActiveSubShader()
{
    usesLightingPaths = 0;
    for (SubShader* sub : subShaders)
    {
        sub->EvaluateTags();
        usesLightingPaths |= sub->usesLightingPaths;
    }
    const int32_t limit = maximumLOD != -1 ? maximumLOD : g_GlobalMaximumLOD;
    activeSubShader = -1;
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        renderPathSubShader[path] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
        {
            const SubShader& sub = *subShaders[i];
            if (sub.passCount <= 0 || sub.lod > limit)
                continue;
            // Set before the path test, so the active sub-shader is the first eligible one
            // whichever paths it serves.
            if (activeSubShader < 0)
                activeSubShader = int32_t(i);
            if ((sub.renderPathMask >> path) & 1)
            {
                renderPathSubShader[path] = int32_t(i);
                break;
            }
        }
    }
    // A better sub-shader already serving an earlier path takes the later ones.
    for (int path = 2; path < kRenderPathCount; ++path)
    {
        // If path 0 uses sub-shader 0 and path 2 found sub-shader 1, path 2 is reset to -1. If
        // path 0 uses 1 and path 2 uses 0, both stay. Path 1 is not subject to this rule.
        if (renderPathSubShader[path] < 0)
            continue;
        for (int earlier = 0; earlier < path; ++earlier)
            if (renderPathSubShader[earlier] >= 0 && renderPathSubShader[earlier] < renderPathSubShader[path])
            {
                renderPathSubShader[path] = -1;
                break;
            }
    }
    // With nothing eligible, sub-shader 0 still supplies the queue and tags below; an empty list
    // returns before it is indexed.
    if (activeSubShader < 0)
        activeSubShader = 0;

    // Defaults are restored first, so values from a previously active sub-shader do not linger.
    queue = 2000;
    ignoreProjector = 0;
    disableBatching = 0;
    if (subShaders.empty())
        return;
    const SubShader& active = *subShaders[size_t(activeSubShader)];
    ParseQueueTag(active.GetTag(kShaderTagQueue), queue);
    ignoreProjector = active.GetTag(kShaderTagIgnoreProjector) == kShaderTagTrue;
    const int32_t batching = active.GetTag(GetShaderTagID("DisableBatching"));
    // "True" gives 1, "LodFading" gives 2, and an absent tag or another value gives 0.
    disableBatching = batching == kShaderTagTrue ? 1 : (batching != -1 && batching == GetShaderTagID("LodFading") ? 2 : 0);
}

void ParsedShader::ResolveFallback(const void* dependencyList, bool useDependencyListOnly)
{
    // No fallback name is a normal case and stays silent.
    if (fallbackName.empty())
        return;
    ParsedShader* fallback = nullptr;
    const bool exists =
        g_ShaderLookup && g_ShaderLookup(fallbackName.c_str(), dependencyList, useDependencyListOnly, &fallback);
    if (exists && fallback)
    {
        // The copies share the fallback's passes by reference, so the fallback shader can go away
        // without invalidating them.
        subShaders.reserve(subShaders.size() + fallback->subShaders.size());
        for (const SubShader* sub : fallback->subShaders)
            subShaders.push_back(SubShader::CopyFrom(*sub));
        return;
    }
    // Tells apart a shader that exists but has no parsed form from one that was not found; either
    // way the shader keeps only its own sub-shaders.
    PrintConsole(exists ? "Shader '%s': failed to set fallback shader '%s'\n"
                        : "Shader '%s': fallback shader '%s' not found\n",
                 GetCurrentShaderName(), fallbackName.c_str());
}

void ParsedShader::ResolveDependencies(const void* dependencyList, bool useDependencyListOnly, ShaderErrors*)
{
    // The lookup is made for its yes or no answer; a missing dependency is reported and loading
    // goes on.
    for (const auto& dependency : dependencies)
    {
        ParsedShader* found = nullptr;
        if (!g_ShaderLookup || !g_ShaderLookup(dependency.second.c_str(), dependencyList, useDependencyListOnly, &found))
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName(),
                         dependency.first.c_str(), dependency.second.c_str());
    }
    RemoveUnsupportedSubShaders();
    // Runs after the removal so that dropped passes add no property IDs. Sub-shaders appended
    // after this call are neither filtered nor collected.
    for (SubShader* sub : subShaders)
        for (Pass* pass : sub->passes)
            pass->state.CollectPropertyIds(defaultProperties, statePropertyIds);
}

void ParsedShader::RemoveUnsupportedSubShaders()
{
    // Walks backwards so that erasing an element does not disturb the indexes still to visit. The
    // stored active and per-path indexes are not adjusted here; RecomputeActiveSubShader sets them
    // again.
    for (size_t i = subShaders.size(); i-- > 0;)
        if (!subShaders[i]->RemoveUnsupportedPasses())
        {
            ORVEX_DELETE(subShaders[i], kMemShader);
            subShaders.erase(subShaders.begin() + long(i));
        }
}

void ParsedShader::PrepareDeviceStates(int32_t stateKey, const ShaderPropertySheet* properties,
                                       const ShaderPropertySheet* globalProperties)
{
    for (SubShader* sub : subShaders)
        for (Pass* pass : sub->passes)
            if (pass->type == Pass::kPassNormal)
                pass->state.GetDeviceStates(stateKey, properties, globalProperties);
}

// ---------------------------------------------------------------------------------------
// 4. Errors

bool ShaderErrorEntry::operator<(const ShaderErrorEntry& o) const
{
    // The set treats entries that compare equal both ways as duplicates, so each field that should
    // keep two entries apart has to take part. 0 sorts before 1, which puts errors ahead of
    // warnings.
    if (isWarning != o.isWarning)
        return isWarning < o.isWarning;
    if (const int c = std::strcmp(file.c_str(), o.file.c_str()))
        return c < 0;
    if (line != o.line)
        return line < o.line;
    if (platform != o.platform)
        return platform < o.platform;
    if (const int c = std::strcmp(message.c_str(), o.message.c_str()))
        return c < 0;
    // Entries alike in every ordered field but these still differ.
    if (const int c = std::strcmp(messageDetails.c_str(), o.messageDetails.c_str()))
        return c < 0;
    return isProgramError < o.isProgramError;
}

void ShaderErrors::AddError(const char* message, int line, bool isWarning, bool isProgramError)
{
    // File, details and platform keep their defaults, so a repeat with the same message, line and
    // flags collapses into the existing entry.
    ShaderErrorEntry entry;
    entry.message = message;
    entry.line = line;
    entry.isWarning = isWarning;
    entry.isProgramError = isProgramError;
    m_Entries.insert(entry);
}

void ShaderErrors::ClearParseErrors()
{
    for (Entries::iterator it = m_Entries.begin(); it != m_Entries.end();)
        if (!it->isProgramError)
            it = m_Entries.erase(it);
        else
            ++it;
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderErrorEntry& entry : m_Entries)
        if (!entry.isWarning)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// 5. Grab passes

namespace
{
// The textures are on loan from the backend: at most one unnamed one, plus one for each name, kept
// under the property ID they are bound to.
struct GrabPassState
{
    GrabPassBackend* backend = nullptr;
    Texture* unnamed = nullptr;
    dynamic_array<std::pair<int32_t, Texture*>> named{kMemDynamicArray};
    int32_t grabTextureId = -1;
};
GrabPassState g_Grab;

Texture* TakeGrabTexture(GrabPassBackend& backend, int width, int height, bool hdr)
{
    // The pool may return null, which is passed on for the caller to handle.
    Texture* texture = backend.GetTemporary(width, height, 2, hdr ? 9 : 7);
    if (texture)
        backend.SetName(texture, "GrabPass Temp");
    return texture;
}

void FillGrabTexture(GrabPassBackend& backend, Texture* texture, const Rectf& rect)
{
    const int x = RoundToInt(rect.x);
    const int y = RoundToInt(rect.y);
    // Rounds both edges and subtracts, so the size agrees with the rounded edges. With x 0.4 and
    // width 10.2 the edges become 0 and 11 and the width 11, where rounding the width alone would
    // give 10.
    const int width = RoundToInt(rect.GetXMax()) - x;
    const int height = RoundToInt(rect.GetYMax()) - y;
    backend.GrabPixels(texture, x, y, width, height);
    backend.FixTexelSizeYSign(texture, false);
}
} // namespace

// Held textures are returned through whichever backend is set at that time, so release them before
// switching.
void SetGrabPassBackend(GrabPassBackend* backend) { g_Grab.backend = backend; }

void ApplyGrabPass(const Pass& pass, ShaderPassContext& context)
{
    GrabPassBackend* backend = g_Grab.backend;
    GrabPassCamera camera;
    if (!backend || !backend->GetCurrentCamera(camera))
        return;
    int width = 0, height = 0;
    // When no render texture is the target, the camera's viewport gives the size, rounded to whole
    // pixels: 1279.6 becomes 1280.
    if (!backend->GetActiveRenderTextureSize(width, height))
    {
        width = int(camera.screenViewport.width + 0.5f);
        height = int(camera.screenViewport.height + 0.5f);
    }

    Texture* texture = nullptr;
    if (pass.grabTextureName == -1)
    {
        // An unnamed grab captures afresh each time. The previous texture goes back first, so one
        // unnamed texture at most is on loan.
        if (g_Grab.unnamed)
            backend->ReleaseTemporary(g_Grab.unnamed);
        g_Grab.unnamed = texture = TakeGrabTexture(*backend, width, height, camera.hdr);
        if (texture)
            FillGrabTexture(*backend, texture, camera.renderRect);
    }
    else
    {
        // A named grab is shared: the first pass using the name captures, and later ones bind the
        // same texture without capturing again until the textures are released.
        for (const auto& entry : g_Grab.named)
            if (entry.first == pass.grabTextureName)
                texture = entry.second;
        if (!texture)
        {
            texture = TakeGrabTexture(*backend, width, height, camera.hdr);
            if (texture)
            {
                // Only a texture actually obtained is recorded, so after a failure the next pass
                // with this name tries again.
                g_Grab.named.push_back(std::make_pair(pass.grabTextureName, texture));
                FillGrabTexture(*backend, texture, camera.renderRect);
            }
        }
    }
    if (!texture)
        return;
    backend->SetBilinearFilter(texture);
    // Looked up here as well, in case a grab runs before InitShaderStateOnce has stored the ID.
    if (g_Grab.grabTextureId == -1)
        g_Grab.grabTextureId = GetPropertyIdByName("_GrabTexture");
    context.properties.SetTexture(pass.grabTextureName != -1 ? pass.grabTextureName : g_Grab.grabTextureId, texture);
}

void ReleaseGrabPassTextures()
{
    if (g_Grab.backend)
    {
        if (g_Grab.unnamed)
            g_Grab.backend->ReleaseTemporary(g_Grab.unnamed);
        for (const auto& entry : g_Grab.named)
            g_Grab.backend->ReleaseTemporary(entry.second);
    }
    // The pointers are cleared even without a backend, so no texture is returned twice and the
    // next named grab captures anew.
    g_Grab.unnamed = nullptr;
    g_Grab.named.clear();
}

void ForgetGrabPassTextures()
{
    // Makes no backend call, so it can run when the backend is no longer usable.
    g_Grab.unnamed = nullptr;
    g_Grab.named.clear();
}

void EnsureShaderStateInitialized()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the call, so a nested request during initialisation returns at once instead of
    // recursing.
    s_Done = true;
    InitShaderStateOnce();
}

void InitShaderStateOnce()
{
    InitShaderTagIDs();
    g_Grab.grabTextureId = GetPropertyIdByName("_GrabTexture");
    // A direct call overwrites a limit set through SetGlobalMaximumShaderLOD; going through
    // EnsureShaderStateInitialized does so once at most.
    g_GlobalMaximumLOD = 2147483647;
}
} // namespace Lumeric
