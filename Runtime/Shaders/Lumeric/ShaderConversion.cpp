/*
 * Turns a parsed shader description into the runtime shader that rendering uses.
 * CreateParsedShader parses the text and hands the result to ConvertParserShader, which builds the
 * default properties and works down through sub-shaders and passes to programs and their variants.
 * A variant's code and parameters come either from the description or from a binary record, which
 * RecordReader decodes into the same ParserSubProgram form, so both share one conversion.
 * Unsupported variants and passes are left out quietly where possible, while a failed UsePass
 * discards its whole sub-shader. Fallbacks are resolved last, and a shader that still has no
 * sub-shader is rejected.
 */
#include "Runtime/Shaders/Lumeric/ShaderConversion.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Lumeric/ShaderParser.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace Lumeric
{
namespace
{
const int kRendererNull = kGfxRendererNull;
// For this renderer CreateSubProgram stops once the keywords are set and fills in neither channels
// nor parameters.
const int kRendererWithoutParameters = 15;
// Variants with this keyword are dropped by CreateProgramForStage when the device has no native
// shadow maps, except under the null renderer.
const ShaderKeyword kKeywordShadowsNative = 11;

int InstanceIDOf(const Shader* shader) { return shader ? shader->GetInstanceID() : 0; }

// The format must contain exactly one %s. The name comes from the current-shader state and not
// from the pointer, so that state has to match the shader being converted. Text beyond 1023
// characters is cut off.
void LogShaderWarning(const char* format, Shader* shader)
{
    char message[1024];
    std::snprintf(message, sizeof(message), format, shader ? GetCurrentShaderName() : "<unknown shader>");
    LogMessage(message, 0, "", __LINE__, kScriptingWarning, InstanceIDOf(shader));
}

// Sets either the literal or the property ID and leaves the other field at its ValuePair default.
// A property reference drops the literal number that was stored beside it.
ValuePair ToPair(const ParserValue& value)
{
    ValuePair pair;
    if (value.propertyId == -1)
        pair.value = value.value;
    else
        pair.propertyId = value.propertyId;
    return pair;
}

// Requires the list to be in ascending order and keeps it that way. Inserting 7 into 2, 5, 9 finds
// position 2, appends to make room, moves 9 up by one and writes 7 in the gap.
void InsertSorted(dynamic_array<int32_t>& ids, int32_t id)
{
    size_t at = 0;
    while (at < ids.size() && ids[at] < id)
        ++at;
    // Each ID appears once, so recording a property again has no effect.
    if (at < ids.size() && ids[at] == id)
        return;
    ids.push_back(id);
    for (size_t i = ids.size() - 1; i > at; --i)
        ids[i] = ids[i - 1];
    ids[at] = id;
}

// A value read from a property does not count, even if a material happens to set it to 1.
bool IsLiteralOne(const ParserValue& value) { return value.propertyId == -1 && value.value == 1.0f; }

// ---- the binary record reader: every read checks the bytes left first ----
class RecordReader
{
public:
    RecordReader(const uint8_t* start, const uint8_t* end) : m_Start(start), m_At(start), m_End(end) {}

    size_t Left() const { return size_t(m_End - m_At); }
    bool Word(uint32_t& out)
    {
        if (Left() < 4)
            return false;
        // Copied byte by byte because the position need not be aligned for a 32-bit read. The word
        // is taken in the machine's own byte order.
        std::memcpy(&out, m_At, 4);
        m_At += 4;
        return true;
    }
    bool Int(int32_t& out)
    {
        uint32_t w;
        if (!Word(w))
            return false;
        out = int32_t(w);
        return true;
    }
    /// Length, bytes, then padding to a multiple of 4 from the record start.
    bool Bytes(const uint8_t*& outData, uint32_t& outLength)
    {
        if (!Word(outLength))
            return false;
        const size_t offset = size_t(m_At - m_Start);
        // Padding is measured from the record start, not from the data. Five bytes at offset 12
        // give (5 + 12 + 3) / 4 * 4 - 12 = 8, that is, the data and three bytes of padding. The
        // padding has to be present even at the very end of a record.
        const size_t padded = (size_t(outLength) + offset + 3) / 4 * 4 - offset;
        if (Left() < padded)
            return false;
        // Points into the record itself, so the bytes must be used or copied while that memory is
        // still there.
        outData = m_At;
        m_At += padded;
        return true;
    }
    bool String(EngineString& out)
    {
        const uint8_t* data;
        uint32_t length;
        if (!Bytes(data, length))
            return false;
        out.assign(reinterpret_cast<const char*>(data), length);
        return true;
    }
    /// A count whose items need at least minItemSize bytes each.
    bool Count(uint32_t& out, size_t minItemSize)
    {
        // Refuses an impossible count before any loop starts. With 100 bytes left and items of at
        // least 28 bytes, 3 is accepted and 4 is not. Dividing instead of multiplying keeps a huge
        // count from overflowing.
        return Word(out) && size_t(out) <= Left() / minItemSize;
    }

private:
    const uint8_t* m_Start;
    const uint8_t* m_At;
    const uint8_t* m_End;
};

// Keeps the size well inside int32_t, to which it is cast after the check.
const uint32_t kMaxConstantBufferSize = 1u << 30;
const int32_t kMaxBufferIndex = 63;

// The smallest parameter is an empty name's length word plus six integers, 28 bytes, which is the
// minimum ReadRecord passes to Count. Change both together.
bool ReadParameter(RecordReader& in, ParserSubProgram& out)
{
    EngineString name;
    int32_t dataType, rows, columns, isMatrix, unused, index;
    if (!in.String(name) || !in.Int(dataType) || !in.Int(rows) || !in.Int(columns) || !in.Int(isMatrix) ||
        !in.Int(unused) || !in.Int(index))
        return false;
    // A matrix keeps its row count and a vector its column count as the dimension. A matrix's
    // column count is read only to move past it, as AddParserParams passes a fixed 4.
    if (isMatrix)
        out.AddMatrixParam(dataType, index, name.c_str(), rows);
    else
        out.AddVectorParam(dataType, index, columns, name.c_str());
    return true;
}

bool ReadResource(RecordReader& in, ParserSubProgram& out)
{
    EngineString name;
    int32_t kind, index;
    uint32_t extra;
    if (!in.String(name) || !in.Int(kind) || !in.Int(index) || !in.Word(extra))
        return false;
    switch (kind)
    {
    case 0:
    {
        // One word carries two values: the low 8 bits are the texture dimension and the upper 24
        // the sampler. 0x00000302 means dimension 2 with sampler 3, and 0xFFFFFF02 means dimension
        // 2 with sampler -1.
        const uint32_t sampler = extra >> 8;
        out.AddTextureParam(index, name.c_str(), int32_t(extra & 0xFF), sampler == 0xFFFFFF ? -1 : int32_t(sampler));
        break;
    }
    case 1:
        out.AddConstantBufferBinding(name.c_str(), index);
        break;
    case 2:
        // The device's buffer list grows to the index: a hostile one must not size it.
        if (index <= kMaxBufferIndex)
            out.AddBufferParam(index, name.c_str());
        break;
    // The fields of an unknown kind have already been read, so it can be skipped without losing
    // the place of the next resource.
    default:
        break;
    }
    return true;
}

// Sections follow each other without markers, so each must be read in full and in this order,
// including values that are then ignored. On false the output may be half filled and must be
// thrown away.
bool ReadRecord(RecordReader& in, ParserSubProgram& out)
{
    uint32_t magic, type, unused;
    if (!in.Word(magic) || magic != kBinarySubProgramMagic || !in.Word(type))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!in.Word(unused))
            return false;
    out.gpuProgramType = int32_t(type);

    uint32_t keywordCount;
    // Even an empty keyword takes the 4 bytes of its length word.
    if (!in.Count(keywordCount, 4))
        return false;
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        EngineString keyword;
        if (!in.String(keyword))
            return false;
        const ShaderKeyword k = GetShaderKeywordIndex(keyword.c_str());
        // placeholder
        if (k >= 0 && k < kMaxShaderKeywords)
            out.keywords.Enable(k);
    }

    const uint8_t* code;
    uint32_t codeLength;
    if (!in.Bytes(code, codeLength))
        return false;
    // The code is copied, so the sub-program does not depend on the record's memory afterwards.
    out.code.assign(code, code + codeLength);

    uint32_t extraMask, bindingCount;
    if (!in.Word(extraMask) || !in.Count(bindingCount, 8))
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        int32_t channel, slot;
        if (!in.Int(channel) || !in.Int(slot))
            return false;
        // Devices index their channel tables by the value: only real channels bind.
        if (channel >= 0 && channel < kShaderChannelCount)
            out.channelBindings.Bind(channel, slot, false, nullptr);
    }
    // Combined with OR so that the channels recorded by Bind above are kept.
    out.channelBindings.sourceMask |= extraMask;

    uint32_t blockCount;
    if (!in.Count(blockCount, 12))
        return false;
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        EngineString name;
        uint32_t size, paramCount;
        if (!in.String(name) || !in.Word(size) || !in.Count(paramCount, 28))
            return false;
        // Block 0 holds the parameters that belong to no constant buffer. No buffer has been
        // opened at that point, so ReadParameter puts them into the sub-program's own lists, and
        // the block's name and size are dropped. Each later block opens a buffer first.
        if (b > 0)
        {
            if (size > kMaxConstantBufferSize)
                return false;
            out.AddConstantBuffer(name.c_str(), int32_t(size));
        }
        for (uint32_t p = 0; p < paramCount; ++p)
            if (!ReadParameter(in, out))
                return false;
    }

    uint32_t resourceCount;
    // The minimum of 16 bytes is a name's length word, the kind, the index and the extra word.
    if (!in.Count(resourceCount, 16))
        return false;
    for (uint32_t r = 0; r < resourceCount; ++r)
        if (!ReadResource(in, out))
            return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Binary records

