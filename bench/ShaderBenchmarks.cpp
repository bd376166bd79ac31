// Program variant lookups: cache hits over 64 distinct keyword sets beside a raw dense hash
// map of the same keys with the same hash; the label carries the sum of the variants found.
//
// Property sheets beside a flat array of {id, vector}: per visit a property is found, then
// its vector set, over sheets of 16 and 64 vector properties. The label carries the sum of
// the offsets found and of the values left behind, so a faster run is also checked to find
// and write the same entries.
//
// Shader parsing over generated text of 0.1 and 5 MB (sub-shaders of authored-looking passes
// with properties, render state, texture stages and GLSL programs), beside the scanner alone
// over the same text; megabytes and lines per second are reported, and the label carries the
// number of sub-shaders built (or tokens scanned). The same text parsed and converted into a
// runtime shader on the null device reports lines per second.
//
// A 10 MB sub-program blob decompressed and its table walked, beside raw LZ4_decompress_safe
// of the same bytes; the label carries the entries found (or the bytes produced).
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Lumeric/ShaderParser.h"
#include "Runtime/Shaders/Lumeric/ShaderScanner.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Lumeric/ShaderConversion.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ShaderBuilder/ShaderBlobBuilder.h"

namespace
{
constexpr int kVisits = 1024;

struct Scene
{
    std::vector<int> ids;      ///< the sheet's properties in order of addition
    std::vector<int> visits;   ///< property IDs in visiting order
    std::vector<Vector4f> values;

    explicit Scene(int count)
    {
        InitializeFastPropertyNames();
        for (int i = 0; i < count; ++i)
            ids.push_back(GetPropertyIdByName(("_BenchVector" + std::to_string(i)).c_str()));
        uint32_t x = 12345;
        for (int i = 0; i < kVisits; ++i)
        {
            x = x * 1664525u + 1013904223u;
            visits.push_back(ids[(x >> 8) % ids.size()]);
            values.emplace_back(float(i), float(x & 255), 0.5f, 1.0f);
        }
    }
};

const Scene& GetScene(int count)
{
    static Scene s_Small(16);
    static Scene s_Large(64);
    return count == 16 ? s_Small : s_Large;
}

// The vector group's values, summed in order of addition.
template <typename ValueAt>
double SumValues(const Scene& scene, ValueAt valueAt)
{
    double sum = 0;
    for (int id : scene.ids)
    {
        const Vector4f v = valueAt(id);
        sum += v.x + v.y;
    }
    return sum;
}

void BM_PropertySheetFindSet(benchmark::State& state)
{
    const Scene& scene = GetScene(int(state.range(0)));
    ShaderPropertySheet sheet(kMemShader);
    for (int id : scene.ids)
        sheet.SetVector(id, Vector4f(), 0);
    int64_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (int i = 0; i < kVisits; ++i)
        {
            const int id = scene.visits[i];
            found += sheet.FindVectorProperty(id);
            sheet.SetVector(id, scene.values[i], 0);
        }
        benchmark::DoNotOptimize(found);
    }
    const double sum = SumValues(scene, [&](int id) { return sheet.GetVectorAt(sheet.FindVectorProperty(id)); });
    state.SetLabel("offsets " + std::to_string(found / 16) + ", values " + std::to_string(sum));
    state.SetItemsProcessed(state.iterations() * kVisits);
}
BENCHMARK(BM_PropertySheetFindSet)->Arg(16)->Arg(64);

struct FlatEntry
{
    int id;
    Vector4f value;
};

int FindFlat(const std::vector<FlatEntry>& entries, int id)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].id == id)
            return int(i);
    }
    return -1;
}

