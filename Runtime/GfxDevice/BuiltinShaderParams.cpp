/*
 * Maps built-in shader parameter names to the indices under which their values are stored, and
 * resets those values. The name tables define the indices; sorted lookup lists, with older-style
 * aliases mixed in, are built from them on first use or by an explicit init, and dropped by the
 * cleanup. The Find functions share these lists, and SetBuiltinPerDrawMatrixSlot uses one to file
 * a shader's matrix location. Two helpers at the end adapt projection matrices to the device's
 * clip space and pack LOD fades.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// A name's position is its index, here the slot number used by SetBuiltinPerDrawMatrixSlot.
const char* const kPerDrawMatrixNames[] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};
const char* const kMatrixNames[] = {
    "orvex_MatrixV", "glstate_matrix_projection", "orvex_MatrixVP", "_WorldToCamera", "_CameraToWorld",
    "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "orvex_LightmapMatrix",
    "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0",
    "orvex_CameraProjection", "orvex_CameraInvProjection",
};
// The order must agree with the kShaderVec constants: "orvex_BillboardNormal" stands at 115, the
// value of kShaderVecBillboardNormal. Inserting a name in the middle shifts every later index,
// including those written as numbers in kVectorAliases.
const char* const kVectorNames[] = {
    "orvex_LightColor0", "orvex_LightColor1", "orvex_LightColor2", "orvex_LightColor3", "orvex_LightColor4",
    "orvex_LightColor5", "orvex_LightColor6", "orvex_LightColor7", "orvex_LightPosition0",
    "orvex_LightPosition1", "orvex_LightPosition2", "orvex_LightPosition3", "orvex_LightPosition4",
    "orvex_LightPosition5", "orvex_LightPosition6", "orvex_LightPosition7", "orvex_SpotDirection0",
    "orvex_SpotDirection1", "orvex_SpotDirection2", "orvex_SpotDirection3", "orvex_SpotDirection4",
    "orvex_SpotDirection5", "orvex_SpotDirection6", "orvex_SpotDirection7", "orvex_LightAtten0",
    "orvex_LightAtten1", "orvex_LightAtten2", "orvex_LightAtten3", "orvex_LightAtten4", "orvex_LightAtten5",
    "orvex_LightAtten6", "orvex_LightAtten7", "orvex_VertexLightParams", "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos", "orvex_WorldTransformParams",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "orvex_OrthoParams", "_LightPositionRange",
    "orvex_Ambient", "orvex_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
    "_ShadowOffsets3", "_LightShadowData", "orvex_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "orvex_ShadowSplitSpheres0", "orvex_ShadowSplitSpheres1", "orvex_ShadowSplitSpheres2",
    "orvex_ShadowSplitSpheres3", "orvex_ShadowSplitSqRadii", "orvex_ShadowCascadeScales",
    "orvex_ShadowFadeCenterAndType", "orvex_LODFade", "orvex_LightmapST", "orvex_DynamicLightmapST",
    "orvex_SHAr", "orvex_SHAg", "orvex_SHAb", "orvex_SHBr", "orvex_SHBg", "orvex_SHBb", "orvex_SHC", "_Time",
    "_SinTime", "_CosTime", "_PiTime", "orvex_DeltaTime", "orvex_4LightPosX0", "orvex_4LightPosY0",
    "orvex_4LightPosZ0", "orvex_4LightAtten0", "orvex_FogStart", "orvex_FogEnd", "orvex_FogDensity",
    "orvex_FogColor", "orvex_FogParams", "orvex_ColorSpaceGrey", "orvex_ColorSpaceDouble",
    "orvex_ColorSpaceLuminance", "orvex_NPOTScale", "orvex_CameraWorldClipPlanes0",
    "orvex_CameraWorldClipPlanes1", "orvex_CameraWorldClipPlanes2", "orvex_CameraWorldClipPlanes3",
    "orvex_CameraWorldClipPlanes4", "orvex_CameraWorldClipPlanes5", "orvex_AmbientSky",
    "orvex_AmbientEquator", "orvex_AmbientGround", "orvex_ColorSpaceDielectricSpec", "_PlanarReflection0",
    "_PlanarReflection1", "_PlanarReflection2", "_PlanarReflectionTangent0", "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2", "_PlanarReflectionBiTangent0", "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2", "orvex_SpecCube0_HDR", "orvex_SpecCube0_BoxMax", "orvex_SpecCube0_BoxMin",
    "orvex_SpecCube0_ProbePosition", "orvex_SpecCube1_HDR", "orvex_SpecCube1_BoxMax",
    "orvex_SpecCube1_BoxMin", "orvex_SpecCube1_ProbePosition", "orvex_BillboardNormal",
    "orvex_BillboardTangent", "orvex_BillboardCameraParams",
};
// Both spellings of gray, and of the ramp, are entries with indices of their own, not aliases of
// one another.
const char* const kTextureNames[] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube",
    "lightmap", "orvex_Lightmap", "orvex_LightmapInd", "orvex_DynamicLightmap", "orvex_DynamicDirectionality",
    "orvex_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D", "orvex_RandomRotation16",
    "orvex_NHxRoughness", "orvex_SpecCube0", "orvex_SpecCube1", "_PlanarReflectionTex0",
    "_PlanarReflectionTex1", "_PlanarReflectionTex2",
};

// A further name for an index that already has one in the tables above.
struct NameAlias
{
    const char* name;
    int index;
};

// The lights' values sit in runs of eight, so light 0 has its colour at 0, position at 8, spot
// direction at 16 and attenuation at 24, and light n adds n to each. "glstate_light2_position" is
// therefore 10, the same vector as "orvex_LightPosition2".
const NameAlias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},       {"glstate_light1_diffuse", 1},       {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},       {"glstate_light0_position", 8},      {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},     {"glstate_light3_position", 11},     {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},  {"glstate_light2_attenuation", 26},  {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

// "_World2Shadow" is entry 5 of kMatrixNames; the first cascade can be reached with or without a
// trailing 0 in these spellings.
const NameAlias kMatrixAliases[] = {
    {"orvex_World2Shadow", 5}, {"orvex_World2Shadow0", 5}, {"orvex_World2Shadow1", 6},
    {"orvex_World2Shadow2", 7}, {"orvex_World2Shadow3", 8},
};

// A name added or removed without changing the matching count stops the build here. Two swapped
// names would pass, so the order has to be checked by hand.
static_assert(sizeof(kPerDrawMatrixNames) / sizeof(kPerDrawMatrixNames[0]) == kBuiltinPerDrawMatrixCount);
static_assert(sizeof(kMatrixNames) / sizeof(kMatrixNames[0]) == kBuiltinMatrixParamCount);
static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == kBuiltinVectorParamCount);
static_assert(sizeof(kTextureNames) / sizeof(kTextureNames[0]) == kBuiltinTextureParamCount);

// Holds bare pointers, which stay valid because the names are string literals.
typedef std::vector<std::pair<const char*, int>> LookupList;

struct LookupLists
{
    bool built = false;
    LookupList perDraw, matrices, vectors, textures;
};

LookupLists g_Lookup;

// Clears the list first, so a rebuild does not add to old content. With an alias count of 0 the
// alias pointer is not touched and may be null.
void BuildList(LookupList& list, const char* const* names, int count, const NameAlias* aliases, int aliasCount)
{
    list.clear();
    for (int i = 0; i < count; ++i)
        list.emplace_back(names[i], i);
    for (int i = 0; i < aliasCount; ++i)
        list.emplace_back(aliases[i].name, aliases[i].index);
    // Compares the text, since comparing the pairs directly would order them by pointer. The
    // stable sort keeps equal names in insertion order, so a table name stays ahead of an
    // identical alias and is the one FindInList returns.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
}

// Scans from the front and takes the first exact, case-sensitive match. On a miss or a null name
// it returns false and leaves index as it was.
bool FindInList(const LookupList& list, const char* name, int& index)
{
    if (!name)
        return false;
    for (const auto& entry : list)
    {
        if (std::strcmp(entry.first, name) == 0)
        {
            index = entry.second;
            return true;
        }
    }
    return false;
}

// Lists are built on first use too, so a lookup before the property-name system starts
// still answers.
const LookupLists& Lookup()
{
    if (!g_Lookup.built)
        InitBuiltinParamNameLookup();
    return g_Lookup;
}
} // namespace

// Brings the values to a known start: vectors and matrices become zero, not identity, and textures
// take their default-constructed value.
void BuiltinShaderParamValues::Reset()
{
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        m_Vectors[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Must follow the zero fill, which would otherwise wipe it. The eight light positions start as
    // (1, 0, 0, 0).
    for (int i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLight0Position + i] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
        m_Matrices[i].SetZero();
    for (int i = 0; i < kBuiltinTextureParamCount; ++i)
        m_Textures[i] = BuiltinTextureValue();
}

// These four getters read the tables directly, so the index must be from 0 up to one less than the
// matching count.
const char* GetBuiltinPerDrawMatrixName(int index) { return kPerDrawMatrixNames[index]; }
const char* GetBuiltinMatrixParamName(int index) { return kMatrixNames[index]; }
const char* GetBuiltinVectorParamName(int index) { return kVectorNames[index]; }
const char* GetBuiltinTextureParamName(int index) { return kTextureNames[index]; }

void InitBuiltinParamNameLookup()
{
    // Makes repeated calls cheap, whether they come from start-up or from Lookup.
    if (g_Lookup.built)
        return;
    BuildList(g_Lookup.perDraw, kPerDrawMatrixNames, kBuiltinPerDrawMatrixCount, nullptr, 0);
    BuildList(g_Lookup.matrices, kMatrixNames, kBuiltinMatrixParamCount, kMatrixAliases,
              int(sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0])));
    BuildList(g_Lookup.vectors, kVectorNames, kBuiltinVectorParamCount, kVectorAliases,
              int(sizeof(kVectorAliases) / sizeof(kVectorAliases[0])));
    BuildList(g_Lookup.textures, kTextureNames, kBuiltinTextureParamCount, nullptr, 0);
    // Set last, so a build cut short by an exception is started afresh by the next call.
    g_Lookup.built = true;
}

// Swapping with an empty set moves the old lists into the local, whose destructor frees their
// memory. It also resets built, so a later lookup builds the lists again.
void CleanupBuiltinParamNameLookup()
{
    LookupLists empty;
    std::swap(g_Lookup, empty);
}

// The four finders go through Lookup, so they answer without a prior init and also after a
// cleanup.
bool FindBuiltinPerDrawMatrix(const char* name, int& index) { return FindInList(Lookup().perDraw, name, index); }
bool FindBuiltinVectorParam(const char* name, int& index) { return FindInList(Lookup().vectors, name, index); }
bool FindBuiltinMatrixParam(const char* name, int& index) { return FindInList(Lookup().matrices, name, index); }
bool FindBuiltinTextureParam(const char* name, int& index) { return FindInList(Lookup().textures, name, index); }

// Files a matrix's location under its per-draw index, so "_Object2World" fills slots[2]. The array
// needs room for kBuiltinPerDrawMatrixCount slots. For any other name it returns false and changes
// nothing, which lets the caller treat the name as an ordinary parameter.
bool SetBuiltinPerDrawMatrixSlot(BuiltinMatrixParamSlot* slots, const char* name, int location, int rows, int cols,
                                 uint32_t constantBufferInfo)
{
    int index;
    if (!FindBuiltinPerDrawMatrix(name, index))
        return false;
    BuiltinMatrixParamSlot& slot = slots[index];
    slot.location = location;
    // Rows and columns are stored in 16 bits.
    slot.rows = uint16_t(rows);
    slot.cols = uint16_t(cols);
    slot.constantBufferInfo = constantBufferInfo;
    return true;
}

// Converts a projection made for OpenGL clip space, in place. When the device uses that space the
// matrix stays as it is and invertY has no effect. Applying it twice to one matrix would remap the
// depth twice.
void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLClipSpace, bool invertY)
{
    if (usesOpenGLClipSpace)
        return;
    // Negating row 1 flips the clip-space y of every projected point.
    if (invertY)
    {
        for (int c = 0; c < 4; ++c)
            m.Get(1, c) = -m.Get(1, c);
    }
    // Remaps depth from -w..w to 0..w by mixing half of the w row into the z row: with w = 1, z =
    // -1 becomes 0, z = 0 becomes 0.5 and z = 1 stays 1.
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = 0.5f * m.Get(2, c) + 0.5f * m.Get(3, c);
}

// Returns the fade in x and the same fade rounded down to sixteenths in y. A fade of 0.53 gives
// floor(8.48) = 8 and so 0.5.
Vector4f CalculateLODFadeVector(float fade)
{
    const float steps = std::floor(fade * 16.0f);
    // A full fade of 1.0 would give 16 steps, so it is held at 15/16 = 0.9375. There is no lower
    // limit: -0.1 gives -2 steps and -0.125.
    const float quantised = steps > 15.0f ? 0.9375f : steps / 16.0f;
    return Vector4f(fade, quantised, 0.0f, 0.0f);
}
