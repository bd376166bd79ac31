/*
 * Finds shaders by name, both for engine code and for shaders that are loading, and transfers the
 * table behind it. NameToObjectMap stores one name per shader and derives from that an index from
 * name to shaders, which has to be rebuilt whenever the stored map is replaced. A lookup tries the
 * given name first and then the current name from the table of old names. FindShaderForDependency
 * adds what a loading shader needs: it parses the shader it finds, restores the current shader
 * name and keeps the dependency list up to date.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/Shader.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ScriptMapper, GlobalGameManager)

namespace
{
struct LegacyShaderName
{
    const char* oldName;
    const char* currentName; ///< null: "Legacy Shaders/" and the old name
};

// Searched in row order, bytes compared exactly; several old names begin with a blank.
const LegacyShaderName kLegacyShaderNames[] = {
    {"Diffuse", nullptr},
    {"Bumped Specular", nullptr},
    {"Bumped Diffuse", nullptr},
    {"VertexLit", nullptr},
    {"Parallax Specular", nullptr},
    {"Parallax Diffuse", nullptr},
    {"Specular", nullptr},
    {"Diffuse Detail", nullptr},
    {"Decal", nullptr},
    {"Reflective/Bumped Diffuse", nullptr},
    {"Reflective/VertexLit", nullptr},
    {"Reflective/Parallax Specular", nullptr},
    {"Reflective/Parallax Diffuse", nullptr},
    {"Reflective/Specular", nullptr},
    {"Reflective/Diffuse", nullptr},
    {"Reflective/Bumped VertexLit", nullptr},
    {"Reflective/Bumped Specular", nullptr},
    {"Reflective/Bumped Unlit", nullptr},
    {"Self-Illumin/Bumped Diffuse", nullptr},
    {"Self-Illumin/Parallax Specular", nullptr},
    {"Self-Illumin/Parallax Diffuse", nullptr},
    {"Self-Illumin/Specular", nullptr},
    {"Self-Illumin/Diffuse", nullptr},
    {"Self-Illumin/Bumped Specular", nullptr},
    {"Self-Illumin/VertexLit", nullptr},
    {"Transparent/Bumped Diffuse", nullptr},
    {"Transparent/VertexLit", nullptr},
    {"Transparent/Parallax Specular", nullptr},
    {"Transparent/Parallax Diffuse", nullptr},
    {"Transparent/Specular", nullptr},
    {"Transparent/Diffuse", nullptr},
    {"Transparent/Bumped Specular", nullptr},
    {"Transparent/Cutout/VertexLit", nullptr},
    {"Transparent/Cutout/Soft Edge Unlit", nullptr},
    {"Transparent/Cutout/Specular", nullptr},
    {"Transparent/Cutout/Diffuse", nullptr},
    {"Transparent/Cutout/Bumped Specular", nullptr},
    {"Transparent/Cutout/Bumped Diffuse", nullptr},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", nullptr},
    {"Lightmapped/Diffuse", nullptr},
    {"Lightmapped/Specular", nullptr},
    {"Lightmapped/Bumped Diffuse", nullptr},
    {"Lightmapped/Bumped Specular", nullptr},
    {"Diffuse Fast", nullptr},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
// Stops the build when a row is added or dropped without changing this count.
static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) == 78);

// In binary 111101, five bits. A shader counts as hidden only when all five are set: flags of 1
// give 1 & 61 = 1, which is not 61, so it is still visible.
const int kHiddenShaderFlags = 61;

/// Built once: the default rows' current names, which the table spells only by rule.
const EngineString* BuildLegacyCurrentNames()
{
    // The initializer runs once, on the first call, and the language makes simultaneous first
    // calls wait for it.
    static EngineString* s_Names = [] {
        const size_t count = sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]);
        EngineString* names = new EngineString[count]; // outlives every lookup
        for (size_t i = 0; i < count; ++i)
            names[i] = kLegacyShaderNames[i].currentName ? EngineString(kLegacyShaderNames[i].currentName)
                                                         : EngineString("Legacy Shaders/") + kLegacyShaderNames[i].oldName;
        return names;
    }();
    return s_Names;
}

bool ShaderMatchesName(Shader& shader, const char* name)
{
    // Parsing here can change the current shader name and extend the dependency list, so the
    // caller saves the one and walks a copy of the other.
    if (shader.NeedsParsing())
        shader.ParseIfNeeded();
    if (shader.GetShaderName() == name)
        return true;
    // The requested name is translated, not the shader's: a request for "Alpha/Glossy" matches a
    // shader named "Legacy Shaders/Transparent/Specular".
    const char* current = FindLegacyShaderName(name);
    return current && shader.GetShaderName() == current;
}
} // namespace

const char* FindLegacyShaderName(const char* oldName)
{
    const EngineString* current = BuildLegacyCurrentNames();
    for (size_t i = 0; i < sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]); ++i)
        if (std::strcmp(kLegacyShaderNames[i].oldName, oldName) == 0)
            return current[i].c_str();
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// NameToObjectMap

Shader* NameToObjectMap::Find(const char* name) const
{
    Shader* result = nullptr;
    // An unknown name gives an empty range, so the loop does not run and the result stays null.
    const std::pair<NameIndex::const_iterator, NameIndex::const_iterator> range = m_NameIndex.equal_range(name);
    for (NameIndex::const_iterator it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second;
        if (!shader)
            continue;
        // The first resolvable shader is taken whatever its flags; after that only visible ones
        // replace it. Visible A, hidden B, visible C ends with C; hidden A, hidden B ends with A;
        // hidden A, visible B ends with B.
        if (!result || (shader->GetHideFlags() & kHiddenShaderFlags) != kHiddenShaderFlags)
            result = shader;
    }
    return result;
}

void NameToObjectMap::Add(PPtr<Shader> shader, const EngineString& name)
{
    // The index gets the entry only if the shader was new to the map. A second name for the same
    // shader is ignored in both, which keeps them in step.
    if (m_ObjectToName.insert(std::make_pair(shader, name)).second)
        m_NameIndex.insert(std::make_pair(name, shader));
}

void NameToObjectMap::RebuildNameIndex()
{
    // The index accepts equal keys, so without clearing it the old entries would remain beside the
    // new ones.
    m_NameIndex.clear();
    // Equal names enter the index in the order of their shader references here, but in call order
    // through Add. Find prefers later visible entries, so this order can decide its result.
    for (const ObjectToName::value_type& entry : m_ObjectToName)
        m_NameIndex.insert(std::make_pair(entry.second, entry.first));
}

template <class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    std::vector<ShaderNameEntry> stored;
    // Also filled for a remap, so that the references can be changed in this list before the map
    // is rebuilt from it.
    if (!transfer.IsReading())
        for (const ObjectToName::value_type& entry : m_ObjectToName)
            stored.push_back(ShaderNameEntry{entry.first, entry.second});
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        // Stored as its entries, under the type name of a map.
        ShaderNameEntry element;
        transfer.BeginTransfer("m_ObjectToName", "map", &stored, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        // A single empty element is enough, since a type tree describes the layout and not the
        // contents.
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Found by the same type name when the stored layout differs from ours.
        TypeConverterFunction converter = nullptr;
        const int result = transfer.BeginTransfer("m_ObjectToName", "map", &converter, false);
        // Without the field the map and its index stay as they were. No transfer was opened, so
        // EndTransfer is not called either.
        if (result == SafeBinaryReader::kNotFound)
            return;
        if (result > 0)
            transfer.TransferSTLStyleArray(stored);
        transfer.EndTransfer();
        m_ObjectToName.clear();
        for (const ShaderNameEntry& entry : stored)
            m_ObjectToName.insert(std::make_pair(entry.first, entry.second));
        RebuildNameIndex();
        return;
    }
    else
    {
        transfer.Transfer(stored, "m_ObjectToName");
    }
    // Reached by the other reading transfers; the tree-driven reader has already returned above.
    if (transfer.IsReading())
    {
        m_ObjectToName.clear();
        for (const ShaderNameEntry& entry : stored)
            m_ObjectToName.insert(std::make_pair(entry.first, entry.second));
        RebuildNameIndex();
    }
    else if (transfer.IsRemapping())
    {
        // References may have changed: the map is keyed by them.
        m_ObjectToName.clear();
        // Keys of a map cannot be changed in place, hence the refill. If two references become
        // equal through the remap, the first entry is kept.
        for (const ShaderNameEntry& entry : stored)
            m_ObjectToName.insert(std::make_pair(entry.first, entry.second));
        RebuildNameIndex();
    }
}

// ---------------------------------------------------------------------------------------
// ScriptMapper

ScriptMapper* GetScriptMapper()
{
    // The cast is not checked at run time, so this slot must hold a ScriptMapper or null.
    return static_cast<ScriptMapper*>(GetManagerByIndex(ManagerContext::kScriptMapper));
}

Shader* ScriptMapper::FindShader(const char* name) const
{
    // The exact name goes first, so a shader stored under an old name is found before the legacy
    // table is asked.
    if (Shader* found = m_Shaders.Find(name))
        return found;
    if (const char* current = FindLegacyShaderName(name))
        return m_Shaders.Find(current);
    return nullptr;
}

Shader* ScriptMapper::FindShaderForDependency(const char* name, dynamic_array<int32_t>& dependencyList,
                                              bool useDependencyListOnly)
{
    // Parsing a found shader replaces the current name: the loading shader's is kept.
    const EngineString savedName = GetCurrentShaderName();
    Shader* result = nullptr;
    if (useDependencyListOnly)
    {
        // Parsing may append to the list: walk a copy.
        const dynamic_array<int32_t> candidates(dependencyList);
        // Takes the first match in list order; IDs that do not resolve to a shader are passed
        // over.
        for (int32_t id : candidates)
        {
            PPtr<Shader> reference;
            reference.SetInstanceID(id);
            Shader* shader = reference;
            if (shader && ShaderMatchesName(*shader, name))
            {
                result = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapper())
    {
        result = mapper->FindShader(name);
    }
    // Restored before the null check, because candidates that did not match may have been parsed
    // as well.
    SetCurrentShaderName(savedName.c_str());
    if (!result)
        return nullptr;
    // Mainly for the manager's result: a match from the list was already parsed when its name was
    // compared.
    if (result->NeedsParsing())
    {
        result->ParseIfNeeded();
        // The parse above replaced the name once more, so it is restored a second time.
        SetCurrentShaderName(savedName.c_str());
    }
    // A result from the list is in it already. Otherwise the list is searched after the parse, so
    // an ID added during parsing is seen and not appended twice.
    if (!useDependencyListOnly)
    {
        const int32_t id = result->GetInstanceID();
        bool listed = false;
        for (int32_t existing : dependencyList)
            listed = listed || existing == id;
        if (!listed)
            dependencyList.push_back(id);
    }
    return result;
}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The map is left out only when the option is set and preloading is off; the preload flag
    // itself is transferred in both cases.
    if ((transfer.GetFlags() & kTransferOnlyPreloadedShaders) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

ORVEX_INSTANTIATE_TRANSFER(ScriptMapper)

namespace Lumeric
{
bool LookupShaderForDependency(const char* name, const void* dependencyList, bool useDependencyListOnly,
                               ParsedShader** outParsed)
{
    // The list is the loading shader's own, which the lookup may extend.
    dynamic_array<int32_t> none(kMemTempAlloc);
    dynamic_array<int32_t>& list =
        dependencyList ? *const_cast<dynamic_array<int32_t>*>(static_cast<const dynamic_array<int32_t>*>(dependencyList))
                       : none;
    Shader* shader = ScriptMapper::FindShaderForDependency(name, list, useDependencyListOnly);
    // On failure outParsed is left untouched, so callers have to test the result first.
    if (!shader)
        return false;
    // A shader whose parse failed stands with the default form: a fallback to it takes that form.
    *outParsed = shader->GetParsedShader();
    return true;
}
} // namespace Lumeric
