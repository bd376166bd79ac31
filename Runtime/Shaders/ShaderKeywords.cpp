/*
 * Gives each shader keyword name a small fixed index and converts between space-separated names
 * and sets of those indices. One global registry maps names to indices and back; it is created at
 * start-up or on first use, with the built-in names registered first. Looking up an unknown name
 * adds it, so indices depend on the order of first use and hold only until the registry is cleaned
 * up. No lock guards the registry.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// The position in this table is the keyword's index: "SPOT" is 0 and "POINT" is 3. Reordering
// changes the indices, and having fewer names than the count would leave null entries that
// Register can't take.
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_OFF", "SHADOWS_DEPTH",
    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2",
    "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON", "ENABLE_LOD_FADE", "ORVEX_HDR_ON",
    "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE",
};

// Texts shorter than this are split in a stack copy.
const size_t kStackScratchSize = 1984;

// Compares the text, since the default order for const char* would compare addresses and miss
// equal names.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<const char*, ShaderKeyword, CStringLess,
                 stl_allocator<std::pair<const char* const, ShaderKeyword>, kMemShader, 16>>
    KeywordMap;

struct KeywordRegistry
{
    KeywordMap nameToIndex; ///< owns a copy of each name; its size is the next index
    const char* names[kMaxShaderKeywords] = {};
};

KeywordRegistry* g_Keywords = nullptr;

// The name must be new and the registry not full; GetShaderKeywordIndex checks both. The index is
// the map's size before the insert, so with 40 names present the next one gets 40. The map and the
// array share one copy of the text.
ShaderKeyword Register(KeywordRegistry& registry, const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(MallocWithLabel(length + 1, 1, kMemShader, 0, "", __LINE__));
    std::memcpy(copy, name, length + 1);
    const ShaderKeyword index = ShaderKeyword(registry.nameToIndex.size());
    registry.nameToIndex.insert(std::make_pair(copy, index));
    registry.names[index] = copy;
    return index;
}

KeywordRegistry& Registry()
{
    if (!g_Keywords)
        InitializeShaderKeywords();
    return *g_Keywords;
}

void InitKeywords(void*) { InitializeShaderKeywords(); }
void CleanupKeywords(void*) { CleanupShaderKeywords(); }

// Stands in for the shader-language module's start-up until that module exists.
InitCleanupRegistrar s_Registrar(InitKeywords, CleanupKeywords, 0);

// Skips empty pieces, so leading, trailing or doubled spaces don't register an empty keyword.
void EnableKeywordPiece(ShaderKeywordSet& set, char* piece)
{
    if (*piece)
        set.Enable(GetShaderKeywordIndex(piece));
}
} // namespace

void InitializeShaderKeywords()
{
    // Both the start-up registrar and Registry call this, so a repeated call must leave the
    // existing indices alone.
    if (g_Keywords)
        return;
    g_Keywords = ORVEX_NEW(KeywordRegistry, kMemShader)();
    for (const char* name : kBuiltinKeywords)
        Register(*g_Keywords, name);
}

void CleanupShaderKeywords()
{
    if (!g_Keywords)
        return;
    // The map holds bare pointers and doesn't free its keys, so the copies are released one by one
    // before it is deleted. Pointers from GetShaderKeywordName end here too.
    for (const auto& entry : g_Keywords->nameToIndex)
        FreeWithLabel(const_cast<char*>(entry.first), kMemShader);
    ORVEX_DELETE(g_Keywords, kMemShader);
    g_Keywords = nullptr;
}

ShaderKeyword GetShaderKeywordIndex(const char* name)
{
    KeywordRegistry& registry = Registry();
    KeywordMap::const_iterator found = registry.nameToIndex.find(name);
    if (found != registry.nameToIndex.end())
        return found->second;
    if (registry.nameToIndex.size() < size_t(kMaxShaderKeywords))
        return Register(registry, name);

    // With the registry full nothing is added; the message lists the names in use, and the caller
    // still gets an index within range, that of the last slot.
    EngineString message = FormatString(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete some "
        "shaders or make them use less keywords.\nKeywords used in project now:",
        int(kMaxShaderKeywords), name);
    for (const auto& entry : registry.nameToIndex)
    {
        message += ' ';
        message += entry.first;
    }
    LogMessageOnce(message.c_str(), kError, 0);
    return kMaxShaderKeywords - 1;
}

const char* GetShaderKeywordName(ShaderKeyword index)
{
    if (index < 0 || index >= kMaxShaderKeywords)
        return "";
    const char* name = Registry().names[index];
    // An index in range that has no name yet gives an empty string, the same as one out of range.
    return name ? name : "";
}

int GetShaderKeywordCount()
{
    return int(Registry().nameToIndex.size());
}

// Splitting writes terminators into the text, so it works on a copy. Names not seen before are
// registered as they are enabled.
ShaderKeywordSet ShaderKeywordSet::FromString(const char* text)
{
    ShaderKeywordSet set;
    const size_t length = std::strlen(text);
    char stackScratch[kStackScratchSize];
    // The terminator needs a byte as well: 1983 characters still fit on the stack, 1984 go to the
    // heap.
    char* scratch = length < kStackScratchSize
                        ? stackScratch
                        : static_cast<char*>(MallocWithLabel(length + 1, 1, kMemTempAlloc, 0, "", __LINE__));
    std::memcpy(scratch, text, length + 1);

    char* piece = scratch;
    for (char* p = scratch; *p; ++p)
    {
        if (*p == ' ')
        {
            *p = '\0';
            EnableKeywordPiece(set, piece);
            piece = p + 1;
        }
    }
    // The loop handles a piece only when it meets a space, so the last one is still waiting here.
    EnableKeywordPiece(set, piece);

    if (scratch != stackScratch)
        FreeWithLabel(scratch, kMemTempAlloc);
    return set;
}

void ShaderKeywordSet::ToNames(const ShaderKeywordSet& set, dynamic_array<const char*>& outNames)
{
    // The pointers belong to the registry, so the caller must not free them or keep them past its
    // clean-up.
    outNames.clear();
    // The registry is in strcmp order already.
    for (const auto& entry : Registry().nameToIndex)
    {
        if (set.IsEnabled(entry.second))
            outNames.push_back(entry.first);
    }
}

// Names come out in strcmp order, not the order they were enabled: a set made from "SPOT FOG_EXP"
// gives "FOG_EXP SPOT". Equal sets therefore give equal text, and an empty set gives an empty
// string.
void ShaderKeywordSet::ToString(const ShaderKeywordSet& set, EngineString& outText)
{
    dynamic_array<const char*> names(kMemTempAlloc);
    ToNames(set, names);
    outText.clear();
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i)
            outText += ' ';
        outText += names[i];
    }
}
