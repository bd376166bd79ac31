#pragma once
// The shader asset: a text asset whose text is the shader's source, the decompressed blob of
// its precompiled sub-programs, and the shaders it depends on. After loading it parses into
// its runtime form; a shader that fails, or keeps no sub-shader, draws with the built-in
// error shader's form. Here too: the built-in error and clear shaders and the per-frame
// repair of shaders whose variants failed on the device.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/LumericShader.h"

class Shader : public TextAsset
{
    ORVEX_DECLARE_OBJECT_CLASS(Shader, TextAsset)

    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Shader() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    /// The name the source declares.
    const char* GetName() const override { return m_ShaderName.c_str(); }
    /// Stores the source and parses it; true when the shader now has its own runtime form.
    bool SetScript(const EngineString& text) override;
    const EngineString& GetScriptClassName() const override { return m_ShaderName; }

    void ParseIfNeeded();
    bool NeedsParsing() const { return m_NeedsParsing || !m_ParsedShader; }
    void SelectSubShaderAndShadowCaster();

    Lumeric::ParsedShader* GetParsedShader() const { return m_ParsedShader; }
    const EngineString& GetShaderName() const { return m_ShaderName; }
    bool IsSupported() const { return m_ParsedShader != GetDefaultParsedShader(); }
    int GetActiveSubShaderIndex() const { return m_ParsedShader ? m_ParsedShader->activeSubShader : 0; }
    int32_t GetTag(int32_t tagId, bool activeOnly) const;
    int FindSubShaderIndexWithTag(int32_t tagId, int32_t valueId) const;
    /// Null (index 0) when the sub-shader casts no shadows; else its own caster or the
    /// shader-wide one.
    Lumeric::Pass* GetShadowCasterPass(int subShaderIndex, int& outPassIndex) const;
    Lumeric::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    bool IsBatchingDisabled(float lodFade) const;
    void SetMaximumLOD(int lod);
    static int GetGlobalMaximumLOD() { return Lumeric::GetGlobalMaximumShaderLOD(); }

    /// The active sub-shader's passes, for the device's own draws (the quad clear).
    int GetActiveSubShaderPassCount() const;
    Lumeric::Pass* GetActiveSubShaderPass(int index) const;

    /// Entry `index` of the sub-program blob; false when there is none.
    bool GetSubProgramData(int index, const uint8_t*& outData, uint32_t& outLength) const;
    const dynamic_array<uint8_t>& GetSubProgramBlob() const { return m_SubProgramBlob; }
    const std::vector<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    bool IsShaderBaked() const { return m_ShaderIsBaked; }

    /// The built-in "Internal-ErrorShader.shader"; its form becomes the default form.
    static Shader* GetErrorShader();
    /// The built-in "Internal-Clear.shader", or null when it is missing.
    static Shader* GetClearShader();
    /// The error shader's runtime form, null until it is loaded.
    static Lumeric::ParsedShader* GetDefaultParsedShader();

    static void QueueVariantFailure(Shader* shader);
    static void QueueUseErrorShader(Shader* shader);
    /// Once per frame: drops failed sub-shaders and moves emptied shaders to the error form.
    static void ProcessPendingRepairs();
    /// Engine graphics shut-down: the default form goes and the parser state is reset.
    static void CleanupShaders();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    void Parse();
    void DestroyOwnedParsedShader();
    void DecompressBlob(const dynamic_array<uint8_t>& compressed, uint32_t decompressedSize);

    Lumeric::ParsedShader* m_ParsedShader = nullptr;
    Lumeric::Pass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    EngineString m_ShaderName;
    dynamic_array<uint8_t> m_SubProgramBlob;
    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
};

/// The first pass tagged "LIGHTMODE" "SHADOWCASTER" in sub-shader and pass order; index 0
/// and null when none.
Lumeric::Pass* FindShadowCasterPass(const Lumeric::ParsedShader& parsed, int& outIndex);

/// Decompresses an LZ4 block of a shader's blob: the result holds exactly decompressedSize
/// bytes, or nothing when the data does not decode to that size.
bool DecompressShaderBlob(const uint8_t* compressed, size_t compressedSize, uint32_t decompressedSize,
                          dynamic_array<uint8_t>& out);
/// The (offset, length) entry i of a decompressed blob, bounds-checked.
bool GetShaderBlobEntry(const uint8_t* blob, size_t blobSize, int index, const uint8_t*& outData,
                        uint32_t& outLength);

void RegisterClass_Shader();