std::unique_ptr<ParserSubProgram> ReadBinarySubProgram(const uint8_t* start, const uint8_t* end)
{
    // An empty or reversed range yields no record. Bytes left over after a complete record are
    // accepted.
    if (!start || end < start)
        return nullptr;
    std::unique_ptr<ParserSubProgram> record(new ParserSubProgram());
    RecordReader in(start, end);
    // A record that breaks off midway is destroyed with everything read so far, so callers get a
    // full sub-program or null.
    if (!ReadRecord(in, *record))
        return nullptr;
    return record;
}

uint32_t PeekBinarySubProgramType(const uint8_t* start, const uint8_t* end)
{
    // Eight bytes cover the magic word and the type, enough to turn down an unsupported program
    // without copying its code. Zero stands for "cannot tell".
    if (!start || end < start || end - start < 8)
        return 0;
    uint32_t words[2];
    std::memcpy(words, start, 8);
    return words[0] == kBinarySubProgramMagic ? words[1] : 0;
}

bool CheckGpuProgramTypeSupported(int gpuProgramType, Shader* shader)
{
    const GfxDevice* device = GetGfxDeviceUnchecked();
    // With no device or the null renderer there is nothing to compile for, so any type passes,
    // even one outside the range tested below.
    if (!device || device->GetRenderer() == kGfxRendererNull)
        return true;
    // Tested before the range check so that a type the device merely lacks is skipped without a
    // warning.
    if (IsGpuProgramTypeUnsupported(gpuProgramType) == 1)
        return false;
    // No factory makes these: data from another engine version.
    if (gpuProgramType <= 0 || gpuProgramType >= 25)
    {
        LogShaderWarning("Failed to create a shader variant in '%s'. You probably have precompiled shader asset "
                         "from an old Orvex version.",
                         shader);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Sub-programs and programs

void AddParserParams(GpuProgramParameters& params, const std::vector<ParserMatrixParam>& matrixParams,
                     const std::vector<ParserVectorParam>& vectorParams, int constantBufferIndex,
                     dynamic_array<int32_t>* usedPropertyIds)
{
    // The same routine serves loose parameters and those in constant buffers; CreateSubProgram
    // passes -1 as the buffer index for the loose ones.
    for (const ParserVectorParam& p : vectorParams)
        params.AddVectorParam(p.index, p.dataType, p.dimension, p.name.c_str(), constantBufferIndex, usedPropertyIds);
    for (const ParserMatrixParam& p : matrixParams)
        params.AddMatrixParam(p.index, p.dataType, p.name.c_str(), p.rowCount, 4, constantBufferIndex,
                              usedPropertyIds);
}

// Returns null when the program type is unsupported, and callers skip the variant. Data named by
// gpuProgramIndex is tried first, and the parsed sub-program's own type and code are used if it
// cannot be loaded.
SubProgram* CreateSubProgram(const ParserSubProgram& parsed, dynamic_array<int32_t>* usedPropertyIds, Shader* shader)
{
    if (parsed.gpuProgramIndex != -1)
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!shader || !shader->GetSubProgramData(parsed.gpuProgramIndex, data, length))
        {
            LogShaderWarning("Failed to find expected binary shader data in '%s'.", shader);
        }
        else
        {
            const uint32_t type = PeekBinarySubProgramType(data, data + length);
            // An unsupported type ends the attempt here. A type of 0 goes on to the full read,
            // whose failure is then reported below.
            if (type != 0 && !CheckGpuProgramTypeSupported(int(type), shader))
                return nullptr;
            // Recurses one level only: a decoded record keeps the default gpuProgramIndex of -1,
            // so the second call goes straight to building from its code.
            if (std::unique_ptr<ParserSubProgram> record = ReadBinarySubProgram(data, data + length))
                return CreateSubProgram(*record, usedPropertyIds, shader);
            LogShaderWarning("Failed to load GpuProgram from binary shader data in '%s'.", shader);
        }
    }
    if (!CheckGpuProgramTypeSupported(parsed.gpuProgramType, shader))
        return nullptr;

    SubProgram* sub = ORVEX_NEW(SubProgram, kMemShader)(parsed.gpuProgramType, parsed.code, usedPropertyIds);
    sub->SetKeywords(parsed.keywords);
    GfxDevice& device = GetGfxDevice();
    if (device.GetRenderer() == kRendererWithoutParameters)
        return sub;

    ShaderChannelBindings& channels = sub->GetChannelsForWrite();
    // Channels already filled in when the SubProgram was constructed take precedence; the parsed
    // ones are used just when there are none.
    if (channels.targetMask == 0)
    {
        // The parsed table has 28 entries, so kMaxInputSlots must not exceed that. The narrower
        // int8_t still holds -1 for an empty slot.
        for (int slot = 0; slot < ShaderChannelBindings::kMaxInputSlots; ++slot)
            channels.slots[slot] = int8_t(parsed.channelBindings.slots[slot]);
        channels.targetMask = parsed.channelBindings.targetMask;
        channels.sourceMask = parsed.channelBindings.sourceMask;
        // Guarantees at least one input, the vertex position in slot 0, when neither source bound
        // any.
        if (channels.targetMask == 0)
            channels.Bind(kShaderChannelVertex, 0);
    }

    GpuProgramParameters& params = sub->GetParams();
    AddParserParams(params, parsed.matrixParams, parsed.vectorParams, -1, usedPropertyIds);
    for (const ParserConstantBuffer& cb : parsed.constantBuffers)
    {
        int bindIndex = -1;
        // Without a break the last binding of that name wins, and a buffer with no binding keeps
        // -1.
        for (const ParserConstantBufferBinding& binding : parsed.constantBufferBindings)
            if (binding.name == cb.name)
                bindIndex = binding.bindIndex;
        const uint32_t size = cb.size > 0 ? uint32_t(cb.size) : 0;
        // Rounds up to a multiple of 16: 20 becomes 32, 32 stays 32 and 0 stays 0. The test runs
        // in 64 bits because adding 15 near the top of the range would exceed INT32_MAX; such
        // sizes become 2147483632, the largest multiple that fits.
        const int rounded = int((uint64_t(size) + 15) / 16 * 16 > uint64_t(INT32_MAX) ? INT32_MAX & ~15
                                                                                       : (size + 15) / 16 * 16);
        const int index = params.AddConstantBuffer(cb.name.c_str(), bindIndex, rounded);
        // The device is told the same rounded size as the parameters above, under the property ID
        // of the buffer's name.
        device.RegisterConstantBuffer(GetPropertyIdByName(cb.name.c_str()), rounded, nullptr);
        AddParserParams(params, cb.matrixParams, cb.vectorParams, index, usedPropertyIds);
    }
    params.MakeReady();
    for (const ParserTextureParam& t : parsed.textureParams)
        params.AddTextureParam(t.name.c_str(), t.index, t.samplerIndex, t.dimension, usedPropertyIds);
    for (const ParserBufferParam& b : parsed.bufferParams)
        params.AddBufferParam(b.index, b.name.c_str(), usedPropertyIds, -1, -1);
    return sub;
}

