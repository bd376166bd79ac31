/*
 * Keeps a material's state in two forms and moves values between them. The saved form is the
 * property maps, the keyword string, the queue and the tag overrides; the drawing form is the
 * shared bundle with its property sheet and keyword set. Property setters update a saved entry if
 * one exists, then write the sheet through PrepareSheetWrite, then refresh the hashes. Loading
 * runs the other way: Transfer fills the saved form and AwakeAfterLoad rebuilds the bundle from
 * it. The bundle may be held by others, so property and keyword writes call UnshareMaterialData
 * before they touch it.
 */
#include "Runtime/Shaders/Material.h"

#include <string>
#include <type_traits>
#include <utility>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SavedMapTransfer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Material, NamedObject)

namespace
{
const int kHiddenDefaultFlags = 61;
const int kAwakeFromCode = 4;
const int kGeometryQueue = 2000; // what a shader without a queue tag draws in

// Held by instance ID: the object model may destroy them with everything else.
int g_DefaultMaterialID = 0;
int g_StandardMaterialID = 0;

// ID 0 means nothing has been made yet. An ID that no longer resolves, or resolves to an object of
// another type, also gives null, which makes the callers create a new material.
Material* FindHeldMaterial(int instanceID)
{
    Object* object = instanceID ? Object::IDToPointer(instanceID) : nullptr;
    return object && object->IsDerivedFrom<Material>() ? static_cast<Material*>(object) : nullptr;
}

/// The index of the property in the sheet's group of that kind, -1 when absent.
int FindPropertyIndex(const ShaderPropertySheet& sheet, int id, ShaderPropertyKind kind)
{
    // Each kind occupies a half-open range of the sheet, so an empty group has begin equal to end
    // and falls straight through to -1. The result indexes the whole sheet, not the group.
    for (int i = sheet.GetGroupBegin(kind), end = sheet.GetGroupEnd(kind); i < end; ++i)
        if (sheet.GetNameID(i) == id)
            return i;
    return -1;
}

/// One "stringTagMap" entry: tag name and value, each aligned.
struct SavedTag
{
    std::string first;
    std::string second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Name before value, with alignment after each string, is the saved layout of an entry.
        // Changing the order would misread existing data.
        transfer.Transfer(first, "first");
        transfer.Align();
        transfer.Transfer(second, "second");
        transfer.Align();
    }
};
} // namespace

Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Material::~Material() { ReleaseSharedMaterialData(); }

void Material::CleanupBeforeDestroy()
{
    ReleaseSharedMaterialData();
    Super::CleanupBeforeDestroy();
}

// Clearing the pointer makes a second call harmless. That matters because CleanupBeforeDestroy and
// the destructor both call this on the same object. The bundle itself lives on while someone else
// holds a reference.
void Material::ReleaseSharedMaterialData()
{
    if (m_SharedData)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

// ---------------------------------------------------------------------------------------
// Creation and defaults

Material* Material::CreateFromCode(Shader* shader, int hideFlags)
{
    Object* object = Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault);
    if (!object)
        return nullptr;
    Material* material = static_cast<Material*>(object);
    material->SetHideFlags(hideFlags);
    // The shader has to be set before Reset, which copies m_Shader into the bundle and builds the
    // properties from there.
    material->m_Shader = shader;
    material->Reset();
    material->AwakeAfterLoad(kAwakeFromCode);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = CreateFromCode(shader, hideFlags);
    if (!material)
        return nullptr;
    // Without a shader there is no name to take, so the material keeps the one it was produced
    // with.
    if (shader)
        material->SetName(shader->GetName());
    material->BuildProperties();
    return material;
}