void BM_PropertySheetFindSet_Reference(benchmark::State& state)
{
    const Scene& scene = GetScene(int(state.range(0)));
    std::vector<FlatEntry> entries;
    for (int id : scene.ids)
        entries.push_back({id, Vector4f()});
    int64_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (int i = 0; i < kVisits; ++i)
        {
            const int id = scene.visits[i];
            found += FindFlat(entries, id);
            // Set as the sheet does: its own search, then the write.
            const int index = FindFlat(entries, id);
            if (index >= 0)
                entries[index].value = scene.values[i];
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(entries.data());
    }
    const double sum = SumValues(scene, [&](int id) { return entries[FindFlat(entries, id)].value; });
    state.SetLabel("offsets " + std::to_string(found) + ", values " + std::to_string(sum));
    state.SetItemsProcessed(state.iterations() * kVisits);
}
// reference: a flat array of {id, vector}
BENCHMARK(BM_PropertySheetFindSet_Reference)->Arg(16)->Arg(64);
} // namespace

namespace
{
constexpr int kKeywordSets = 64;

std::vector<ShaderKeywordSet> MakeRequests()
{
    std::vector<ShaderKeywordSet> sets;
    uint32_t x = 2463534242u;
    for (int i = 0; i < kKeywordSets; ++i)
    {
        ShaderKeywordSet set;
        for (int k = 0; k < 4; ++k)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            set.Enable(int(x % 120));
        }
        sets.push_back(set);
    }
    return sets;
}
} // namespace

static void BM_ProgramFindSubProgram(benchmark::State& state)
{
    GfxDeviceNull device;
    SetGfxDevice(&device);
    const std::vector<ShaderKeywordSet> requests = MakeRequests();
    Lumeric::Program* program = new Lumeric::Program(kKeywordSets, 1);
    dynamic_array<uint8_t> code;
    for (const ShaderKeywordSet& set : requests)
    {
        Lumeric::SubProgram* sub = new Lumeric::SubProgram(0, code, nullptr);
        sub->SetKeywords(set);
        program->AddSubProgram(sub);
    }
    ShaderKeywordSet matched;
    int status = 0;
    for (const ShaderKeywordSet& set : requests)
        program->FindSubProgram(nullptr, nullptr, set, matched, status);
    uint64_t found = 0;
    for (auto _ : state)
        for (const ShaderKeywordSet& set : requests)
        {
            Lumeric::SubProgram* sub = program->FindSubProgram(nullptr, nullptr, set, matched, status);
            benchmark::DoNotOptimize(sub);
            found += sub != nullptr;
        }
    state.SetLabel(std::to_string(found / uint64_t(state.iterations())));
    // The null device disposes of nothing; the variants go with the process.
    program->ReleaseAndDelete();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_ProgramFindSubProgram);

static void BM_ProgramFindSubProgram_Reference(benchmark::State& state)
{
    const std::vector<ShaderKeywordSet> requests = MakeRequests();
    google::dense_hash_map<ShaderKeywordSet, Lumeric::SubProgram*, Lumeric::KeywordSetHash> map;
    map.set_empty_key(Lumeric::GetVariantCacheEmptyKey());
    std::vector<Lumeric::SubProgram*> values(kKeywordSets);
    for (int i = 0; i < kKeywordSets; ++i)
        map[requests[size_t(i)]] = reinterpret_cast<Lumeric::SubProgram*>(&values[size_t(i)]);
    uint64_t found = 0;
    for (auto _ : state)
        for (const ShaderKeywordSet& set : requests)
        {
            auto it = map.find(set);
            Lumeric::SubProgram* sub = it != map.end() ? it->second : nullptr;
            benchmark::DoNotOptimize(sub);
            found += sub != nullptr;
        }
    state.SetLabel(std::to_string(found / uint64_t(state.iterations())));
}
// reference: a dense hash map of the same keys with the same hash
BENCHMARK(BM_ProgramFindSubProgram_Reference);