// Builds one stage's program from its variants, leaving out those that cannot be used, so it may
// hold fewer than the list or none. The caller has to release the returned program.
Program* CreateProgramForStage(const ParserSubProgramList& list, int slot, int gpuProgramId,
                               dynamic_array<int32_t>* usedPropertyIds, Shader* shader)
{
    Program* program = new Program(int(list.size()), slot);
    program->SetGpuProgramId(gpuProgramId);
    const bool keepNative =
        GetGfxDevice().GetRenderer() == kRendererNull || GetGraphicsCaps().hasNativeShadowMap;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ParserSubProgram& parsed = *list[i];
        if (!keepNative && parsed.keywords.IsEnabled(kKeywordShadowsNative))
            continue;
        SubProgram* sub = CreateSubProgram(parsed, usedPropertyIds, shader);
        if (!sub)
            continue;
        // Just the first variant in the list gets its GPU program here. If that one was skipped,
        // no other takes its place.
        if (i == 0)
            sub->EnsureGpuProgram();
        program->AddSubProgram(sub);
    }
    return program;
}

// ---------------------------------------------------------------------------------------
// Passes

void ConvertPassState(const ParserRenderState& parsed, const ParserTagMap& tags, PassState& state,
                      dynamic_array<int32_t>& usedPropertyIds)
{
    state.raster[kRasterPairCull] = ToPair(parsed.cull);
    // Units feed the constant depth bias and factor feeds the slope bias, so the two lines must
    // not be swapped.
    state.raster[kRasterPairDepthBias] = ToPair(parsed.offsetUnits);
    state.raster[kRasterPairSlopeBias] = ToPair(parsed.offsetFactor);
    state.blend[kBlendPairSrc] = ToPair(parsed.srcBlend);
    state.blend[kBlendPairDst] = ToPair(parsed.dstBlend);
    state.blend[kBlendPairSrcAlpha] = ToPair(parsed.srcBlendAlpha);
    state.blend[kBlendPairDstAlpha] = ToPair(parsed.dstBlendAlpha);
    state.blend[kBlendPairOp] = ToPair(parsed.blendOp);
    state.blend[kBlendPairOpAlpha] = ToPair(parsed.blendOpAlpha);
    state.blend[kBlendPairWriteMask] = ToPair(parsed.colorMask);
    state.blend[kBlendPairAlphaToMask] = ToPair(parsed.alphaToMask);
    state.depth[kDepthPairFunc] = ToPair(parsed.depthTest);
    state.depth[kDepthPairWrite] = ToPair(parsed.depthWrite);
    state.stencilRef = ToPair(parsed.stencilRef);
    state.stencil[kStencilPairReadMask] = ToPair(parsed.stencilReadMask);
    state.stencil[kStencilPairWriteMask] = ToPair(parsed.stencilWriteMask);
    // Each row lists comparison, pass, fail and depth fail, in the order of the consecutive pairs
    // that begin at starts[b]. Row 1, column 2 therefore writes stencilFailFront to
    // kStencilPairFront + 2.
    const ParserValue* blocks[3][4] = {
        {&parsed.stencilComp, &parsed.stencilPass, &parsed.stencilFail, &parsed.stencilZFail},
        {&parsed.stencilCompFront, &parsed.stencilPassFront, &parsed.stencilFailFront, &parsed.stencilZFailFront},
        {&parsed.stencilCompBack, &parsed.stencilPassBack, &parsed.stencilFailBack, &parsed.stencilZFailBack},
    };
    const int starts[3] = {kStencilPairBothFaces, kStencilPairFront, kStencilPairBack};
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 4; ++i)
            state.stencil[starts[b] + i] = ToPair(*blocks[b][i]);
    state.gpuProgramId = parsed.gpuProgramId;

    // A shadow caster pass with a literal offset of exactly 1, 1 loses its bias. An offset of 1, 2
    // or one read from a property is kept. This has to follow the assignments above, which would
    // otherwise restore the values.
    if (IsLiteralOne(parsed.offsetFactor) && IsLiteralOne(parsed.offsetUnits) && !tags.empty())
    {
        const ParserTagMap::const_iterator mode = tags.find(kShaderTagLightMode);
        if (mode != tags.end() && mode->second == kShaderTagShadowCaster)
        {
            state.raster[kRasterPairDepthBias].value = 0;
            state.raster[kRasterPairSlopeBias].value = 0;
        }
    }
    // Only dynamic IDs lie below 0x40000000 when read as unsigned. Built-ins carry a tag in the
    // top two bits and are not recorded as used properties.
    if (parsed.stencilRef.propertyId != -1 && uint32_t(parsed.stencilRef.propertyId) < 0x40000000u)
        InsertSorted(usedPropertyIds, parsed.stencilRef.propertyId);
    // The global values stand in for both sheets: the material's are not known yet.
    const ShaderPassContext* shared = GetSharedPassContextPtr();
    const ShaderPropertySheet* global = shared ? &shared->properties : nullptr;
    // Must stay last, since it works from the pairs filled in above. The sheet pointer is null
    // when there is no shared pass context.
    state.GetDeviceStates(0, global, global);
}