Material* Material::CreateFromMaterial(const Material& source, int hideFlags)
{
    Material* material = CreateFromCode(source.m_Shader, hideFlags);
    if (!material)
        return nullptr;
    material->SetName(source.GetName());
    // Must come after CreateFromCode, whose Reset clears the saved properties. The sheet is then
    // built again, since the first build ran without these values.
    material->m_SavedProperties = source.m_SavedProperties;
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

Material* Material::GetDefaultMaterial()
{
    // The held ID is looked up on each call, so a default that was destroyed in the meantime is
    // replaced here instead of being returned as a dangling pointer.
    if (Material* held = FindHeldMaterial(g_DefaultMaterialID))
        return held;
    Material* material = CreateFromCode(nullptr, kHiddenDefaultFlags);
    g_DefaultMaterialID = material ? material->GetInstanceID() : 0;
    return material;
}

Material* Material::GetStandardMaterial()
{
    if (Material* held = FindHeldMaterial(g_StandardMaterialID))
        return held;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper ? mapper->FindShader("Standard") : nullptr;
    // The error shader can be null as well; the material is then made without a shader or a shader
    // name. Whatever is made here is held, so "Standard" is not looked up again while that
    // material lives.
    if (!shader)
        shader = Shader::GetErrorShader();
    Material* material = CreateMaterial(shader, kHiddenDefaultFlags);
    g_StandardMaterialID = material ? material->GetInstanceID() : 0;
    return material;
}

Material* Material::InstantiateForRenderer(Material* material, int rendererInstanceID)
{
    if (!material)
        material = GetStandardMaterial();
    if (!material)
        return nullptr;
    // Makes repeated calls cheap. For renderer 42 the first call returns a copy owned by 42, and
    // passing that copy back with 42 returns it unchanged. Passing it with 43 makes another copy,
    // whose name then ends in " (Instance) (Instance)".
    if (material->m_OwnerRenderer == rendererInstanceID)
        return material;
    // Building the source first means its bundle can be copied below, rather than built anew for
    // the copy.
    material->BuildPropertiesIfNeeded();
    Material* copy = CreateFromCode(material->m_Shader, 0);
    if (!copy)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRenderer = rendererInstanceID;
    if (material->m_SharedData)
    {
        // CreateFromCode has already given the copy a bundle of its own. That reference must be
        // dropped before the pointer is overwritten, or it would leak.
        copy->ReleaseSharedMaterialData();
        copy->m_SharedData = ORVEX_NEW(SharedMaterialData, kMemMaterial)(*material->m_SharedData);
    }
    // The copied bundle already has the source's keywords, so this mainly brings over the keyword
    // string, queue, tags and lightmap flags. The saved properties follow without a rebuild, as
    // the sheet came with the bundle.
    copy->CopySettingsFromOther(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

// Only forgets the IDs and destroys nothing. The next request for either default makes a new
// material.
void CleanupClass_Material()
{
    g_DefaultMaterialID = 0;
    g_StandardMaterialID = 0;
}

void ResetAllMaterialsSharedData()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Material), materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->ReleaseSharedMaterialData();
}

// ---------------------------------------------------------------------------------------
// Life cycle

void Material::Reset()
{
    Super::Reset();
    m_CustomRenderQueue = -1;
    ClearProperties();
    m_SavedProperties.Clear();
    Shader* shader = m_Shader;
    // Reset keeps m_Shader and discards the queue and property values. The bundle's shader pointer
    // is brought in line even when it is null.
    GetSharedMaterialData().shader = shader;
    // With neither a shader nor an error shader there is nothing to build from, so the keyword set
    // and the sheet are left for a later call.
    if (!shader && !Shader::GetErrorShader())
        return;
    RebuildKeywordSet();
    BuildProperties();
}

void Material::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Unsharing comes first so that holders of the old bundle do not see it being cleared and
    // refilled. Keywords and properties are then derived afresh from the saved form, which loading
    // may have changed.
    UnshareMaterialData();
    RebuildKeywordSet();
    ClearProperties();
    BuildProperties();
}

// Turns the saved keyword string into the set used for drawing. SetKeyword does the reverse, so
// between them the two forms stay in step.
void Material::RebuildKeywordSet()
{
    UnshareMaterialData();
    GetSharedMaterialData().keywords = ShaderKeywordSet::FromString(m_ShaderKeywords.c_str());
}

int Material::GetMemoryUsage() const
{
    int size = Super::GetMemoryUsage();
    // A bundle that is not built yet adds nothing, not even its own struct size. A built one is
    // counted in full even if others hold it too.
    if (m_SharedData && m_SharedData->IsBuilt())
        size += int(m_SharedData->properties.GetStreamSize() + sizeof(SharedMaterialData));
    return size;
}

