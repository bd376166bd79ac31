/*
 * Turns a pass's stored state values and program variants into device calls. Apply is the path for
 * drawing: it finds the variants for the context's keywords, binds them, then picks a set of
 * device state objects by key and binds those with the stencil reference. Two caches keep that
 * path short: a memo of the last clean variant lookup, valid while the global variant generation
 * stands, and a list of device states per key. After a device failure the failed keyword sets are
 * removed from every slot, and the error shader's pass may stand in. ComputeStateKey depends on
 * the IDs CollectPropertyIds gathered, so that has to run first.
 */
#include "Runtime/Shaders/LumericPassState.h"

#include <cmath>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

namespace Lumeric
{
namespace
{
// Shared by all passes and holding the header's defaults until SetPassStateServices replaces the
// whole table.
PassStateServices g_Services;

const uint32_t kStateKeySeed = 0x9747B28C;
// Up to 496 floats (1984 bytes) are hashed from the stack; a longer ID list uses the temp
// allocator.
const size_t kStackStateValues = 496;

float Evaluate(const ValuePair& pair, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet)
{
    if (pair.propertyId == -1)
        return pair.value;
    PropertyLocation location;
    return LookupFloatValue(sheet, globalSheet, pair.propertyId, location);
}

int32_t Clamp(int32_t value, int32_t lo, int32_t hi) { return value < lo ? lo : (value > hi ? hi : value); }

// Saturating, so that a hostile property value cannot make the conversion undefined.
int32_t Value(const ValuePair& pair, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet)
{
    // Truncation comes before any clamping by the caller: 12.7 becomes 12, and a range of 0 to 10
    // then makes it 10.
    return TruncateToInt32Saturated(Evaluate(pair, sheet, globalSheet));
}

// A block is unset only while it holds exactly the constructor's values, 8, 0, 0, 0, all as
// literals. A property reference in any of the four pairs makes it set, even if the property
// evaluates to the same number.
bool IsBlockSet(const ValuePair* block)
{
    return !(block[0].value == 8 && block[0].propertyId == -1 && block[1].value == 0 && block[1].propertyId == -1 &&
             block[2].value == 0 && block[2].propertyId == -1 && block[3].value == 0 && block[3].propertyId == -1);
}

// Fills one face's four values and enables stencil. An unset block leaves desc untouched, so
// stencilEnable keeps its initial value when neither face has a set block.
void ApplyStencilBlock(const ValuePair* block, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                       GfxStencilState& desc, bool front)
{
    if (!IsBlockSet(block))
        return;
    // Clamping has to come before the narrowing cast: 256 ends at 8 here, where the cast alone
    // would wrap it to 0.
    const uint8_t func = uint8_t(Clamp(Value(block[0], sheet, globalSheet), 0, 8));
    const uint8_t pass = uint8_t(Clamp(Value(block[1], sheet, globalSheet), 0, 7));
    const uint8_t fail = uint8_t(Clamp(Value(block[2], sheet, globalSheet), 0, 7));
    const uint8_t zfail = uint8_t(Clamp(Value(block[3], sheet, globalSheet), 0, 7));
    if (front)
    {
        desc.stencilFuncFront = func;
        desc.stencilPassOpFront = pass;
        desc.stencilFailOpFront = fail;
        desc.stencilZFailOpFront = zfail;
    }
    else
    {
        desc.stencilFuncBack = func;
        desc.stencilPassOpBack = pass;
        desc.stencilFailOpBack = fail;
        desc.stencilZFailOpBack = zfail;
    }
    desc.stencilEnable = 1;
}

// Keeps the order of first appearance, which matters because ComputeStateKey hashes the values in
// list order.
void AppendUnique(dynamic_array<int32_t>& ids, int32_t id)
{
    for (int32_t existing : ids)
        if (existing == id)
            return;
    ids.push_back(id);
}
} // namespace

void SetPassStateServices(const PassStateServices& services) { g_Services = services; }

PassState::PassState()
{
    blend[kBlendPairSrc].value = 1;
    blend[kBlendPairSrcAlpha].value = 1;
    blend[kBlendPairWriteMask].value = 15;
    depth[kDepthPairWrite].value = 1;
    depth[kDepthPairFunc].value = 4;
    raster[kRasterPairCull].value = 2;
    stencil[kStencilPairReadMask].value = 255;
    stencil[kStencilPairWriteMask].value = 255;
    // The blocks start at 2, 6 and 10 with four pairs each, so this sets the first pair of all
    // three. IsBlockSet tests for the same 8; the two have to change together.
    for (int block = kStencilPairBothFaces; block < kStencilPairCount; block += 4)
        stencil[block].value = 8;
}

// Gives back the one reference held for each filled slot; a program retained elsewhere lives on.
PassState::~PassState()
{
    for (Program*& program : m_Programs)
        if (program)
        {
            program->ReleaseAndDelete();
            program = nullptr;
        }
}

void PassState::SetProgram(int slot, Program* program)
{
    if (!program)
        return;
    if (!program->HasVariants())
    {
        // The slot keeps its previous program and no reference is taken on the refused one.
        m_Unsupported = 1;
        return;
    }
    // Retaining before releasing lets the program already in the slot be set again without its
    // last reference being dropped in between.
    program->Retain();
    if (m_Programs[slot])
        m_Programs[slot]->ReleaseAndDelete();
    m_Programs[slot] = program;
    // Failures met while the program's variants were added become the pass's, so that
    // RemoveUnsupportedVariants can take the same keyword sets out of the other slots.
    for (const ShaderKeywordSet& set : program->GetFailedKeywordSets())
        m_UnsupportedKeywordSets.push_back(set);
    program->UpdateShadowFlag();
}

// A keyword set that failed in one slot is removed from all of them, so that the stages do not
// settle on variants another stage had to give up. The list is kept afterwards, so a later call
// also covers programs set since.
void PassState::RemoveUnsupportedVariants()
{
    if (m_UnsupportedKeywordSets.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (!program)
            continue;
        program->RemoveVariants(m_UnsupportedKeywordSets);
        if (!program->HasVariants())
            m_Unsupported = 1;
    }
}

void PassState::CollectPropertyIds(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderStateIds)
{
    m_StatePropertyIds.clear();
    // This order decides the order in which values are hashed, so changing it changes the computed
    // keys. stencilRef is left out because Apply evaluates it on every call and no device state
    // object holds it.
    const ValuePair* order[] = {
        &blend[kBlendPairSrc],       &blend[kBlendPairDst],        &blend[kBlendPairSrcAlpha],
        &blend[kBlendPairDstAlpha],  &blend[kBlendPairWriteMask],  &blend[kBlendPairAlphaToMask],
        &blend[kBlendPairOp],        &blend[kBlendPairOpAlpha],    &depth[kDepthPairWrite],
        &depth[kDepthPairFunc],      &raster[kRasterPairCull],     &raster[kRasterPairDepthBias],
        &raster[kRasterPairSlopeBias],
    };
    auto visit = [&](const ValuePair& pair) {
        // IDs with either of the top two bits set are skipped as well: they do not enter the key
        // and do not count as undeclared.
        if (pair.propertyId == -1 || (uint32_t(pair.propertyId) & 0xC0000000u) != 0)
            return;
        const size_t before = m_StatePropertyIds.size();
        AppendUnique(m_StatePropertyIds, pair.propertyId);
        // Only an ID just added is checked against the defaults. One undeclared ID, or null
        // defaults, makes PrepareStateKey compute the pass's own key on every application instead
        // of using the caller's.
        if (m_StatePropertyIds.size() != before && (!shaderDefaults || shaderDefaults->FindFloatProperty(pair.propertyId) < 0))
            m_UsesUndeclaredProperties = 1;
    };
    for (const ValuePair* pair : order)
        visit(*pair);
    for (const ValuePair& pair : stencil)
        visit(pair);
    for (int32_t id : m_StatePropertyIds)
        AppendUnique(shaderStateIds, id);
}

// A known key returns its entry without reading the values again, so equal keys have to mean equal
// values. The reference points into m_DeviceStates and should not be held across a call that may
// append an entry.
const PassDeviceStates& PassState::GetDeviceStates(int32_t key, const ShaderPropertySheet* sheet,
                                                   const ShaderPropertySheet* globalSheet)
{
    for (const PassDeviceStates& entry : m_DeviceStates)
        if (entry.key == key)
            return entry;

    const ShaderPropertySheet* s = sheet;
    const ShaderPropertySheet* g = globalSheet;
    GfxBlendState blendDesc;
    blendDesc.srcBlend = uint8_t(Clamp(Value(blend[kBlendPairSrc], s, g), 0, 10));
    blendDesc.dstBlend = uint8_t(Clamp(Value(blend[kBlendPairDst], s, g), 0, 10));
    blendDesc.srcBlendAlpha = uint8_t(Clamp(Value(blend[kBlendPairSrcAlpha], s, g), 0, 10));
    blendDesc.dstBlendAlpha = uint8_t(Clamp(Value(blend[kBlendPairDstAlpha], s, g), 0, 10));
    blendDesc.blendOp = uint8_t(Clamp(Value(blend[kBlendPairOp], s, g), 0, 35));
    blendDesc.blendOpAlpha = uint8_t(Clamp(Value(blend[kBlendPairOpAlpha], s, g), 0, 35));
    blendDesc.renderTargetWriteMask = uint32_t(Clamp(Value(blend[kBlendPairWriteMask], s, g), 0, 15));
    // Flags are truncated before the test: 0.5 counts as off, 1 and -1 as on.
    blendDesc.alphaToMask = Value(blend[kBlendPairAlphaToMask], s, g) != 0;

    GfxDepthState depthDesc;
    depthDesc.depthWrite = Value(depth[kDepthPairWrite], s, g) != 0;
    depthDesc.depthFunc = uint8_t(Clamp(Value(depth[kDepthPairFunc], s, g), 0, 8));

    GfxRasterState rasterDesc;
    rasterDesc.cullMode = Clamp(Value(raster[kRasterPairCull], s, g), 0, 2);
    rasterDesc.depthBias = Value(raster[kRasterPairDepthBias], s, g);
    // The slope bias skips the integer conversion, so its fraction survives.
    rasterDesc.slopeScaledDepthBias = Evaluate(raster[kRasterPairSlopeBias], s, g);

    GfxStencilState stencilDesc;
    // The masks are not clamped; the cast keeps the low eight bits, so -1 gives 255 and 256 gives
    // 0.
    stencilDesc.readMask = uint8_t(Value(stencil[kStencilPairReadMask], s, g));
    stencilDesc.writeMask = uint8_t(Value(stencil[kStencilPairWriteMask], s, g));
    const ValuePair* both = &stencil[kStencilPairBothFaces];
    const ValuePair* front = &stencil[kStencilPairFront];
    const ValuePair* back = &stencil[kStencilPairBack];
    // A set both-faces block overrides face blocks according to the evaluated cull mode: 0
    // replaces both, 1 only the back, 2 only the front. In mode 2 a back block of its own is
    // therefore still applied.
    if (IsBlockSet(both))
    {
        if (rasterDesc.cullMode == 0)
            front = back = both;
        else if (rasterDesc.cullMode == 1)
            back = both;
        else
            front = both;
    }
    ApplyStencilBlock(front, s, g, stencilDesc, true);
    ApplyStencilBlock(back, s, g, stencilDesc, false);

    GfxDevice& device = GetGfxDevice();
    PassDeviceStates entry;
    entry.key = key;
    entry.blend = device.CreateBlendState(blendDesc);
    entry.depth = device.CreateDepthState(depthDesc);
    entry.raster = device.CreateRasterState(rasterDesc);
    entry.stencil = device.CreateStencilState(stencilDesc);
    m_DeviceStates.push_back(entry);
    return m_DeviceStates[m_DeviceStates.size() - 1];
}

// Judges only the first device state entry, through the descriptor its blend object carries. Until
// that entry exists, a pass not marked unsupported counts as supported.
bool PassState::IsSupported() const
{
    if (m_Unsupported)
        return false;
    if (m_DeviceStates.empty() || !m_DeviceStates[0].blend)
        return true;
    const GfxBlendState& b = m_DeviceStates[0].blend->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int src = b.srcBlend, dst = b.dstBlend, op = b.blendOp, opAlpha = b.blendOpAlpha;
    // Factors reading the same side's colour.
    if ((dst == kBlendDstColor || dst == kBlendOneMinusDstColor || src == kBlendSrcColor ||
         src == kBlendOneMinusSrcColor) &&
        !caps.hasBlendSameSideColorFactors)
        return false;
    // The alpha side has to repeat the colour side exactly here: factors 1 and 0 for colour with 1
    // and 10 for alpha are refused.
    if (!caps.hasSeparateAlphaBlend && (b.srcBlendAlpha != src || b.dstBlendAlpha != dst || opAlpha != op))
        return false;
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if ((in(op, 1, 2) || in(opAlpha, 1, 2)) && !caps.hasBlendSub)
        return false;
    if ((in(op, 3, 4) || in(opAlpha, 3, 4)) && !caps.hasBlendMinMax)
        return false;
    if (in(op, 5, 20) && !caps.hasBlendLogicOps)
        return false;
    // Operations 21 to 35 have to match on both sides: op 25 with opAlpha 0 fails here even with
    // the capability, and op 0 with opAlpha 25 fails in the next test.
    if (in(op, 21, 35) && (!caps.hasBlendAdvanced || opAlpha != op))
        return false;
    if (in(opAlpha, 21, 35) && opAlpha != op)
        return false;
    return true;
}

bool PassState::HasShadowVariants() const
{
    for (const Program* program : m_Programs)
        if (program && program->HasShadowVariants())
            return true;
    return false;
}

// Each program skips only the sets in its own failed list when matching, so the mark goes to every
// slot, not just the failing one. Both sets are needed because the best match may differ from the
// request.
void PassState::MarkFailedEverywhere(const ShaderKeywordSet& requested, const ShaderKeywordSet& matched)
{
    for (Program* program : m_Programs)
        if (program)
        {
            program->MarkFailed(requested);
            program->MarkFailed(matched);
        }
}

void PassState::FindSubPrograms(Shader* shader, const Pass* pass, const ShaderPassContext& context,
                                SubProgram* outSubPrograms[kShaderTypeCount])
{
    LookUpSubPrograms(shader, pass, context, outSubPrograms);
}

bool PassState::LookUpSubPrograms(Shader* shader, const Pass* pass, const ShaderPassContext& context,
                                  SubProgram* outSubPrograms[kShaderTypeCount])
{
    const ShaderKeywordSet requested = context.keywords;
    ShaderKeywordSet matched;
    int failures = 0;
    // With retry, a failure sends the scan back to the first slot, since the new marks can change
    // the match of slots already answered. The answers so far are cleared for the same reason.
    auto scan = [&](bool retry) {
        for (int slot = 0; slot < kShaderTypeCount; ++slot)
        {
            outSubPrograms[slot] = nullptr;
            if (!m_Programs[slot])
                continue;
            int status = Program::kLookupOK;
            outSubPrograms[slot] = m_Programs[slot]->FindSubProgram(shader, pass, requested, matched, status);
            if (status != Program::kLookupDeviceFailure)
                continue;
            MarkFailedEverywhere(requested, matched);
            for (int i = 0; i < kShaderTypeCount; ++i)
                outSubPrograms[i] = nullptr;
            ++failures;
            // The loop's increment turns -1 into 0. At the tenth failure there is no restart, but
            // the remaining slots are still visited and may fail too, so the count can pass ten;
            // hence the >= below.
            if (retry && failures < kMaxFailureRetries)
                slot = -1;
        }
    };
    scan(true);

    bool limitReached = failures >= kMaxFailureRetries;
    if (failures > 0)
    {
        for (Program* program : m_Programs)
            if (program)
                for (const ShaderKeywordSet& set : program->GetFailedKeywordSets())
                    m_UnsupportedKeywordSets.push_back(set);
        RemoveUnsupportedVariants();
        // The removal may have destroyed variants the scan returned (a cached answer whose
        // keywords were marked by another slot's failure): look up once more in the emptied
        // caches, and count a new failure as reaching the limit.
        const int before = failures;
        scan(false);
        if (failures != before)
            limitReached = true;
    }

    // Failures alone do not bring in the error shader: when a retry found other variants and no
    // program ran out of them, those are used.
    bool substitute = failures > 0 && (m_Unsupported || limitReached);
    if (!substitute && !outSubPrograms[kShaderVertex] && outSubPrograms[kShaderFragment])
    {
        // OpenGL ES cannot draw with a fragment stage alone, so a missing vertex variant also
        // leads to substitution.
        GpuProgram* fragment = outSubPrograms[kShaderFragment]->GetGpuProgram();
        substitute = fragment && fragment->GetProgramKind() == kGLESProgramKind;
    }
    if (substitute)
    {
        // The error pass is used without keyword matching: each slot takes its first variant, with
        // the GPU program created on the spot. Without an error pass all slots stay null.
        const PassState* error = g_Services.getErrorShaderPassState ? g_Services.getErrorShaderPassState() : nullptr;
        for (int slot = 0; slot < kShaderTypeCount; ++slot)
        {
            outSubPrograms[slot] = nullptr;
            Program* program = error ? error->m_Programs[slot] : nullptr;
            if (program && program->GetVariantCount() > 0)
            {
                outSubPrograms[slot] = program->GetSubProgram(0);
                outSubPrograms[slot]->EnsureGpuProgram();
            }
        }
    }
    // A shader enters at most one queue per lookup; failures take precedence over substitution.
    if (failures > 0)
    {
        if (g_Services.queueShaderWithFailedVariants)
            g_Services.queueShaderWithFailedVariants(shader);
    }
    else if (substitute && g_Services.queueShaderForErrorShader)
        g_Services.queueShaderForErrorShader(shader);
    return failures == 0 && !substitute;
}

// The generation is global, so a change in any program makes this memo stale too. The memo's raw
// SubProgram pointers depend on that: RemoveVariants and the Program destructor advance the
// generation whenever they destroy variants.
inline void PassState::FindSubProgramsMemo(Shader* shader, const Pass* pass, const ShaderPassContext& context)
{
    // One test for the three words, as the hit is the rule.
    const uint64_t differs = (m_Memo.generation ^ GetVariantGeneration()) |
                             (m_Memo.keywords.GetWord(0) ^ context.keywords.GetWord(0)) |
                             (m_Memo.keywords.GetWord(1) ^ context.keywords.GetWord(1));
    if (__builtin_expect(differs == 0, 1))
        return;
    RefreshVariantMemo(shader, pass, context);
}

// The lookup writes straight into the memo, and Apply binds from it even when the result is not
// kept. Generation 0 marks it stale meanwhile, as the counter starts at 1.
void PassState::RefreshVariantMemo(Shader* shader, const Pass* pass, const ShaderPassContext& context)
{
    // A failed or substituted lookup has side effects every time (repair queues, retries):
    // it is answered afresh, never remembered.
    m_Memo.generation = 0;
    const bool clean = LookUpSubPrograms(shader, pass, context, m_Memo.subPrograms);
    m_Memo.stages = GpuProgramStages();
    m_Memo.channels = m_Memo.subPrograms[kShaderVertex] ? &m_Memo.subPrograms[kShaderVertex]->GetChannels() : nullptr;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
        if (SubProgram* sub = m_Memo.subPrograms[slot])
        {
            m_Memo.stages.programs[slot] = sub->GetGpuProgram();
            m_Memo.stages.params[slot] = &sub->GetParams();
        }
    if (clean && !IsVariantCacheEmptyKey(context.keywords))
    {
        m_Memo.keywords = context.keywords;
        // Read after the lookup, which may itself create GPU programs and so advance the counter;
        // a value read before it would already be out of date.
        m_Memo.generation = GetVariantGeneration();
    }
}

inline const PassDeviceStates& PassState::FindDeviceStates(int32_t key, const ShaderPropertySheet* sheet,
                                                           const ShaderPropertySheet* globalSheet)
{
    // Materials draw pass after pass with one key: the entry found last is tried first.
    const size_t last = m_LastDeviceStates;
    // Passes with undeclared properties may not take this shortcut: their key depends on the
    // current property values and is known only after PrepareStateKey.
    if (__builtin_expect(!m_UsesUndeclaredProperties && last < m_DeviceStates.size() &&
                             m_DeviceStates[last].key == key,
                         1))
        return m_DeviceStates[last];
    return SearchDeviceStates(PrepareStateKey(key, sheet, globalSheet));
}

namespace
{
// Off the hot path, so that applying on a main-thread device keeps a small frame.
__attribute__((noinline)) void BindProgramsThreadable(GfxDevice& device, SubProgram* const* subPrograms,
                                                      const ShaderPropertySheet* sheet, ShaderPassContext& context)
{
    GpuProgramStages stages;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const uint8_t* values[kShaderTypeCount];
    // SetShaders takes the sheet by reference, so a null sheet is replaced by one shared empty
    // sheet.
    static const ShaderPropertySheet kEmptySheet;
    GraphicsHelper::SetShaders(buffer, stages.programs, stages.params, values, subPrograms,
                               sheet ? *sheet : kEmptySheet, context);
    static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(stages, values);
}
} // namespace

// Guarantees SearchDeviceStates at least one entry. With undeclared properties the caller's key
// gives way to a hash of the pass's own values, whose entry is made on first use; otherwise an
// entry is made only when the list is empty.
int32_t PassState::PrepareStateKey(int32_t key, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet)
{
    if (m_UsesUndeclaredProperties)
    {
        key = int32_t(ComputeStateKey(m_StatePropertyIds, sheet, globalSheet));
        GetDeviceStates(key, sheet, globalSheet);
    }
    if (m_DeviceStates.empty())
        GetDeviceStates(key, sheet, globalSheet);
    return key;
}

const ShaderChannelBindings* PassState::Apply(int32_t key, const ShaderPropertySheet* sheet, ShaderPassContext& context,
                                              Shader* shader, const Pass* pass)
{
    FindSubProgramsMemo(shader, pass, context);

    GfxDevice& device = GetGfxDevice();
    if (device.IsThreadable())
        BindProgramsThreadable(device, m_Memo.subPrograms, sheet, context);
    else
        device.SetShadersMainThread(m_Memo.stages, sheet, &context.properties);

    // Nothing below appends an entry, so the reference holds until the end of the call.
    const PassDeviceStates& entry = FindDeviceStates(key, sheet, &context.properties);
    device.SetBlendState(entry.blend);
    device.SetDepthState(entry.depth);
    device.SetRasterState(entry.raster);
    const int ref = TruncateToInt32Saturated(Evaluate(stencilRef, sheet, &context.properties));
    // Without fullStencilState only the reference is passed on, and the entry's stencil object is
    // not bound.
    if (context.fullStencilState)
        device.SetStencilState(entry.stencil, ref);
    else
        device.SetExtraStencilRefBits(uint32_t(ref));

    return m_Memo.channels;
}

// An unknown key gets the first entry, so the list must not be empty. When the caller's keys are
// used, each one needs its entry from GetDeviceStates beforehand to get states of its own. The
// remembered index moves only on a hit.
const PassDeviceStates& PassState::SearchDeviceStates(int32_t key)
{
    for (size_t i = 0; i < m_DeviceStates.size(); ++i)
        if (m_DeviceStates[i].key == key)
        {
            m_LastDeviceStates = i;
            return m_DeviceStates[i];
        }
    return m_DeviceStates[0];
}

// Only the values are hashed, not the IDs, so keys are comparable only for the same list in the
// same order. Three IDs hash 12 bytes, and since the bits count, 0.0 and -0.0 give different keys.
uint32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* sheet,
                         const ShaderPropertySheet* globalSheet)
{
    if (ids.empty())
        return 0;
    float stackValues[kStackStateValues];
    dynamic_array<float> heapValues(kMemTempAlloc);
    float* values = stackValues;
    if (ids.size() > kStackStateValues)
    {
        heapValues.resize_uninitialized(ids.size());
        values = heapValues.data();
    }
    for (size_t i = 0; i < ids.size(); ++i)
    {
        ValuePair pair;
        pair.propertyId = ids[i];
        values[i] = Evaluate(pair, sheet, globalSheet);
    }
    return MurmurHash2(values, ids.size() * sizeof(float), kStateKeySeed);
}
} // namespace Lumeric