Pass* ConvertParserPass(const ParserPass& parsed, Shader* shader)
{
    // Null means the pass does not apply on this device; the sub-shader simply goes on without it.
    if (!GetGraphicsCaps().hasDeferredShading)
    {
        const ParserTagMap::const_iterator mode = parsed.tags.find(kShaderTagLightMode);
        if (mode != parsed.tags.end() && mode->second == GetShaderTagID("Deferred"))
            return nullptr;
    }
    Pass* pass = ORVEX_NEW(Pass, kMemShader)();
    pass->type = Pass::kPassNormal;
    pass->usedPropertyIds.clear();
    ConvertPassState(parsed.state, parsed.tags, pass->state, pass->usedPropertyIds);
    pass->tags.insert(parsed.tags.begin(), parsed.tags.end());
    // A lit pass that names no light mode is treated as a vertex-lit one. An explicit LightMode
    // tag is left alone.
    if (parsed.state.lighting && pass->tags.find(kShaderTagLightMode) == pass->tags.end())
        pass->tags[kShaderTagLightMode] = kShaderTagVertex;
    pass->name = parsed.name;
    for (int slot = 0; slot < kParserProgramSlotCount; ++slot)
    {
        if (!parsed.programs[slot])
            continue;
        // Relies on ConvertPassState having run, as the program ID is read from the converted
        // state and the used IDs are added to the list it began.
        Program* program =
            CreateProgramForStage(*parsed.programs[slot], slot, pass->state.gpuProgramId, &pass->usedPropertyIds, shader);
        pass->state.SetProgram(slot, program);
        // Gives up the reference held since creation; from here on the program is reached through
        // the pass state.
        program->ReleaseAndDelete();
    }
    // Runs after the loop so that the programs of all stages are in place.
    pass->state.RemoveUnsupportedVariants();
    return pass;
}