// Reports the shader and the saved textures by instance ID, without needing the objects
// themselves.
void Material::MarkReferencedAssets(GenericSlowGarbageCollector& collector) const
{
    collector.MarkInstanceIDReachable(m_Shader.GetInstanceID());
    for (const OrvexPropertySheet::TexEnvMap::value_type& entry : m_SavedProperties.m_TexEnvs)
        collector.MarkInstanceIDReachable(entry.second.m_Texture.GetInstanceID());
}

// Copies neither the shader, the property values nor the owning renderer; callers that need those
// set them separately.
void Material::CopySettingsFromOther(const Material& source)
{
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    if (&source != this)
        m_TagOverrides = source.m_TagOverrides;
    m_LightmapFlags = source.m_LightmapFlags;
    // Taken by value before unsharing, because source may be this very material and
    // UnshareMaterialData can replace the bundle being read. A source without a bundle has its
    // keywords parsed from the string instead.
    const ShaderKeywordSet keywords = source.m_SharedData
                                          ? source.m_SharedData->keywords
                                          : ShaderKeywordSet::FromString(source.m_ShaderKeywords.c_str());
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    if (data.keywords != keywords)
    {
        data.keywords = keywords;
        // The shadow-caster hash was taken under the old keywords.
        data.SetFlag(SharedMaterialData::kHashesDirty, true);
    }
}

// ---------------------------------------------------------------------------------------
// Shader, queue and tags

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    return shader ? shader : Shader::GetErrorShader();
}

// Unlike GetShader, this does not fall back to the error shader. Callers use it where the error
// shader's tags or defaults must not be mistaken for the material's own.
Shader* Material::GetShaderWithRuntimeForm() const
{
    Shader* shader = m_Shader;
    return shader && shader->GetParsedShader() ? shader : nullptr;
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    UnshareMaterialData();
    GetSharedMaterialData().shader = shader;
    // A null shader stops here: the queue and the property values stay as they were, and GetShader
    // answers with the error shader.
    if (!shader)
        return;
    BuildProperties();
    const Lumeric::ParsedShader* parsed = shader->GetParsedShader();
    // Overwrites any queue set earlier, so a custom queue has to be set after the shader. A shader
    // without a parsed form gives -1, which means no custom queue.
    m_CustomRenderQueue = parsed ? parsed->queue : -1;
    ClearChangedFlag();
}

int Material::GetActualRenderQueue() const
{
    // Zero counts as a custom queue; only negative values defer to the shader. With -1 and a
    // parsed queue of 3000 the result is 3000, and with no parsed shader it is 2000.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    const Shader* shader = GetShader();
    const Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    return parsed ? parsed->queue : kGeometryQueue;
}

int Material::GetPassCount() const
{
    const Shader* shader = GetShader();
    return shader ? shader->GetActiveSubShaderPassCount() : 0;
}

// Tag IDs are never negative where GetTag uses them, so -1 can stand for "no override".
int32_t Material::GetTagOverride(int32_t tagNameID) const
{
    const std::map<int32_t, int32_t>::const_iterator it = m_TagOverrides.find(tagNameID);
    return it == m_TagOverrides.end() ? -1 : it->second;
}

void Material::SetTagOverride(const char* tagName, const char* value)
{
    m_TagOverrides[GetShaderTagID(tagName)] = GetShaderTagID(value);
}

EngineString Material::GetTag(const char* tagName, bool searchAll, const char* defaultValue) const
{
    const int32_t id = GetShaderTagID(tagName);
    int32_t value = GetTagOverride(id);
    // The material's override wins, then the shader's tag, then the caller's default. The shader
    // takes the opposite flag, so searchAll true is passed on as false.
    if (value < 0)
        if (const Shader* shader = GetShaderWithRuntimeForm())
            value = shader->GetTag(id, !searchAll);
    return value >= 0 ? EngineString(GetShaderTagName(value)) : EngineString(defaultValue);
}

// ---------------------------------------------------------------------------------------
// Properties