namespace
{
const char* const kShaderSubShader = R"(SubShader {
    Tags { "Queue" = "Transparent" "RenderType" = "Opaque" }
    LOD 200
    Pass {
        Name "FORWARD"
        Tags { "LightMode" = "ForwardBase" }
        Blend SrcAlpha OneMinusSrcAlpha
        ZWrite Off Cull [_Cull] ZTest LEqual ColorMask RGB
        Stencil { Ref [_Ref] Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
                Keywords { "FOG_LINEAR" }
                Bind "vertex" Vertex
                Vector 0 [_Color] Matrix 16 [_Object2World]
                SetTexture 0 [_MainTex] 2D 0
                "#ifdef VERTEX
attribute vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main() { gl_FragColor = _Color; }
#endif"
            }
        }
        Program "fp" { SubProgram "gles " { } }
        SetTexture [_MainTex] { combine texture * previous, texture }
    }
}
)";

struct ShaderText
{
    std::string text;
    int64_t lines = 0;
};

const ShaderText& GetShaderText(size_t bytes)
{
    static std::map<size_t, ShaderText> s_Texts;
    ShaderText& t = s_Texts[bytes];
    if (t.text.empty())
    {
        t.text = "Shader \"Bench/Generated\" {\nProperties {\n    _Color (\"Tint\", Color) = (1, 1, 1, 1)\n"
                 "    _MainTex (\"Base\", 2D) = \"white\" {}\n    _Cull (\"Cull\", Float) = 2\n}\n";
        while (t.text.size() < bytes)
            t.text += kShaderSubShader;
        t.text += "Fallback \"Unlit/Color\"\n}\n";
        for (char c : t.text)
            t.lines += c == '\n';
    }
    return t;
}