Pass* ConvertParserGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = ORVEX_NEW(Pass, kMemShader)();
    pass->type = Pass::kPassGrab;
    pass->name = parsed.name;
    pass->tags.insert(parsed.tags.begin(), parsed.tags.end());
    // A grab pass without a texture name is marked with -1 instead of registering an empty name.
    pass->grabTextureName = parsed.textureName.empty() ? -1 : GetPropertyIdByName(parsed.textureName.c_str());
    return pass;
}

// ---------------------------------------------------------------------------------------
// Sub-shaders and the shader

SubShader* ConvertParserSubShader(const ParserSubShader& parsed, ShaderDependencyList& dependencyList,
                                  bool useDependencyListOnly, ShaderErrors& errors, Shader* shader)
{
    SubShader* sub = ORVEX_NEW(SubShader, kMemShader)();
    sub->passes.reserve(parsed.passes.size());
    for (const std::unique_ptr<ParserBasePass>& base : parsed.passes)
    {
        if (base->type == kParserPassNormal)
        {
            if (Pass* pass = ConvertParserPass(static_cast<const ParserPass&>(*base), shader))
            {
                sub->passes.push_back(pass);
                ++sub->passCount;
            }
        }
        else if (base->type == kParserPassUse)
        {
            const EngineString& path = static_cast<const ParserUsePass&>(*base).path;
            // Splits at the last slash because shader names contain slashes themselves:
            // "Custom/Glow/OUTLINE" gives shader "Custom/Glow" and pass "OUTLINE". A slash in
            // first place would leave no shader name and counts as an error.
            const size_t slash = path.rfind('/');
            if (slash == EngineString::npos || slash == 0)
            {
                const EngineString message = "UsePass: unable to separate shader/passname part in '" + path + "'";
                errors.AddError(message.c_str(), -1, false, false);
                ORVEX_DELETE(sub, kMemShader);
                return nullptr;
            }
            // The name part is kept whole, however long.
            const EngineString shaderName = path.substr(0, slash);
            const EngineString passName = path.substr(slash + 1);
            // Remembered because one name can match several passes: going from 2 passes to 4 means
            // 2 were added, and passCount must grow by the same number.
            const size_t before = sub->passes.size();
            Shader* found = ScriptMapper::FindShaderForDependency(shaderName.c_str(), dependencyList,
                                                                  useDependencyListOnly);
            ParsedShader* other = found ? found->GetParsedShader() : nullptr;
            // Searches the first sub-shader of the other shader, and no further ones.
            if (other && !other->subShaders.empty())
                other->subShaders[0]->CollectPassesNamed(passName, *sub);
            const size_t added = sub->passes.size() - before;
            // A missing shader or pass drops this whole sub-shader without an error, so the others
            // can still be used.
            if (added == 0)
            {
                ORVEX_DELETE(sub, kMemShader);
                return nullptr;
            }
            sub->passCount += int32_t(added);
        }
        else if (base->type == kParserPassGrab)
        {
            sub->passes.push_back(ConvertParserGrabPass(static_cast<const ParserGrabPass&>(*base)));
            ++sub->passCount;
        }
    }
    sub->tags.insert(parsed.tags.begin(), parsed.tags.end());
    sub->lod = parsed.lod;
    return sub;
}

