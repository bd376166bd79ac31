// The material's shared render data: copy-on-write, building the sheet from the shader's
// defaults and the saved values, the lazily recomputed state hashes, and pass application.
#include <algorithm>
#include <atomic>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"

// Keeps a material's render data in a reference-counted block that render nodes can hold while the
// material goes on changing. Methods that change values first make the block the material's own,
// then write to it and set flags. The flags are settled later, when a pass is applied or the block
// is acquired, in a fixed order: build the sheet, recompute the hashes, clear the changed flag.
// Each of these steps may put a copy in place of the block, so m_SharedData has to be read again
// after them.
SharedMaterialData& Material::GetSharedMaterialData()
{
    if (!m_SharedData)
        m_SharedData = ORVEX_NEW(SharedMaterialData, kMemMaterial)();
    return *m_SharedData;
}

void Material::UnshareMaterialData()
{
    // A count of one means that no other holder can see a write, so the block is changed in place.
    // With a count of two, the other holder keeps the old block and its values, and the material
    // goes on with a copy.
    if (!m_SharedData || m_SharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = ORVEX_NEW(SharedMaterialData, kMemMaterial)(*m_SharedData);
    // Released only after copying: another holder may have let go meanwhile, and this could then
    // be the last reference.
    m_SharedData->Release();
    m_SharedData = copy;
}

void Material::ClearProperties()
{
    // Does nothing while there is no block; the next call then creates one, so the pair covers
    // both cases.
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    data.properties.Clear(false);
    // With this flag clear, the next pass application or acquire rebuilds the sheet from the
    // shader's defaults and the saved values, which are not touched here.
    data.SetFlag(SharedMaterialData::kBuilt, false);
    data.SetFlag(SharedMaterialData::kChanged, true);
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    // The block stays unbuilt, so the next pass application or acquire tries again.
    if (!parsed)
        return;
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    if (const ShaderPropertySheet* defaults = parsed->GetDefaultProperties())
    {
        data.properties.CopyFrom(*defaults);
        // Only IDs without a saved value take the default. With a default of 0.5 and a saved 0.8,
        // the sheet first gets 0.5, the saved value stays 0.8, and ApplyTo then puts 0.8 in the
        // sheet.
        m_SavedProperties.AddMissingFrom(*defaults);
    }
    else
    {
        data.properties.Clear(true);
    }
    m_SavedProperties.ApplyTo(data.properties);
    data.shader = shader;
    // Must be set before UpdateHashes, which leaves both hashes at zero for an unbuilt block.
    data.SetFlag(SharedMaterialData::kBuilt, true);
    UpdateHashes();
}

void Material::UpdateHashes()
{
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    // Cleared before the early return, so a material without a parsed shader keeps zero hashes and
    // is not recomputed for each pass.
    data.SetFlag(SharedMaterialData::kHashesDirty, false);
    data.shadowCasterHash = 0;
    data.stateKeyHash = 0;
    Shader* shader = m_Shader; // the error shader is not hashed
    Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    if (!parsed || !data.IsBuilt())
        return;
    const ShaderPropertySheet* global = &GetSharedPassContext().properties;
    if (Lumeric::Pass* caster = shader->GetShadowCasterPass())
        data.shadowCasterHash =
            int32_t(Lumeric::ComputePassValueHash(*caster, data.keywords, &data.properties, global, shader));
    data.stateKeyHash = int32_t(Lumeric::ComputeStateKey(parsed->statePropertyIds, &data.properties, global));
    // Uses the key and the sheets of the line above, so the prepared states match the key that
    // pass application hands on later.
    parsed->PrepareDeviceStates(data.stateKeyHash, &data.properties, global);
}

void Material::UpdateHashesOnPropertyChange(int id)
{
    Shader* shader = m_Shader;
    Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    // An unbuilt block needs no mark, because BuildProperties ends by computing the hashes.
    if (!parsed || !m_SharedData || !m_SharedData->IsBuilt())
        return;
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    data.shader = shader;
    bool affectsHashes = false;
    if (const Lumeric::Pass* caster = shader->GetShadowCasterPass())
        affectsHashes = std::binary_search(caster->usedPropertyIds.begin(), caster->usedPropertyIds.end(), id);
    if (!affectsHashes)
        affectsHashes = std::find(parsed->statePropertyIds.begin(), parsed->statePropertyIds.end(), id) !=
                        parsed->statePropertyIds.end();
    // Only marks the hashes, so several property changes in a row cost one recomputation at the
    // next use.
    if (affectsHashes)
        data.SetFlag(SharedMaterialData::kHashesDirty, true);
}

void Material::MarkHashesDirty()
{
    if (!m_SharedData)
        return;
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kHashesDirty, true);
}

void Material::ClearChangedFlag()
{
    if (!m_SharedData)
        return;
    // The flag is part of the block, so even clearing it makes a copy when the block is shared,
    // and other holders still see it set.
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kChanged, false);
}

