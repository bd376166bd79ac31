// Writes the seed corpus of fuzz/shader_blob with our blob builder: an empty blob, records of
// every field kind, several records in one blob, and a record cut short.
#include <cstdio>
#include <string>
#include <vector>

#include "Tools/ShaderBuilder/ShaderBlobBuilder.h"

namespace
{
bool WriteSeed(const std::string& directory, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = directory + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

ShaderBlobRecord FullRecord()
{
    ShaderBlobRecord r;
    r.programType = 5;
    r.keywords = {"SHADOWS_NATIVE", "FOG_EXP2"};
    r.code = "attribute vec4 _glesVertex; void main() { gl_Position = _glesVertex; }";
    r.extraChannelMask = 2;
    r.bindings = {{0, 0}, {1, 1}, {3, 4}};
    ShaderBlobBlock global;
    global.parameters = {{"_Color", 0, 1, 4, false, 0}, {"_Object2World", 0, 4, 4, true, 1}};
    ShaderBlobBlock cb;
    cb.name = "PerDraw";
    cb.size = 80;
    cb.parameters = {{"glstate_matrix_mvp", 0, 4, 4, true, 0}, {"_Tint", 3, 1, 3, false, 64}};
    r.blocks = {global, cb};
    r.resources = {{"_MainTex", ShaderBlobResource::kTexture, 0, 0xFFFFFF02u},
                   {"_Cube", ShaderBlobResource::kTexture, 1, 0x104u},
                   {"PerDraw", ShaderBlobResource::kConstantBuffer, 2, 0},
                   {"_Data", ShaderBlobResource::kBuffer, 3, 0}};
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: shader_blob_seeds DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = WriteSeed(dir, "empty", ShaderBlobBuilder().Build());

    ShaderBlobBuilder one;
    one.AddRecord(FullRecord());
    ok = ok && WriteSeed(dir, "full-record", one.Build());

    ShaderBlobBuilder several;
    ShaderBlobRecord es3 = FullRecord();
    es3.programType = 4;
    es3.keywords = {};
    several.AddRecord(FullRecord());
    several.AddRecord(es3);
    several.AddRecord(ShaderBlobRecord());
    ok = ok && WriteSeed(dir, "three-records", several.Build());

    ShaderBlobBuilder cut;
    std::vector<uint8_t> record = ShaderBlobBuilder::WriteRecord(FullRecord());
    record.resize(record.size() / 2);
    cut.AddEntry(record);
    ok = ok && WriteSeed(dir, "cut-record", cut.Build());

    // The compressed form: claimed size, then the LZ4 block.
    std::vector<uint8_t> compressed;
    uint32_t size = 0;
    if (several.BuildCompressed(compressed, size))
    {
        std::vector<uint8_t> seed(4);
        seed[0] = uint8_t(size);
        seed[1] = uint8_t(size >> 8);
        seed[2] = uint8_t(size >> 16);
        seed[3] = uint8_t(size >> 24);
        seed.insert(seed.end(), compressed.begin(), compressed.end());
        ok = ok && WriteSeed(dir, "compressed", seed);
    }
    return ok ? 0 : 1;
}