ParsedShader* ConvertParserShader(const ParserShader& description, ShaderDependencyList& dependencyList,
                                  bool useDependencyListOnly, ShaderErrors& errors, Shader* shader)
{
    // When dependencies are being collected, old entries are cleared first. In the other mode the
    // list is the input for the lookups and has to survive.
    if (!useDependencyListOnly)
        dependencyList.clear();
    ParsedShader* parsed = ORVEX_NEW(ParsedShader, kMemShader)();

    // A shader falling back to itself is reported and its fallback name left empty, so
    // ResolveFallback is not sent back to the same shader. The conversion still continues.
    if (!description.fallbackName.empty() && description.fallbackName == description.name)
    {
        const EngineString message = "can't fallback to the same shader name '" + description.name + "'";
        errors.AddError(message.c_str(), 0, true, false);
    }
    else
    {
        parsed->fallbackName = description.fallbackName;
    }
    parsed->customEditorName = description.customEditorName;
    parsed->dependencies = description.dependencies;

    ShaderPropertySheet* sheet = ORVEX_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const ParserProperty& p : description.properties)
    {
        const int id = GetPropertyIdByName(p.name.c_str());
        const int gamma = (p.flags & kParserPropertyGamma) ? 1 : 0;
        switch (p.type)
        {
        case kParserPropertyColor: // always a colour, converted when the project is linear
        case kParserPropertyVector:
            sheet->SetVector(id, Vector4f(p.defaultValue[0], p.defaultValue[1], p.defaultValue[2], p.defaultValue[3]),
                             p.type == kParserPropertyColor ? 1 : gamma);
            break;
        case kParserPropertyFloat:
        case kParserPropertyRange:
            // Element 0 is the default for both types; the bounds of a range are not carried into
            // the sheet.
            sheet->SetFloat(id, gamma, p.defaultValue[0]);
            break;
        case kParserPropertyTexture:
        {
            const ShaderTextureRecord record = MakeTextureDefaultValue(p.textureDefaultName.c_str(), p.textureDimension);
            sheet->AddTextureProperty(id, &record);
            break;
        }
        default:
            break;
        }
    }
    parsed->SetDefaultProperties(sheet);

    parsed->subShaders.reserve(description.subShaders.size());
    // Keeps the written order but leaves out sub-shaders that failed, so an index here may differ
    // from the one in the description.
    for (const std::unique_ptr<ParserSubShader>& sub : description.subShaders)
        if (SubShader* converted = ConvertParserSubShader(*sub, dependencyList, useDependencyListOnly, errors, shader))
            parsed->subShaders.push_back(converted);

    // Comes after the shader's own sub-shaders are in the list, and before CreateParsedShader
    // checks whether the list is empty.
    parsed->ResolveFallback(&dependencyList, useDependencyListOnly);
    parsed->ResolveDependencies(&dependencyList, useDependencyListOnly, &errors);
    return parsed;
}

