/*
 * Serializes shader sub-program records into word-aligned byte strings, gathers them as numbered
 * entries and joins them behind an offset table into one blob, which can then be LZ4-compressed.
 * Entries are only appended, so the index returned for one remains its place in the table.
 */
#include "Tools/ShaderBuilder/ShaderBlobBuilder.h"

#include <cstring>

#include "Runtime/Files/Compression/Lz4Codec.h"
#include "Runtime/Shaders/Lumeric/ShaderConversion.h"

namespace
{
class RecordWriter
{
public:
    void Word(uint32_t value)
    {
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + 4);
        std::memcpy(m_Bytes.data() + at, &value, 4);
    }
    void Int(int32_t value) { Word(uint32_t(value)); }
    /// Length, bytes, zeros up to a multiple of 4 from the record start.
    void Bytes(const std::string& text)
    {
        Word(uint32_t(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        // The vector holds a single record, so its size is the distance from the record start: a
        // 5-character text after its length word ends at 9 and is padded to 12.
        while (m_Bytes.size() % 4)
            m_Bytes.push_back(0);
    }
    std::vector<uint8_t>& Get() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};
} // namespace

std::vector<uint8_t> ShaderBlobBuilder::WriteRecord(const ShaderBlobRecord& record)
{
    RecordWriter out;
    // The order of these writes is the record format. Each list is preceded by its count, and
    // flags take a whole word, so the record stays a multiple of 4 bytes long.
    out.Word(Lumeric::kBinarySubProgramMagic);
    out.Word(record.programType);
    for (int i = 0; i < 3; ++i)
        out.Word(0);
    out.Word(uint32_t(record.keywords.size()));
    for (const std::string& keyword : record.keywords)
        out.Bytes(keyword);
    out.Bytes(record.code);
    out.Word(record.extraChannelMask);
    out.Word(uint32_t(record.bindings.size()));
    for (const std::pair<int32_t, int32_t>& binding : record.bindings)
    {
        out.Int(binding.first);
        out.Int(binding.second);
    }
    out.Word(uint32_t(record.blocks.size()));
    for (const ShaderBlobBlock& block : record.blocks)
    {
        out.Bytes(block.name);
        out.Word(block.size);
        out.Word(uint32_t(block.parameters.size()));
        for (const ShaderBlobParameter& p : block.parameters)
        {
            out.Bytes(p.name);
            out.Int(p.dataType);
            out.Int(p.rows);
            out.Int(p.columns);
            out.Int(p.isMatrix ? 1 : 0);
            out.Int(0);
            out.Int(p.index);
        }
    }
    out.Word(uint32_t(record.resources.size()));
    for (const ShaderBlobResource& r : record.resources)
    {
        out.Bytes(r.name);
        out.Int(r.kind);
        out.Int(r.index);
        out.Word(r.extra);
    }
    return std::move(out.Get());
}

int ShaderBlobBuilder::AddEntry(std::vector<uint8_t> bytes)
{
    m_Entries.push_back(std::move(bytes));
    return int(m_Entries.size() - 1);
}

std::vector<uint8_t> ShaderBlobBuilder::Build() const
{
    const uint32_t count = uint32_t(m_Entries.size());
    std::vector<uint8_t> blob(4 + size_t(count) * 8);
    std::memcpy(blob.data(), &count, 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Offsets count from the blob's start, table included: with entries of 12 and 20 bytes the
        // table takes 20, so they start at 20 and 32 and the blob ends at 52.
        const uint32_t entry[2] = {uint32_t(blob.size()), uint32_t(m_Entries[i].size())};
        std::memcpy(blob.data() + 4 + size_t(i) * 8, entry, 8);
        blob.insert(blob.end(), m_Entries[i].begin(), m_Entries[i].end());
    }
    return blob;
}

std::vector<uint8_t> CompressShaderBlob(const std::vector<uint8_t>& blob)
{
    Lz4Compressor encoder;
    std::vector<uint8_t> out(encoder.GetMaxCompressedSize(blob.size()));
    // Goes in as the room available in out and comes back as the bytes used, to which out is then
    // cut.
    size_t written = out.size();
    if (out.empty() || !encoder.Compress(blob.data(), blob.size(), out.data(), &written, 0))
        return {};
    out.resize(written);
    return out;
}

bool ShaderBlobBuilder::BuildCompressed(std::vector<uint8_t>& outCompressed, uint32_t& outDecompressedSize) const
{
    const std::vector<uint8_t> blob = Build();
    outCompressed = CompressShaderBlob(blob);
    outDecompressedSize = uint32_t(blob.size());
    return !outCompressed.empty();
}
