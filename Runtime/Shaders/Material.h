#pragma once
// Material: binds a shader to property values. Saved are the shader reference, keywords,
// lightmap flags, a custom queue, tag overrides and the property values; drawing goes through
// the reference-counted SharedMaterialData, which render nodes hold while the material may
// change (copy-on-write).
//
// Sections: creation and defaults; shader, queue and tags; properties; keywords; shared data
// and pass application (MaterialPasses.cpp); serialized form.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/OrvexPropertySheet.h"

class GenericSlowGarbageCollector;
class Shader;
class ShaderChannelBindings;
class SharedMaterialData;
class Texture;
struct ShaderPassContext;
namespace Lumeric
{
class Pass;
}

namespace Orvex
{
class Material : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(Material, NamedObject)

    Material(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Material() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Reset() override;
    int GetMemoryUsage() const override;

    // ---- creation and defaults ----
    /// Named after the shader, its properties built.
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateFromMaterial(const Material& source, int hideFlags);
    /// Without a shader, hide flags 61; what empty renderer slots draw with.
    static Material* GetDefaultMaterial();
    /// On "Standard" from the script mapper, else the error shader.
    static Material* GetStandardMaterial();
    /// The renderer's own copy, " (Instance)" appended; the material itself when it is one.
    static Material* InstantiateForRenderer(Material* material, int rendererInstanceID);

    // ---- shader, queue and tags ----
    /// m_Shader, or the error shader when it does not resolve.
    Shader* GetShader() const;
    void SetShader(Shader* shader);
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetActualRenderQueue() const;
    int GetPassCount() const;
    /// The material's own tag-value ID for the tag-name ID, -1 when none.
    int32_t GetTagOverride(int32_t tagNameID) const;
    EngineString GetTag(const char* tagName, bool searchAll, const char* defaultValue) const;
    /// Replaces one override; both texts become tag IDs.
    void SetTagOverride(const char* tagName, const char* value);
    int GetOwnerRenderer() const { return m_OwnerRenderer; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }

    // ---- properties (by FastPropertyName ID) ----
    void SetFloat(int id, float value);
    float GetFloat(int id);
    void SetColor(int id, const ColorRGBAf& color);
    ColorRGBAf GetColor(int id);
    void SetColorComponent(int id, int component, float value);
    void SetTexture(int id, Texture* texture);
    Texture* GetTexture(int id);
    void SetTextureScaleAndOffset(int id, const Vector2f& scale, const Vector2f& offset);
    /// Scale x, scale y, offset x, offset y.
    Vector4f GetTextureScaleAndOffset(int id);
    void SetTextureScaleOffsetComponent(int id, int component, float value);
    bool HasProperty(int id);

    // ---- keywords ----
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    const EngineString& GetShaderKeywords() const { return m_ShaderKeywords; }

    void CopySettingsFromOther(const Material& source);
    void MarkReferencedAssets(GenericSlowGarbageCollector& collector) const;
    OrvexPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const OrvexPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // ---- shared data and pass application ----
    /// Made on first call and kept.
    SharedMaterialData& GetSharedMaterialData();
    /// Null while the material holds none.
    const SharedMaterialData* PeekSharedMaterialData() const { return m_SharedData; }
    /// Replaces a bundle that others hold by a private copy.
    void UnshareMaterialData();
    void BuildProperties();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(int id);
    void MarkHashesDirty();
    void ClearChangedFlag();
    void ClearProperties();
    const ShaderChannelBindings* ApplyPass(Lumeric::Pass& pass, ShaderPassContext& context, Shader* shader,
                                           int passIndex);
    /// Null when the pass applies nothing; the indices must be valid for GetShader().
    const ShaderChannelBindings* SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex = -1);
    /// The bundle brought up to date, with one more reference for the caller.
    SharedMaterialData* AcquireSharedMaterialData();
    /// Drops the material's reference; the next use makes a new bundle.
    void ReleaseSharedMaterialData();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    /// Allocated under BaseObject with a run-time ID, reset and awoken.
    static Material* CreateFromCode(Shader* shader, int hideFlags);
    /// The shader when m_Shader resolves and has a runtime form, else null.
    Shader* GetShaderWithRuntimeForm() const;
    void BuildPropertiesIfNeeded();
    void RebuildKeywordSet();
    void SetKeyword(const char* name, bool enabled);
    /// The shared sheet, built, unshared and marked changed for a write.
    ShaderPropertySheet& PrepareSheetWrite();
    template <class TransferFunction>
    void TransferTagMap(TransferFunction& transfer);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRenderer = 0;
    OrvexPropertySheet m_SavedProperties;
    EngineString m_ShaderKeywords;
    uint32_t m_LightmapFlags = 5;
    SharedMaterialData* m_SharedData = nullptr;
    std::map<int32_t, int32_t> m_TagOverrides;
};
} // namespace Orvex
using Orvex::Material;

/// The shared data of every registered material is released (player shut-down).
void ResetAllMaterialsSharedData();
/// Render nodes take material references through these.
void InstallMaterialRenderNodeHooks();

void RegisterClass_Material();
void CleanupClass_Material();
