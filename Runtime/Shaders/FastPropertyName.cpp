/*
 * Turns property names into integer IDs that shaders and materials can compare and look up without
 * touching strings. Requests end in RegisterName, which answers from the map or gives a new name
 * either a tagged built-in ID or the next dynamic number. Everything hangs on one table pointer:
 * while it is null, Init queues the handle with its name, and InitializeFastPropertyNames replays
 * that queue in order once the built-in lookups are ready. Clean-up frees the copied names and
 * resets the pointer, which returns the module to its queueing state. The handles at the end of
 * the file are requests of this kind.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
// The map's keys are pointers, so without this comparison it would order them by address, and the
// same text at two addresses would get two IDs.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<const char*, int, CStringLess, stl_allocator<std::pair<const char* const, int>, kMemShader, 16>>
    NameToIdMap;

struct PropertyNameTable
{
    NameToIdMap nameToId;                    ///< owns a copy of every name, built-in or dynamic
    dynamic_array<const char*> dynamicNames; ///< into the map's copies, by dynamic ID
    // Equals dynamicNames.size() at all times, because RegisterName advances both together. That
    // is what lets a dynamic ID serve directly as an index into the array.
    int32_t nextDynamicId = 0;

    PropertyNameTable() : dynamicNames(kMemShader) {}
};

struct PendingName
{
    // Written through during the replay, so the handle must stay alive at this address for as long
    // as it is queued.
    int32_t* handle;
    const char* name;
};

// Constant-initialised: static initialisers of other files queue here before any constructor
// of this file has run.
PropertyNameTable* g_Table = nullptr;
PendingName g_Pending[kMaxPendingPropertyNames];
int32_t g_PendingCount = 0;

// The single place where IDs are assigned. A known name returns its old ID, so calling this
// repeatedly is harmless.
int32_t RegisterName(PropertyNameTable& table, const char* name)
{
    NameToIdMap::const_iterator found = table.nameToId.find(name);
    if (found != table.nameToId.end())
        return found->second;

    // The map stores the pointer it is given, so the name is copied, terminator included, before
    // it becomes a key; the caller's string may vanish after the call.
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(MallocWithLabel(length + 1, 1, kMemShader, 0, "", __LINE__));
    std::memcpy(copy, name, length + 1);

    int builtin;
    int32_t id;
    // The first lookup that knows the name decides its kind. Matrix 5, for example, becomes
    // 0x80000005, which is negative as an int32_t, so a negative ID is not a sign of failure; only
    // -1 is.
    if (FindBuiltinVectorParam(copy, builtin))
        id = int32_t(uint32_t(builtin) | kBuiltinKindVector);
    else if (FindBuiltinMatrixParam(copy, builtin))
        id = int32_t(uint32_t(builtin) | kBuiltinKindMatrix);
    else if (FindBuiltinTextureParam(copy, builtin))
        id = int32_t(uint32_t(builtin) | kBuiltinKindTexture);
    else
    {
        // The number and the array entry must be taken together, or GetName would return the wrong
        // text for later dynamic IDs.
        id = table.nextDynamicId++;
        table.dynamicNames.push_back(copy);
    }
    table.nameToId.insert(std::make_pair(copy, id));
    return id;
}

void InitPropertyNames(void*) { InitializeFastPropertyNames(); }
void CleanupPropertyNames(void*) { CleanupFastPropertyNames(); }

// Ties the table's lifetime to the start-up registry, which calls the two adapters above with an
// argument they ignore.
InitCleanupRegistrar s_Registrar(InitPropertyNames, CleanupPropertyNames, 0);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (g_Table)
    {
        index = RegisterName(*g_Table, name);
        return;
    }
    // Entries 0 to 499 fit; request 501 is logged and dropped, and its handle keeps the value it
    // had.
    if (g_PendingCount >= kMaxPendingPropertyNames)
    {
        LogMessage(FormatString("Property name '%s' was requested before start-up beyond the limit of %d early "
                                "requests; it stays uninitialised.",
                                name, int(kMaxPendingPropertyNames))
                       .c_str(),
                   0, "", 0, kError, 0);
        return;
    }
    g_Pending[g_PendingCount++] = PendingName{&index, name};
}

const char* FastPropertyName::GetName() const
{
    const uint32_t id = uint32_t(index);
    // The index is what remains without the two tag bits. It is checked against the size of its
    // own table below, since a handle may hold any number.
    const int builtin = int(id & kBuiltinIndexMask);
    switch (id & kBuiltinKindMask)
    {
    case kBuiltinKindVector:
        return builtin < kBuiltinVectorParamCount ? GetBuiltinVectorParamName(builtin) : "<noninit>";
    case kBuiltinKindMatrix:
        return builtin < kBuiltinMatrixParamCount ? GetBuiltinMatrixParamName(builtin) : "<noninit>";
    case kBuiltinKindTexture:
        // -1 carries both tag bits and an index past every table.
        return builtin < kBuiltinTextureParamCount ? GetBuiltinTextureParamName(builtin) : "<noninit>";
    default:
        // Without a table even a well-formed dynamic ID has no name, for example before start-up
        // or after clean-up.
        if (g_Table && size_t(builtin) < g_Table->dynamicNames.size())
            return g_Table->dynamicNames[builtin];
        return "<noninit>";
    }
}

int GetPropertyIdByName(const char* name)
{
    // Unlike Init, this does not queue an early request: the caller gets -1 and has to ask again
    // once the table exists.
    return g_Table ? RegisterName(*g_Table, name) : -1;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    // Masking clears the top four bits: the text 123456789 has the CRC-32 value 0xCBF43926, so the
    // result is 0x0BF43926.
    return CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

bool FindPropertyIdByNameHash(uint32_t hash28, int& outId)
{
    outId = -1;
    if (!g_Table)
        return false;
    // Hashes every registered name on each call, so the cost grows with the table. There is no
    // early exit because a later match has to replace an earlier one.
    for (const auto& entry : g_Table->nameToId)
    {
        if (ComputePropertyNameHash(entry.first) == hash28)
            outId = entry.second;
    }
    return outId != -1;
}

void InitializeFastPropertyNames()
{
    if (g_Table)
        return;
    // Must come before the replay: RegisterName asks these lookups first, and a built-in name they
    // did not recognise would be given a dynamic ID for good.
    InitBuiltinParamNameLookup();
    g_Table = ORVEX_NEW(PropertyNameTable, kMemShader)();
    // Repeated names are fine here: _MainTex is queued three times by this file alone, and all
    // three handles receive the same ID.
    for (int32_t i = 0; i < g_PendingCount; ++i)
        *g_Pending[i].handle = RegisterName(*g_Table, g_Pending[i].name);
    g_PendingCount = 0;
}

void CleanupFastPropertyNames()
{
    if (!g_Table)
        return;
    // The map owns the character copies but does not free them itself. dynamicNames points at the
    // same memory, so freeing its entries as well would be a double free.
    for (const auto& entry : g_Table->nameToId)
        FreeWithLabel(const_cast<char*>(entry.first), kMemShader);
    ORVEX_DELETE(g_Table, kMemShader);
    // With the pointer null again, Init goes back to queueing and a later
    // InitializeFastPropertyNames builds a fresh table.
    g_Table = nullptr;
    CleanupBuiltinParamNameLookup();
}

// ---------------------------------------------------------------------------------------
// Names the terrain, grass and tree modules register from their static initialisers; their
// order decides the first dynamic IDs.
namespace
{
// If nothing was queued earlier and none of these names is built-in, _GrabTexture gets 0, _MainTex
// 1 and _Cutoff 2, while the second _MainTex reuses 1. Reordering the declarations therefore
// renumbers them.
FastPropertyName s_GrabTexture("_GrabTexture");

FastPropertyName s_TerrainBaseMapMainTex("_MainTex");

FastPropertyName s_DetailNames[] = {
    FastPropertyName("_Cutoff"),          FastPropertyName("_MainTex"),       FastPropertyName("_maxDistanceSqr"),
    FastPropertyName("_CameraPosition"),  FastPropertyName("_WaveAndDistance"), FastPropertyName("_WavingTint"),
    FastPropertyName("_CameraRight"),     FastPropertyName("_CameraUp"),
};

FastPropertyName s_SplatNames[] = {
    FastPropertyName("_Control"),      FastPropertyName("_SpecColor"),    FastPropertyName("_Shininess"),
    FastPropertyName("_Smoothness"),   FastPropertyName("_SpecularTex"),  FastPropertyName("_MetallicTex"),
    FastPropertyName("_Splat0"),       FastPropertyName("_Splat1"),       FastPropertyName("_Splat2"),
    FastPropertyName("_Splat3"),       FastPropertyName("_Normal0"),      FastPropertyName("_Normal1"),
    FastPropertyName("_Normal2"),      FastPropertyName("_Normal3"),      FastPropertyName("_Specular0"),
    FastPropertyName("_Specular1"),    FastPropertyName("_Specular2"),    FastPropertyName("_Specular3"),
    FastPropertyName("_Metallic0"),    FastPropertyName("_Metallic1"),    FastPropertyName("_Metallic2"),
    FastPropertyName("_Metallic3"),    FastPropertyName("_Smoothness0"),  FastPropertyName("_Smoothness1"),
    FastPropertyName("_Smoothness2"),  FastPropertyName("_Smoothness3"),  FastPropertyName("_MainTex"),
};

FastPropertyName s_WindNames[] = {
    FastPropertyName("_Wind"), FastPropertyName("_WindQuality"), FastPropertyName("_WindEnabled"),
};
// A second handle for a name already in s_WindNames; both end up with one ID and compare equal.
FastPropertyName s_LocalWindQuality("_WindQuality");

FastPropertyName s_TreeNames[] = {
    FastPropertyName("_TerrainTreeLightDirections0"), FastPropertyName("_TerrainTreeLightDirections1"),
    FastPropertyName("_TerrainTreeLightDirections2"), FastPropertyName("_TerrainTreeLightDirections3"),
    FastPropertyName("_TerrainTreeLightColors0"),     FastPropertyName("_TerrainTreeLightColors1"),
    FastPropertyName("_TerrainTreeLightColors2"),     FastPropertyName("_TerrainTreeLightColors3"),
    FastPropertyName("_TreeBillboardCameraRight"),    FastPropertyName("_TreeBillboardCameraUp"),
    FastPropertyName("_TreeBillboardCameraFront"),    FastPropertyName("_TreeBillboardCameraPos"),
    FastPropertyName("_TreeBillboardDistances"),
};
} // namespace