namespace
{
/// Puts the context's keywords back on every way out of a pass application.
class ScopedPassKeywords
{
public:
    ScopedPassKeywords(ShaderPassContext& context, const ShaderKeywordSet& material)
        : m_Context(context), m_Saved(context.keywords)
    {
        // Keywords are only added, never removed: context bits 0x1 and material bits 0x4 give 0x5
        // during the pass and 0x1 again afterwards.
        context.keywords.SetWord(0, m_Saved.GetWord(0) | material.GetWord(0));
        context.keywords.SetWord(1, m_Saved.GetWord(1) | material.GetWord(1));
    }
    ~ScopedPassKeywords() { m_Context.keywords = m_Saved; }
    ScopedPassKeywords(const ScopedPassKeywords&) = delete;
    ScopedPassKeywords& operator=(const ScopedPassKeywords&) = delete;

private:
    ShaderPassContext& m_Context;
    ShaderKeywordSet m_Saved;
};

constexpr uint8_t kNeedsWork =
    SharedMaterialData::kHashesDirty | SharedMaterialData::kChanged; // with kBuilt clear, too
} // namespace

const ShaderChannelBindings* ApplyPassWithMaterialData(const SharedMaterialData& data, Lumeric::Pass& pass,
                                                       ShaderPassContext& context, Shader* shader, int passIndex)
{
    GetGfxDevice().AddSetPassCallStat();
    // Without keywords of its own the material leaves the context's as they are: nothing to
    // merge, nothing to put back.
    if (data.keywords.IsEmpty())
        return pass.ApplyPass(uint32_t(data.stateKeyHash), &data.properties, context, shader, passIndex);
    // The return expression is evaluated before this guard is destroyed, so the pass sees the
    // merged keywords and the caller gets its own back.
    const ScopedPassKeywords keywords(context, data.keywords);
    return pass.ApplyPass(uint32_t(data.stateKeyHash), &data.properties, context, shader, passIndex);
}

const ShaderChannelBindings* Material::ApplyPass(Lumeric::Pass& pass, ShaderPassContext& context, Shader* shader,
                                                 int passIndex)
{
    GetSharedMaterialData();
    // One comparison covers the usual case: the masked flags equal kBuilt only when the block is
    // built and neither dirty nor changed.
    if ((m_SharedData->flags & (kNeedsWork | SharedMaterialData::kBuilt)) != SharedMaterialData::kBuilt)
    {
        if (!m_SharedData->IsBuilt())
            BuildProperties();
        if (m_SharedData->AreHashesDirty())
            UpdateHashes();
        if (m_SharedData->HasChanged())
            ClearChangedFlag();
    }
    return ApplyPassWithMaterialData(*m_SharedData, pass, context, shader, passIndex);
}

const ShaderChannelBindings* Material::SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    if (!parsed)
        return nullptr;
    // A negative index selects the active subshader.
    const int sub = subShaderIndex < 0 ? parsed->activeSubShader : subShaderIndex;
    if (sub >= int(parsed->subShaders.size()))
        return nullptr;
    const Lumeric::SubShader& subShader = *parsed->subShaders[size_t(sub)];
    if (passIndex < 0 || passIndex >= int(subShader.passes.size()))
        return nullptr;
    return ApplyPass(*subShader.passes[size_t(passIndex)], context, shader, passIndex);
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    SharedMaterialData& current = GetSharedMaterialData();
    // The reference is good only for this test, since BuildProperties may release that block and
    // install a copy.
    if (!current.IsBuilt())
        BuildProperties();
    if (m_SharedData->AreHashesDirty())
        UpdateHashes();
    if (m_SharedData->HasChanged())
        ClearChangedFlag();
    SharedMaterialData* data = m_SharedData;
    // This reference belongs to the caller. While it is held, the material's next change goes to a
    // copy.
    data->Retain();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!data->shader)
        data->shader = m_Shader;
    return data;
}

// ---------------------------------------------------------------------------------------
// The render nodes' material hooks

namespace
{
ThreadSharedObject* AcquireMaterialForNode(PPtr<Material> reference, int shaderTagID, int32_t& tagValue)
{
    Material* material = reference;
    if (!material)
        return nullptr;
    const Shader* shader = material->GetShader();
    // The tag is -1 without a shader or with a negative tag ID. If the material itself does not
    // resolve, tagValue keeps what the caller put there.
    tagValue = shader && shaderTagID >= 0 ? shader->GetTag(shaderTagID, true) : -1;
    return material->AcquireSharedMaterialData();
}

ThreadSharedObject* AcquireDefaultMaterialForNode()
{
    Material* material = Material::GetDefaultMaterial();
    return material ? material->AcquireSharedMaterialData() : nullptr;
}
} // namespace

void InstallMaterialRenderNodeHooks()
{
    // Both hooks return a block already retained for the caller, or null when there is no
    // material.
    RenderNodeMaterialHooks& hooks = GetRenderNodeMaterialHooks();
    hooks.acquireMaterial = &AcquireMaterialForNode;
    hooks.acquireDefaultMaterial = &AcquireDefaultMaterialForNode;
}