ParsedShader* CreateParsedShader(const char* text, size_t length, ShaderDependencyList& dependencyList,
                                 bool useDependencyListOnly, ParserShader** outDescription, ShaderErrors& errors,
                                 int rendererType, Shader* shader)
{
    // Earlier parse errors must go first, or the HasErrors check below would reject this text for
    // the faults of a previous one.
    errors.ClearParseErrors();
    ParserShader* description = ParseShaderDescription(text, length, rendererType, &errors);
    *outDescription = description;
    // By now the caller has the description, on success and failure alike. This function does not
    // destroy it on any path.
    if (!description)
        return nullptr;
    // Checked before the conversion only. An error from one bad UsePass is recorded, yet the
    // shader is still returned if another sub-shader works.
    if (errors.HasErrors())
        return nullptr;
    ParsedShader* parsed = ConvertParserShader(*description, dependencyList, useDependencyListOnly, errors, shader);
    if (!parsed->subShaders.empty())
        return parsed;
    // With the fallback switched off, a shader without usable sub-shaders fails with no message.
    if (!description->fallbackOff)
    {
        // A shader object that is not persistent gets the hint about the string constructor; a
        // persistent or missing one gets the general GPU message.
        const bool runtime = shader && !shader->IsPersistent();
        errors.AddError(runtime ? "Shader is not supported. Are you creating a fixed function shader using "
                                  "Material(string) constructor?"
                                : "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)",
                        -1, true, false);
    }
    ORVEX_DELETE(parsed, kMemShader);
    return nullptr;
}
} // namespace Lumeric