void SetShaderRates(benchmark::State& state, const ShaderText& t)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.text.size()));
    state.counters["lines/s"] = benchmark::Counter(double(t.lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ShaderParse(benchmark::State& state)
{
    const ShaderText& t = GetShaderText(size_t(state.range(0)) * 1024);
    size_t subShaders = 0;
    for (auto _ : state)
    {
        Lumeric::ShaderErrors errors;
        Lumeric::ParserShader* shader =
            Lumeric::ParseShaderDescription(t.text.data(), t.text.size(), kGfxRendererNull, &errors);
        if (!shader)
        {
            const char* message = errors.GetEntries().empty() ? "" : errors.GetEntries().begin()->message.c_str();
            state.SkipWithError(message);
            break;
        }
        subShaders = shader->subShaders.size();
        Lumeric::DestroyParserShader(shader);
    }
    SetShaderRates(state, t);
    state.SetLabel("subshaders " + std::to_string(subShaders));
}
BENCHMARK(BM_ShaderParse)->Arg(100)->Arg(5 * 1024)->Unit(benchmark::kMillisecond);

void BM_ShaderParse_Reference(benchmark::State& state)
{
    const ShaderText& t = GetShaderText(size_t(state.range(0)) * 1024);
    size_t tokens = 0;
    for (auto _ : state)
    {
        tokens = 0;
        Lumeric::BeginShaderScan(t.text.data(), t.text.size());
        while (Lumeric::NextShaderToken() != 0)
            ++tokens;
        Lumeric::EndShaderScan();
    }
    SetShaderRates(state, t);
    state.SetLabel("tokens " + std::to_string(tokens));
}
// reference: the scanner alone over the same text
BENCHMARK(BM_ShaderParse_Reference)->Arg(100)->Arg(5 * 1024)->Unit(benchmark::kMillisecond);
int SilenceConsole(int, const char*, va_list) { return 0; }

void BM_ShaderParseConvert(benchmark::State& state)
{
    const ShaderText& t = GetShaderText(size_t(state.range(0)) * 1024);
    GfxDeviceNull device;
    SetGfxDevice(&device);
    Lumeric::EnsureShaderStateInitialized();
    SetConsolePrintHook(&SilenceConsole); // the fallback is not found each time
    size_t subShaders = 0;
    for (auto _ : state)
    {
        Lumeric::ShaderErrors errors;
        Lumeric::ShaderDependencyList dependencies;
        Lumeric::ParserShader* description = nullptr;
        Lumeric::ParsedShader* parsed = Lumeric::CreateParsedShader(
            t.text.data(), t.text.size(), dependencies, false, &description, errors, kGfxRendererNull, nullptr);
        if (description)
            Lumeric::DestroyParserShader(description);
        if (!parsed)
        {
            state.SkipWithError("the text did not convert");
            break;
        }
        subShaders = parsed->subShaders.size();
        ORVEX_DELETE(parsed, kMemShader);
    }
    SetConsolePrintHook(nullptr);
    SetGfxDevice(nullptr);
    SetShaderRates(state, t);
    state.SetLabel("subshaders " + std::to_string(subShaders));
}
BENCHMARK(BM_ShaderParseConvert)->Arg(100)->Unit(benchmark::kMillisecond);

struct CompressedBlob
{
    std::vector<uint8_t> compressed;
    uint32_t size = 0;
    uint32_t entries = 0;
};

/// About 10 MB of records of GLSL-like text and parameters, built once.
const CompressedBlob& GetCompressedBlob()
{
    static CompressedBlob s_Blob;
    if (!s_Blob.compressed.empty())
        return s_Blob;
    ShaderBlobBuilder builder;
    size_t total = 0;
    for (uint32_t i = 0; total < 10u * 1024 * 1024; ++i)
    {
        ShaderBlobRecord r;
        r.programType = 4 + (i & 1);
        r.keywords = {"SHADOWS_OFF", i & 2 ? "FOG_LINEAR" : "FOG_EXP2"};
        r.code = "#version 300 es\n// variant " + std::to_string(i) + "\n";
        for (int line = 0; line < 40; ++line)
            r.code += "uniform highp vec4 _Param" + std::to_string((i * 7 + line) % 97) + ";\n";
        r.code += "void main() { gl_Position = _Param0 * float(" + std::to_string(i) + "); }\n";
        r.bindings = {{0, 0}, {2, 2}};
        ShaderBlobBlock global;
        global.parameters = {{"_Color", 0, 1, 4, false, 0}, {"_Object2World", 0, 4, 4, true, 16}};
        r.blocks = {global};
        r.resources = {{"_MainTex", ShaderBlobResource::kTexture, 0, 0xFFFFFF02u}};
        total += ShaderBlobBuilder::WriteRecord(r).size();
        builder.AddRecord(r);
        ++s_Blob.entries;
    }
    builder.BuildCompressed(s_Blob.compressed, s_Blob.size);
    return s_Blob;
}

void BM_ShaderBlobDecode(benchmark::State& state)
{
    const CompressedBlob& blob = GetCompressedBlob();
    dynamic_array<uint8_t> out(kMemTempAlloc);
    uint64_t found = 0;
    for (auto _ : state)
    {
        if (!DecompressShaderBlob(blob.compressed.data(), blob.compressed.size(), blob.size, out))
        {
            state.SkipWithError("the blob did not decode");
            break;
        }
        found = 0;
        const uint8_t* data;
        uint32_t length;
        for (uint32_t i = 0; GetShaderBlobEntry(out.data(), out.size(), int(i), data, length); ++i)
            found += length != 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size));
    state.SetLabel("entries " + std::to_string(found));
}
BENCHMARK(BM_ShaderBlobDecode)->Unit(benchmark::kMillisecond);

void BM_ShaderBlobDecode_Reference(benchmark::State& state)
{
    const CompressedBlob& blob = GetCompressedBlob();
    std::vector<char> out(blob.size);
    int produced = 0;
    for (auto _ : state)
    {
        produced = LZ4_decompress_safe(reinterpret_cast<const char*>(blob.compressed.data()), out.data(),
                                       int(blob.compressed.size()), int(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size));
    state.SetLabel("bytes " + std::to_string(produced));
}
// reference: raw LZ4_decompress_safe of the same bytes
BENCHMARK(BM_ShaderBlobDecode_Reference)->Unit(benchmark::kMillisecond);
} // namespace