ShaderPropertySheet& Material::PrepareSheetWrite()
{
    // The order matters: build, unshare, then take the reference. A reference taken before
    // UnshareMaterialData could point into the bundle that others still hold. Callers should use
    // the returned sheet at once, as a later unshare or release can invalidate it.
    BuildPropertiesIfNeeded();
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    data.SetFlag(SharedMaterialData::kChanged, true);
    return data.properties;
}

void Material::BuildPropertiesIfNeeded()
{
    if (!m_SharedData || !m_SharedData->IsBuilt())
        BuildProperties();
}

void Material::SetFloat(int id, float value)
{
    // Only an existing saved entry is updated; no new one is added. A value for an ID without one
    // goes to the sheet alone.
    const OrvexPropertySheet::FloatMap::iterator saved = m_SavedProperties.m_Floats.find(id);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    PrepareSheetWrite().SetFloat(id, 0, value);
    UpdateHashesOnPropertyChange(id);
}

float Material::GetFloat(int id)
{
    // Reading may have to build the sheet first, which is why the getters are not const. A missing
    // float reads as 0, the same as one set to 0; HasProperty tells them apart.
    BuildPropertiesIfNeeded();
    const ShaderPropertySheet& sheet = GetSharedMaterialData().properties;
    const int index = FindPropertyIndex(sheet, id, kShaderPropFloat);
    return index < 0 ? 0.0f : sheet.GetFloat(index);
}

void Material::SetColor(int id, const ColorRGBAf& color)
{
    const OrvexPropertySheet::ColorMap::iterator saved = m_SavedProperties.m_Colors.find(id);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    // Colours are stored as vectors with r, g, b, a in x, y, z, w, so GetColor searches the vector
    // group and maps them back.
    PrepareSheetWrite().SetVector(id, Vector4f(color.r, color.g, color.b, color.a), 0);
    UpdateHashesOnPropertyChange(id);
}

