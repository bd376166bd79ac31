#pragma once
// Writes binary sub-program records and the shader asset's sub-program blob: a count N, N
// (offset, length) pairs, then the records; stored LZ4-compressed with its decompressed size.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/Shader.h"

struct ShaderBlobParameter
{
    std::string name;
    int32_t dataType = 0;
    int32_t rows = 1;
    int32_t columns = 4;
    bool isMatrix = false;
    int32_t index = 0;
};

/// Block 0 is the global block; later ones are constant buffers.
struct ShaderBlobBlock
{
    std::string name;
    uint32_t size = 0;
    std::vector<ShaderBlobParameter> parameters;
};

struct ShaderBlobResource
{
    enum Kind
    {
        kTexture = 0,
        kConstantBuffer = 1,
        kBuffer = 2,
    };
    std::string name;
    int32_t kind = kTexture;
    int32_t index = 0;
    uint32_t extra = 0; ///< textures: dimension in the low byte, sampler above (all ones: none)
};

struct ShaderBlobRecord
{
    uint32_t programType = 0;
    std::vector<std::string> keywords;
    std::string code;
    uint32_t extraChannelMask = 0;
    std::vector<std::pair<int32_t, int32_t>> bindings; ///< (source channel, target slot)
    std::vector<ShaderBlobBlock> blocks;
    std::vector<ShaderBlobResource> resources;
};

class ShaderBlobBuilder
{
public:
    /// One record's bytes.
    static std::vector<uint8_t> WriteRecord(const ShaderBlobRecord& record);

    /// Returns the entry's index.
    int AddRecord(const ShaderBlobRecord& record) { return AddEntry(WriteRecord(record)); }
    /// Any bytes as an entry (for damaged records).
    int AddEntry(std::vector<uint8_t> bytes);
    /// The decompressed blob.
    std::vector<uint8_t> Build() const;
    /// The blob as one LZ4 block; false when it does not compress.
    bool BuildCompressed(std::vector<uint8_t>& outCompressed, uint32_t& outDecompressedSize) const;

private:
    std::vector<std::vector<uint8_t>> m_Entries;
};

/// An LZ4 block of the bytes (empty on failure).
std::vector<uint8_t> CompressShaderBlob(const std::vector<uint8_t>& blob);

/// A shader asset's stored fields in file order, with the flags and types of `Shader`'s own,
/// for writing assets that carry a blob (the engine's own writer never writes one).
struct StoredShaderAsset
{
    std::string name;
    std::string script;
    std::string pathName;
    uint32_t decompressedSize = 0;
    std::vector<uint8_t> compressedBlob;
    std::vector<int32_t> dependencies; ///< instance IDs, or file IDs through the writer's mapping
    bool shaderIsBaked = true;

    /// Compresses the builder's blob into the fields.
    bool SetBlob(const ShaderBlobBuilder& builder) { return builder.BuildCompressed(compressedBlob, decompressedSize); }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(script, "m_Script", 0x4000000 | kMetaFlagInternal);
        transfer.Align();
        transfer.Transfer(pathName, "m_PathName", kMetaFlagInternal);
        transfer.Align();
        transfer.Transfer(decompressedSize, "decompressedSize");
        transfer.Transfer(compressedBlob, "m_SubProgramBlob");
        transfer.Align();
        std::vector<PPtr<Shader>> references(dependencies.size());
        for (size_t i = 0; i < dependencies.size(); ++i)
            references[i].SetInstanceID(dependencies[i]);
        transfer.Transfer(references, "m_Dependencies");
        transfer.Transfer(shaderIsBaked, "m_ShaderIsBaked");
        transfer.Align();
    }
};
