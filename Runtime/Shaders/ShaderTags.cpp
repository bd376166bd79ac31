/*
 * Maps tag names to integers through one case-insensitive map, looks up light modes in two
 * parallel tables, and writes time and colour-space vectors into the device's built-in parameters.
 * Tag lookups go through Tags(), which creates the map on first use. A new name takes the current
 * map size as its ID, so the fixed names have to be registered before others. The per-frame update
 * reads its inputs from the installed callback and stores each vector by name.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/ColorSpace.h"

namespace
{
// Order matters: a name's position becomes its ID and must match ShaderTagID, so QUEUE at position
// 7 is kShaderTagQueue.
const char* const kFixedTagNames[kFixedShaderTagCount] = {
    "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM",
    "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
};

const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",
    "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META",
};
// Parallel to kLightModeNames: DEFERRED at index 10 gives path 4, while 5 marks modes without a
// path, such as META.
const int kLightModeRenderPaths[kLightModeCount] = {5, 0, 1, 1, 2, 2, 3, 3, 5, 5, 4, 5};

struct CaseInsensitiveLess
{
    bool operator()(const EngineString& a, const EngineString& b) const
    {
        return CompareIgnoreCase(a.c_str(), b.c_str()) < 0;
    }
};
typedef std::map<EngineString, int32_t, CaseInsensitiveLess,
                 stl_allocator<std::pair<const EngineString, int32_t>, kMemShader, 16>>
    TagMap;

TagMap* g_Tags = nullptr;

TagMap& Tags()
{
    if (!g_Tags)
        InitShaderTagIDs();
    return *g_Tags;
}

ShaderTimeSource g_TimeSource = nullptr;

int BuiltinVectorIndex(const char* name)
{
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        if (std::strcmp(GetBuiltinVectorParamName(i), name) == 0)
            return i;
    return -1;
}

void SetBuiltinVector(const char* name, float x, float y, float z, float w)
{
    const int index = BuiltinVectorIndex(name);
    // An unknown name or a missing device skips the write silently, so the update can run before a
    // device exists.
    if (index >= 0 && GetGfxDeviceUnchecked())
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, Vector4f(x, y, z, w));
}

// The lower bound keeps the reciprocals in orvex_DeltaTime finite: a delta of 0 becomes 0.005,
// whose reciprocal is 200.
float ClampDelta(float dt) { return dt < 0.005f ? 0.005f : (dt > 0.2f ? 0.2f : dt); }
} // namespace

void InitShaderTagIDs()
{
    if (g_Tags)
        return;
    // The map must be assigned before the loop, because GetShaderTagID calls Tags(), which would
    // enter this function again while the pointer is null.
    g_Tags = new TagMap();
    for (const char* name : kFixedTagNames)
        GetShaderTagID(name);
}

void CleanupShaderTagIDs()
{
    // IDs beyond the fixed ones do not survive this: the next lookup builds a new map and numbers
    // names in their new order of arrival. Name pointers from GetShaderTagName dangle too.
    delete g_Tags;
    g_Tags = nullptr;
}

int32_t GetShaderTagID(const char* name)
{
    TagMap& tags = Tags();
    EngineString key(name);
    TagMap::iterator it = tags.find(key);
    if (it != tags.end())
        return it->second;
    // Entries are never removed singly, so the size is always the next free ID; the first name
    // after the twelve fixed ones gets 12.
    const int32_t id = int32_t(tags.size());
    tags.insert(std::make_pair(key, id));
    return id;
}

const char* GetShaderTagName(int32_t id)
{
    // The map is ordered by name, so finding an ID takes a linear scan. The returned pointer
    // belongs to the map's key.
    for (const auto& entry : Tags())
        if (entry.second == id)
            return entry.first.c_str();
    return "<unknown tag>";
}

const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeNames[lightMode] : nullptr;
}

int FindLightMode(const char* name)
{
    for (int i = 0; i < kLightModeCount; ++i)
        if (CompareIgnoreCase(name, kLightModeNames[i]) == 0)
            return i;
    return -1;
}

int GetLightModeRenderPath(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeRenderPaths[lightMode] : kRenderPathNone;
}

void SetShaderTimeSource(ShaderTimeSource source) { g_TimeSource = source; }

void UpdateShaderTimeParams(float time)
{
    const ShaderTimeInputs inputs = g_TimeSource ? g_TimeSource() : ShaderTimeInputs();
    const float t = time < 0 ? float(inputs.currentTime) : time;
    const float dt = ClampDelta(inputs.deltaTime);
    const float sdt = ClampDelta(inputs.smoothDeltaTime);
    const float pi = 3.1415927f;

    // At t = 10 this stores (0.5, 10, 20, 30).
    SetBuiltinVector("_Time", t * 0.05f, t, 2 * t, 3 * t);
    SetBuiltinVector("_SinTime", std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t));
    SetBuiltinVector("_CosTime", std::cos(t / 8), std::cos(t / 4), std::cos(t / 2), std::cos(t));
    SetBuiltinVector("_PiTime", std::fmod(t, pi), std::fmod(2 * t, pi), std::fmod(3 * t, pi), std::fmod(4 * t, pi));
    SetBuiltinVector("orvex_DeltaTime", dt, 1 / dt, sdt, 1 / sdt);

    if (GetProjectColorSpace() == kLinearColorSpace)
    {
        const float g = 0.21404114f, d = 4.5947938f, s = 0.039999984f;
        SetBuiltinVector("orvex_ColorSpaceGrey", g, g, g, 0.5f);
        SetBuiltinVector("orvex_ColorSpaceDouble", d, d, d, 2.0f);
        SetBuiltinVector("orvex_ColorSpaceDielectricSpec", s, s, s, 1 - s);
        SetBuiltinVector("orvex_ColorSpaceLuminance", 0.039681915f, 0.45802179f, 0.0060965396f, 1.0f);
    }
    else
    {
        const float s = 0.22091630f;
        SetBuiltinVector("orvex_ColorSpaceGrey", 0.5f, 0.5f, 0.5f, 0.5f);
        SetBuiltinVector("orvex_ColorSpaceDouble", 2.0f, 2.0f, 2.0f, 2.0f);
        SetBuiltinVector("orvex_ColorSpaceDielectricSpec", s, s, s, 1 - s);
        SetBuiltinVector("orvex_ColorSpaceLuminance", 0.22f, 0.707f, 0.071f, 0.0f);
    }
}
