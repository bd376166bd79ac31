/*
 * Loads a shader asset's source text and turns it into a runtime form that the queries read.
 * Reading fills the compressed blob and dependencies, AwakeAfterLoad or SetScript triggers the
 * parse, and the parse is followed by choosing the active sub-shader and a shadow caster pass. A
 * shader that ends without a usable form borrows one shared default form, taken from the built-in
 * error shader, so ownership is decided by comparing pointers with that default. Failures found
 * later are queued by instance ID and repaired together in ProcessPendingRepairs. The shared state
 * is plain globals with no locking.
 */
#include "Runtime/Shaders/Shader.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Files/Compression/Lz4Codec.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/Lumeric/ShaderConversion.h"
#include "Runtime/Shaders/Lumeric/ShaderParser.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Shader, TextAsset)

namespace
{
Lumeric::ParsedShader* g_DefaultParsedShader = nullptr;
Shader* g_ErrorShader = nullptr;
Shader* g_ClearShader = nullptr;
bool g_ErrorShaderRequested = false;
bool g_ClearShaderRequested = false;
dynamic_array<int32_t>* g_VariantFailures = nullptr;
dynamic_array<int32_t>* g_UseErrorShader = nullptr;

// The queue holds instance IDs, not pointers: ProcessPendingRepairs resolves each one again and
// skips those that give null. The list is created on first use, and a null shader is stored as 0.
void Append(dynamic_array<int32_t>*& list, Shader* shader)
{
    if (!list)
        list = new dynamic_array<int32_t>(kMemShader);
    list->push_back(shader ? shader->GetInstanceID() : 0);
}

/// Takes the list, leaving none: repairs may queue again while it is walked.
dynamic_array<int32_t>* Take(dynamic_array<int32_t>*& list)
{
    dynamic_array<int32_t>* taken = list;
    list = nullptr;
    return taken;
}

Shader* LoadBuiltinShader(const char* name)
{
    return static_cast<Shader*>(GetBuiltinResourceManager().GetResource(ClassID(Shader), name));
}

PPtr<Shader> ResolveShaderReference(int32_t id)
{
    PPtr<Shader> reference;
    reference.SetInstanceID(id);
    return reference;
}

bool IsShadowCaster(const Lumeric::Pass& pass)
{
    return pass.GetTag(kShaderTagLightMode) == kShaderTagShadowCaster;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Blob

bool DecompressShaderBlob(const uint8_t* compressed, size_t compressedSize, uint32_t decompressedSize,
                          dynamic_array<uint8_t>& out)
{
    // Clearing first means a refused size leaves out empty. The size test is done in 64 bits so
    // the product can't wrap: 10 compressed bytes may claim up to 10 * 255 + 16 = 2566 bytes, and
    // 2567 is refused before anything is allocated.
    out.clear();
    // LZ4 expands at most 255-fold: a larger claim is a damaged or hostile file.
    if (compressedSize == 0 || decompressedSize == 0 || uint64_t(decompressedSize) > uint64_t(compressedSize) * 255 + 16)
        return false;
    out.resize_uninitialized(decompressedSize);
    // produced starts as the wanted size and is compared again after the call, so a block that
    // decodes to fewer bytes counts as a failure.
    size_t sourceLength = compressedSize;
    size_t produced = decompressedSize;
    Lz4Decompressor decoder;
    if (!decoder.Decompress(compressed, &sourceLength, out.data(), &produced) || produced != decompressedSize)
    {
        // Assigning a new array with the same label discards the partly written bytes, so callers
        // never see half a blob.
        out = dynamic_array<uint8_t>(out.get_memory_label());
        return false;
    }
    return true;
}

// The blob starts with a 4-byte count, followed by one 8-byte offset and length pair per entry.
// Offsets count from the start of the blob, and outData points into it, so the result lives only
// as long as the blob. The outputs are untouched on failure.
bool GetShaderBlobEntry(const uint8_t* blob, size_t blobSize, int index, const uint8_t*& outData,
                        uint32_t& outLength)
{
    if (!blob || blobSize < 4 || index < 0)
        return false;
    uint32_t count;
    std::memcpy(&count, blob, 4);
    // The whole table must fit, not just the requested entry: a count of 2 needs at least 2 * 8 +
    // 4 = 20 bytes.
    if (uint32_t(index) >= count || uint64_t(count) * 8 + 4 > blobSize)
        return false;
    uint32_t entry[2];
    std::memcpy(entry, blob + 4 + size_t(index) * 8, 8);
    // The sum is taken in 64 bits so a large offset plus length can't wrap round. In a 120-byte
    // blob, offset 20 with length 100 passes and length 101 fails.
    if (uint64_t(entry[0]) + entry[1] > blobSize)
        return false;
    outData = blob + entry[0];
    outLength = entry[1];
    return true;
}

// ---------------------------------------------------------------------------------------
// Life cycle

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_SubProgramBlob(kMemDynamicArray)
{
    Lumeric::EnsureShaderStateInitialized();
    // The new shader borrows the default form. That is null until the error shader has been
    // loaded, and NeedsParsing treats a null form as work still to do.
    m_ParsedShader = g_DefaultParsedShader;
    // Selection recomputes state inside the form, which at this point is the shared default, so it
    // is left out for objects created off the main thread.
    if (mode != kCreateObjectFromNonMainThread)
        SelectSubShaderAndShadowCaster();
}

Shader::~Shader()
{
    // Forgetting the pointer together with its requested flag makes the next getter call load the
    // shader again instead of returning a destroyed object.
    if (g_ErrorShader == this)
    {
        g_ErrorShader = nullptr;
        g_ErrorShaderRequested = false;
    }
    if (g_ClearShader == this)
    {
        g_ClearShader = nullptr;
        g_ClearShaderRequested = false;
    }
    DestroyOwnedParsedShader();
}

// A form belongs to the shader unless it is the default one, which is only let go here.
// m_ShadowCasterPass points into the form, so callers must clear or reselect it as well. A second
// call finds null and does nothing.
void Shader::DestroyOwnedParsedShader()
{
    if (m_ParsedShader && m_ParsedShader != g_DefaultParsedShader)
        ORVEX_DELETE(m_ParsedShader, kMemShader);
    m_ParsedShader = nullptr;
}

void Shader::CleanupBeforeDestroy()
{
    DestroyOwnedParsedShader();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    Super::CleanupBeforeDestroy();
}

// Only lets go of the borrowed default and marks the shader; the parse itself waits for
// ParseIfNeeded, which AwakeAfterLoad calls. A shader with its own form keeps it.
void Shader::AwakeAfterLoadThreaded()
{
    if (m_ParsedShader == g_DefaultParsedShader)
    {
        m_ParsedShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParsing = true;
    }
}

void Shader::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    ParseIfNeeded();
}

bool Shader::SetScript(const EngineString& text)
{
    SetScriptText(text);
    // The flag is needed because an existing form would otherwise make ParseIfNeeded return early.
    // The caster pass is cleared since Parse deletes the form it points into.
    m_NeedsParsing = true;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    ParseIfNeeded();
    return m_ParsedShader && m_ParsedShader != g_DefaultParsedShader;
}

void Shader::ParseIfNeeded()
{
    if (!NeedsParsing())
        return;
    Parse();
    SelectSubShaderAndShadowCaster();
}

// Replaces the form and leaves the shader with its own parsed one or the default. It doesn't
// choose the sub-shader or caster pass, so ParseIfNeeded runs the selection straight afterwards.
void Shader::Parse()
{
    m_NeedsParsing = false;
    DestroyOwnedParsedShader();

    Lumeric::ShaderDependencyList dependencies(kMemShader);
    for (const PPtr<Shader>& d : m_Dependencies)
        dependencies.push_back(d.GetInstanceID());
    Lumeric::ShaderErrors errors;
    Lumeric::ParserShader* description = nullptr;
    const GfxDevice* device = GetGfxDeviceUnchecked();
    const int renderer = device ? device->GetRenderer() : kGfxRendererNull;
    Lumeric::ParsedShader* parsed = Lumeric::CreateParsedShader(
        m_Script.data(), m_Script.size(), dependencies, m_ShaderIsBaked, &description, errors, renderer, this);
    // The conversion ran, and kept nothing, when the text parsed without errors.
    const bool converted = description && !errors.HasErrors();
    // The description is destroyed only after converted has been worked out from it; from here on
    // just that flag is used.
    if (description)
        Lumeric::DestroyParserShader(description);
    // For an unbaked shader the list that comes back from the parser replaces the old
    // dependencies. A baked one keeps those it was loaded with.
    if (!m_ShaderIsBaked)
    {
        m_Dependencies.clear();
        for (int32_t id : dependencies)
            m_Dependencies.push_back(ResolveShaderReference(id));
    }

    // CreateParsedShader is handed this shader, so the blob is kept until that call has returned.
    // Afterwards it is released and GetSubProgramData finds no entry.
    m_SubProgramBlob = dynamic_array<uint8_t>(kMemDynamicArray);
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    // GetCurrentShaderName takes no argument and so is read right after this shader's own parse,
    // before another parse can change it.
    m_ShaderName = GetCurrentShaderName();

    if (parsed && !parsed->subShaders.empty())
    {
        m_ParsedShader = parsed;
        return;
    }
    // Two failures are told apart: text that parsed without errors but gave no sub-shaders is
    // logged as an error, while anything else is reported as unsupported. An empty form is deleted
    // here, as nothing else holds it.
    if (parsed || converted)
    {
        PrintConsole("ERROR: Shader ");
        PrintConsole("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
        char message[256];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        LogMessage(message, 0, "", __LINE__, kError, GetInstanceID());
        if (parsed)
            ORVEX_DELETE(parsed, kMemShader);
    }
    else
    {
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
    }
    // If the error shader isn't loaded yet this is null, so NeedsParsing stays true and the next
    // ParseIfNeeded tries again.
    m_ParsedShader = g_DefaultParsedShader;
}

void Shader::SelectSubShaderAndShadowCaster()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (!m_ParsedShader)
        return;
    m_ParsedShader->RecomputeActiveSubShader();
    // The search covers every sub-shader, not just the active one, so the caster may come from a
    // sub-shader that isn't drawn.
    m_ShadowCasterPass = FindShadowCasterPass(*m_ParsedShader, m_ShadowCasterPassIndex);
}

// ---------------------------------------------------------------------------------------
// Queries

Lumeric::Pass* FindShadowCasterPass(const Lumeric::ParsedShader& parsed, int& outIndex)
{
    // The index counts within the pass's own sub-shader and doesn't say which one that is. If
    // sub-shader 0 has no caster and sub-shader 1 has it as its second pass, the result is 1.
    outIndex = 0;
    for (const Lumeric::SubShader* sub : parsed.subShaders)
        for (size_t i = 0; i < sub->passes.size(); ++i)
            if (IsShadowCaster(*sub->passes[i]))
            {
                outIndex = int(i);
                return sub->passes[i];
            }
    return nullptr;
}

Lumeric::Pass* Shader::GetShadowCasterPass(int subShaderIndex, int& outPassIndex) const
{
    outPassIndex = 0;
    if (!m_ParsedShader || subShaderIndex < 0 || size_t(subShaderIndex) >= m_ParsedShader->subShaders.size())
        return nullptr;
    const Lumeric::SubShader& sub = *m_ParsedShader->subShaders[size_t(subShaderIndex)];
    // This test comes before the fallback, so a sub-shader that casts no shadows gets null even
    // when the shader has a caster elsewhere.
    if (!sub.castsShadows)
        return nullptr;
    for (size_t i = 0; i < sub.passes.size(); ++i)
        if (IsShadowCaster(*sub.passes[i]))
        {
            outPassIndex = int(i);
            return sub.passes[i];
        }
    // The fallback index belongs to the sub-shader where the pass was found, so it must not be
    // used to index the passes of subShaderIndex.
    outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int32_t Shader::GetTag(int32_t tagId, bool activeOnly) const
{
    return m_ParsedShader ? m_ParsedShader->GetTag(tagId, activeOnly) : -1;
}

int Shader::FindSubShaderIndexWithTag(int32_t tagId, int32_t valueId) const
{
    if (!m_ParsedShader)
        return -1;
    for (size_t i = 0; i < m_ParsedShader->subShaders.size(); ++i)
        if (m_ParsedShader->subShaders[i]->GetTag(tagId) == valueId)
            return int(i);
    return -1;
}

bool Shader::IsBatchingDisabled(float lodFade) const
{
    // Mode 1 disables batching always, and mode 2 only while a fade is in progress: a lodFade of
    // 0.5 disables it, 0 doesn't. Without a form batching stays allowed.
    const int mode = m_ParsedShader ? m_ParsedShader->disableBatching : 0;
    return mode == 1 || (mode == 2 && lodFade != 0.0f);
}

void Shader::SetMaximumLOD(int lod)
{
    if (m_ParsedShader && m_ParsedShader->maximumLOD != lod)
        m_ParsedShader->SetMaximumLOD(lod);
}

int Shader::GetActiveSubShaderPassCount() const
{
    // The active index is checked against the list because it may lie outside it. Returning 0 then
    // lets GetActiveSubShaderPass reject every index without checks of its own.
    const int active = GetActiveSubShaderIndex();
    if (!m_ParsedShader || active < 0 || size_t(active) >= m_ParsedShader->subShaders.size())
        return 0;
    return int(m_ParsedShader->subShaders[size_t(active)]->passes.size());
}

Lumeric::Pass* Shader::GetActiveSubShaderPass(int index) const
{
    if (index < 0 || index >= GetActiveSubShaderPassCount())
        return nullptr;
    return m_ParsedShader->subShaders[size_t(GetActiveSubShaderIndex())]->passes[size_t(index)];
}

bool Shader::GetSubProgramData(int index, const uint8_t*& outData, uint32_t& outLength) const
{
    return GetShaderBlobEntry(m_SubProgramBlob.data(), m_SubProgramBlob.size(), index, outData, outLength);
}

// ---------------------------------------------------------------------------------------
// Built-in shaders and repairs

Lumeric::ParsedShader* Shader::GetDefaultParsedShader() { return g_DefaultParsedShader; }

Shader* Shader::GetErrorShader()
{
    // The answer is cached even when it is null, but only once the shader was found or the
    // built-in table is filled.
    if (g_ErrorShaderRequested)
        return g_ErrorShader;
    g_ErrorShader = LoadBuiltinShader("Internal-ErrorShader.shader");
    // Asked before the built-in table exists (a material made early): ask again once it does.
    g_ErrorShaderRequested = g_ErrorShader || GetBuiltinResourceManager().IsFilled();
    // From here the error shader's form is the shared default, so DestroyOwnedParsedShader no
    // longer deletes it, not even for the error shader itself. CleanupShaders does that.
    if (g_ErrorShader && g_ErrorShader->m_ParsedShader)
        g_DefaultParsedShader = g_ErrorShader->m_ParsedShader;
    return g_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (g_ClearShaderRequested)
        return g_ClearShader;
    g_ClearShader = LoadBuiltinShader("Internal-Clear.shader");
    g_ClearShaderRequested = g_ClearShader || GetBuiltinResourceManager().IsFilled();
    return g_ClearShader;
}

void Shader::QueueVariantFailure(Shader* shader) { Append(g_VariantFailures, shader); }
void Shader::QueueUseErrorShader(Shader* shader) { Append(g_UseErrorShader, shader); }

void Shader::ProcessPendingRepairs()
{
    // Variant failures go first because a shader they empty is queued for the error form and so
    // handled by the second half of the same call.
    if (dynamic_array<int32_t>* failures = Take(g_VariantFailures))
    {
        for (int32_t id : *failures)
        {
            Shader* shader = static_cast<Shader*>(ResolveShaderReference(id));
            // The default form is skipped because removing sub-shaders from it would change every
            // shader that borrows it.
            if (!shader || !shader->m_ParsedShader || shader->m_ParsedShader == g_DefaultParsedShader)
                continue;
            Lumeric::ParsedShader& parsed = *shader->m_ParsedShader;
            parsed.RemoveUnsupportedSubShaders();
            // The active sub-shader and the render paths must stay inside what is left.
            parsed.RecomputeActiveSubShader();
            // The old pass may have belonged to a removed sub-shader, so it is looked up again in
            // what is left.
            if (shader->m_ShadowCasterPass)
                shader->m_ShadowCasterPass = FindShadowCasterPass(parsed, shader->m_ShadowCasterPassIndex);
            if (parsed.subShaders.empty())
                QueueUseErrorShader(shader);
        }
        delete failures;
    }
    if (dynamic_array<int32_t>* useError = Take(g_UseErrorShader))
    {
        for (int32_t id : *useError)
        {
            Shader* shader = static_cast<Shader*>(ResolveShaderReference(id));
            if (!shader || shader->m_ParsedShader == g_DefaultParsedShader)
                continue;
            // The owned form must be deleted before the pointer is overwritten, or it would leak;
            // the caster pass goes with it.
            shader->DestroyOwnedParsedShader();
            shader->m_ParsedShader = g_DefaultParsedShader;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
        }
        delete useError;
    }
}

void Shader::CleanupShaders()
{
    Lumeric::ParsedShader* form = g_DefaultParsedShader;
    // With the global cleared, the ownership test would take the error shader's pointer for an
    // owned form and delete it a second time, so that pointer is cleared before the form is
    // deleted.
    g_DefaultParsedShader = nullptr;
    if (g_ErrorShader && g_ErrorShader->m_ParsedShader == form)
        g_ErrorShader->m_ParsedShader = nullptr;
    if (form)
        ORVEX_DELETE(form, kMemShader);
    delete Take(g_VariantFailures);
    delete Take(g_UseErrorShader);
    Lumeric::CleanupShaderParser();
    Lumeric::InitializeShaderParser();
}

namespace Lumeric
{
// The returned state lies inside the error shader's form and must not be kept beyond it. The
// result is null when there is no error shader or its active sub-shader has no pass.
const PassState* GetErrorShaderPassState()
{
    Shader* error = Shader::GetErrorShader();
    Pass* pass = error ? error->GetActiveSubShaderPass(0) : nullptr;
    return pass ? &pass->state : nullptr;
}
void QueueShaderWithFailedVariants(Shader* shader) { Shader::QueueVariantFailure(shader); }
void QueueShaderForErrorShader(Shader* shader) { Shader::QueueUseErrorShader(shader); }
} // namespace Lumeric

// ---------------------------------------------------------------------------------------
// Serialized form

void Shader::DecompressBlob(const dynamic_array<uint8_t>& compressed, uint32_t decompressedSize)
{
    // The old blob goes first, and a failed decompression also leaves an empty one, so the result
    // needs no check here: later lookups simply find no entry.
    m_SubProgramBlob = dynamic_array<uint8_t>(kMemDynamicArray);
    if (compressed.empty() || decompressedSize == 0)
        return;
    DecompressShaderBlob(compressed.data(), compressed.size(), decompressedSize, m_SubProgramBlob);
}

// The order of the calls is the stored layout, so fields can't be swapped without breaking saved
// data. When writing, size and blob go out as zero and empty, and the baked flag as true through a
// local, which leaves the member unchanged.
template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The blob is never written back: a written shader is baked and parses from its text.
    uint32_t decompressedSize = 0;
    dynamic_array<uint8_t> compressed(kMemTempAlloc);
    transfer.Transfer(decompressedSize, "decompressedSize");
    transfer.Transfer(compressed, "m_SubProgramBlob");
    transfer.Align();
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    bool baked = transfer.IsWriting() ? true : m_ShaderIsBaked;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    transfer.Align();
    if (transfer.IsReading())
    {
        m_ShaderIsBaked = baked;
        DecompressBlob(compressed, decompressedSize);
    }
}

ORVEX_INSTANTIATE_TRANSFER(Shader)