ColorRGBAf Material::GetColor(int id)
{
    BuildPropertiesIfNeeded();
    const ShaderPropertySheet& sheet = GetSharedMaterialData().properties;
    const int index = FindPropertyIndex(sheet, id, kShaderPropVector);
    if (index < 0)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4f v = sheet.GetVector(index);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

void Material::SetColorComponent(int id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const OrvexPropertySheet::ColorMap::iterator saved = m_SavedProperties.m_Colors.find(id);
    if (saved != m_SavedProperties.m_Colors.end())
    {
        ColorRGBAf& color = saved->second;
        // Component 0 is red and 3 is alpha, so component 3 with 0.5 changes only the saved alpha.
        // The range check above keeps the index inside this array.
        float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
        *channels[component] = value;
    }
    PrepareSheetWrite().SetVectorComponent(id, component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0, value);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetTexture(int id, Texture* texture)
{
    const OrvexPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    // Without a shader that has a runtime form, only the saved entry changes and the sheet is left
    // alone.
    if (GetShaderWithRuntimeForm())
        PrepareSheetWrite().SetTexture(id, texture);
    UpdateHashesOnPropertyChange(id);
}

Texture* Material::GetTexture(int id)
{
    BuildPropertiesIfNeeded();
    // Answers from the saved entries, not the sheet, so an ID without a saved entry gives null.
    const OrvexPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    return saved == m_SavedProperties.m_TexEnvs.end() ? nullptr : static_cast<Texture*>(saved->second.m_Texture);
}

void Material::SetTextureScaleAndOffset(int id, const Vector2f& scale, const Vector2f& offset)
{
    const OrvexPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    PrepareSheetWrite().SetTextureScaleOffset(id, scale, offset);
    UpdateHashesOnPropertyChange(id);
}

Vector4f Material::GetTextureScaleAndOffset(int id)
{
    BuildPropertiesIfNeeded();
    const ShaderPropertySheet& sheet = GetSharedMaterialData().properties;
    const int32_t offset = sheet.FindTextureProperty(id);
    // The sheet is asked first, then the saved entry. If neither knows the ID, the result is scale
    // 1, 1 and offset 0, 0, which leaves texture coordinates unchanged.
    if (offset >= 0)
        return sheet.GetScaleOffset(sheet.GetTextureAt(offset).scaleOffsetOffset);
    const OrvexPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        const OrvexTexEnv& env = saved->second;
        return Vector4f(env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y);
    }
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

void Material::SetTextureScaleOffsetComponent(int id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const OrvexPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        OrvexTexEnv& env = saved->second;
        // Same order as the vector from GetTextureScaleAndOffset: component 1 is scale y, and
        // component 2 is offset x.
        float* fields[4] = {&env.m_Scale.x, &env.m_Scale.y, &env.m_Offset.x, &env.m_Offset.y};
        *fields[component] = value;
    }
    PrepareSheetWrite().SetTextureScaleOffsetComponent(id, component, value);
    UpdateHashesOnPropertyChange(id);
}

bool Material::HasProperty(int id)
{
    BuildPropertiesIfNeeded();
    return GetSharedMaterialData().properties.HasProperty(id);
}

// ---------------------------------------------------------------------------------------
// Keywords

void Material::EnableKeyword(const char* name) { SetKeyword(name, true); }
void Material::DisableKeyword(const char* name) { SetKeyword(name, false); }

void Material::SetKeyword(const char* name, bool enabled)
{
    UnshareMaterialData();
    const ShaderKeyword keyword = GetShaderKeywordIndex(name);
    SharedMaterialData& data = GetSharedMaterialData();
    // An unchanged state returns before the string is rewritten and the hashes are marked, so
    // repeated calls cause no rehashing.
    if (data.keywords.IsEnabled(keyword) == enabled)
        return;
    if (enabled)
        data.keywords.Enable(keyword);
    else
        data.keywords.Disable(keyword);
    // The string is what gets saved and what AwakeAfterLoad parses, so a change left only in the
    // set would be lost on the next rebuild.
    ShaderKeywordSet::ToString(data.keywords, m_ShaderKeywords);
    MarkHashesDirty();
}

// ---------------------------------------------------------------------------------------
// Serialized form

template <class TransferFunction>
void Material::TransferTagMap(TransferFunction& transfer)
{
    SavedMap<SavedTag> tags;
    tags.minimumEntryBytes = 8; // two string lengths
    if (!transfer.IsReading())
    {
        // Byte order of the names.
        std::map<std::string, std::string> named;
        // The overrides are ordered by ID, so they are sorted again by name to keep the output
        // independent of ID numbering. With "RenderType" as ID 3 and "Queue" as ID 7, "Queue" is
        // still written first.
        for (const std::pair<const int32_t, int32_t>& entry : m_TagOverrides)
            named.insert(std::make_pair(GetShaderTagName(entry.first), GetShaderTagName(entry.second)));
        for (const std::pair<const std::string, std::string>& entry : named)
            tags.entries.push_back(SavedTag{entry.first, entry.second});
    }
    transfer.Transfer(tags, "stringTagMap");
    if (!transfer.IsReading())
        return;
    // When the data has no "stringTagMap", the current overrides are kept instead of being cleared
    // below.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (!transfer.DidReadLastProperty())
            return;
    std::map<std::string, std::string> named;
    // insert ignores a name that is already present, so the first of two entries with the same
    // name wins.
    for (const SavedTag& tag : tags.entries)
        named.insert(std::make_pair(tag.first, tag.second));
    m_TagOverrides.clear();
    for (const std::pair<const std::string, std::string>& entry : named)
        m_TagOverrides[GetShaderTagID(entry.first.c_str())] = GetShaderTagID(entry.second.c_str());
}

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if (transfer.IsWriting())
    {
        // A written material carries every property its shader declares.
        if (!(m_SharedData && m_SharedData->IsBuilt()))
            if (Shader* shader = GetShaderWithRuntimeForm())
                if (const ShaderPropertySheet* defaults = shader->GetParsedShader()->GetDefaultProperties())
                    m_SavedProperties.AddMissingFrom(*defaults);
    }
    // The order of these calls is the order of the fields in the serialized stream, so they cannot
    // be rearranged freely.
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    // Tags are plain text and hold no object references, so a pass that remaps references has
    // nothing to do in them.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
        TransferTagMap(transfer);
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

ORVEX_INSTANTIATE_TRANSFER(Material)
