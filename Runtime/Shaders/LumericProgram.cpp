/*
 * Owns a program's variants and chooses one for a requested keyword set. MatchAndCache scores the
 * stored sets, creates the winner's GPU program on first use and caches the answer; a variant the
 * device refuses is marked failed, and later matches pass over it. Changes that could make a
 * remembered variant wrong advance a global generation, which tells holders of earlier answers to
 * look again.
 */
#include "Runtime/Shaders/LumericProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace
{
// Variants copy this name when they are constructed, so it has to be set before they are made.
EngineString g_CurrentShaderName;

bool IsNullDevice() { return GetGfxDevice().GetRenderer() == kGfxRendererNull; }

bool Contains(const dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    for (const ShaderKeywordSet& s : sets)
        if (s == set)
            return true;
    return false;
}

int CountBits(uint64_t a, uint64_t b) { return __builtin_popcountll(a) + __builtin_popcountll(b); }
} // namespace

const char* GetCurrentShaderName() { return g_CurrentShaderName.c_str(); }
void SetCurrentShaderName(const char* name) { g_CurrentShaderName = name ? name : ""; }

namespace Lumeric
{
namespace detail
{
std::atomic<uint64_t> g_VariantGeneration{1}; // 0 never names a state
}

SubProgram::SubProgram() : m_Code(kMemShader) {}

SubProgram::SubProgram(int gpuProgramType, const dynamic_array<uint8_t>& code,
                       const dynamic_array<int32_t>* usedPropertyIds)
    : m_GpuProgramType(gpuProgramType), m_Code(kMemShader), m_ShaderName(GetCurrentShaderName()),
      m_UsedPropertyIds(usedPropertyIds)
{
    m_Code.assign(code.begin(), code.end());
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram)
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
    m_GpuProgram = nullptr;
}

// Creation waits until the variant is first needed. If it fails, code and name are kept, so the
// next call tries again; once it succeeds both are dropped.
void SubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram)
        return;
    // The device reads the code as text; a terminator past the end keeps it from running on.
    dynamic_array<char> source(kMemTempAlloc);
    source.assign(reinterpret_cast<const char*>(m_Code.begin()), reinterpret_cast<const char*>(m_Code.end()));
    source.push_back('\0');
    GpuProgramCreationHolder holder(m_Code.data(), m_ShaderName.c_str());
    GfxDevice& device = GetGfxDevice();
    m_GpuProgram = device.CreateGpuProgram(m_GpuProgramType, source.data(), &holder);
    if (!m_GpuProgram)
        return;
    // Answers remembered while the GPU program was still null have to be looked up again.
    AdvanceVariantGeneration();
    device.SetGpuProgramName(m_GpuProgram, m_ShaderName.c_str());
    if (holder.HasParams() && &holder.GetParams() != &m_Params)
        m_Params = holder.GetParams();
    if (holder.HasChannelBindings())
        m_Channels = holder.GetChannelBindings();
    m_Code = dynamic_array<uint8_t>(kMemShader);
    m_ShaderName.clear();
}

Program::Program(int reserveCount, int stage) : m_Stage(stage)
{
    m_SubPrograms.reserve(size_t(reserveCount));
    m_KeywordSets.reserve(size_t(reserveCount));
    // The cache needs its empty marker before the first insertion.
    m_LookupCache.set_empty_key(GetVariantCacheEmptyKey());
}

Program::~Program()
{
    // Others may hold pointers to these variants, so the generation moves before they are
    // destroyed.
    AdvanceVariantGeneration();
    GfxDevice& device = GetGfxDevice();
    for (SubProgram* sub : m_SubPrograms)
        device.DestroySubProgram(sub);
}

// Takes ownership of the variant. One without a GPU program yet is accepted and judged when first
// matched; one the device has already refused is deleted, leaving only its keywords in the failed
// list. The null device accepts both.
void Program::AddSubProgram(SubProgram* subProgram)
{
    AdvanceVariantGeneration();
    m_HasVariants = 1;
    GpuProgram* gpu = subProgram->GetGpuProgram();
    if (!gpu || gpu->IsSupported() || IsNullDevice())
    {
        // The two arrays run in parallel: index i has to name the same variant in both.
        m_SubPrograms.push_back(subProgram);
        m_KeywordSets.push_back(subProgram->GetKeywords());
        return;
    }
    m_FailedKeywordSets.push_back(subProgram->GetKeywords());
    ORVEX_DELETE(subProgram, kMemShader);
}

void Program::UpdateShadowFlag()
{
    m_HasShadowVariants = 0;
    for (const ShaderKeywordSet& set : m_KeywordSets)
        if (set.IsEnabled(kShaderKeywordShadowsDepth) || set.IsEnabled(kShaderKeywordShadowsScreen) ||
            set.IsEnabled(kShaderKeywordShadowsCube))
            m_HasShadowVariants = 1;
}

void Program::MarkFailed(const ShaderKeywordSet& keywords)
{
    if (!Contains(m_FailedKeywordSets, keywords))
    {
        m_FailedKeywordSets.push_back(keywords);
        AdvanceVariantGeneration();
    }
}

// Clears the cache first because it holds raw pointers to the variants about to be destroyed.
void Program::RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets)
{
    m_LookupCache.clear();
    AdvanceVariantGeneration();
    GfxDevice& device = GetGfxDevice();
    for (const ShaderKeywordSet& remove : keywordSets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (m_KeywordSets[i] != remove)
            {
                ++i;
                continue;
            }
            device.DestroySubProgram(m_SubPrograms[i]);
            // The last variant fills the gap and i stays put so that it is tested too: removing A
            // from A, B, C leaves C, B, and C is checked next. Order is not kept.
            m_SubPrograms[i] = m_SubPrograms[m_SubPrograms.size() - 1];
            m_KeywordSets[i] = m_KeywordSets[m_KeywordSets.size() - 1];
            m_SubPrograms.pop_back();
            m_KeywordSets.pop_back();
        }
    }
}

// Each shared keyword scores 1 and each keyword the request lacks costs 16; requested keywords the
// variant lacks cost nothing. For a request of A, B, C, the variant A, B scores 2 and A, B, C, D
// scores 3 - 16 = -13, so A, B wins. On a tie the earlier variant stays. Returns -1 when there are
// no variants or all are excluded.
int Program::MatchVariant(const ShaderKeywordSet& requested, const dynamic_array<ShaderKeywordSet>& variantSets,
                          const dynamic_array<ShaderKeywordSet>& exclusions)
{
    int best = -1;
    int32_t bestScore = INT32_MIN;
    const uint64_t r0 = requested.GetWord(0), r1 = requested.GetWord(1);
    for (size_t i = 0; i < variantSets.size(); ++i)
    {
        const uint64_t v0 = variantSets[i].GetWord(0), v1 = variantSets[i].GetWord(1);
        const int32_t score = CountBits(v0 & r0, v1 & r1) - 16 * CountBits(v0 & ~r0, v1 & ~r1);
        if (score > bestScore && !Contains(exclusions, variantSets[i]))
        {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

SubProgram* Program::MatchAndCache(const ShaderKeywordSet& requested, ShaderKeywordSet& outMatched, int& outStatus)
{
    outMatched = requested;
    // The cache cannot hold its own empty marker: such a request is scored every time.
    const bool cacheable = !IsVariantCacheEmptyKey(requested);
    SubProgram* result = nullptr;
    const int index = MatchVariant(requested, m_KeywordSets, m_FailedKeywordSets);
    if (index >= 0 && m_SubPrograms[size_t(index)])
    {
        result = m_SubPrograms[size_t(index)];
        outMatched = m_KeywordSets[size_t(index)];
        result->EnsureGpuProgram();
        GpuProgram* gpu = result->GetGpuProgram();
        if ((!gpu || !gpu->IsSupported()) && !IsNullDevice())
        {
            // Marking the matched set keeps MatchVariant from choosing this variant again, so a
            // retry reaches the next best one. The failure is returned without being cached.
            MarkFailed(requested);
            MarkFailed(outMatched);
            m_HasVariants = 1;
            outStatus = kLookupDeviceFailure;
            return result;
        }
    }
    // A null result is cached as well, so a request without a match is not scored again.
    if (cacheable)
        m_LookupCache[requested] = result;
    return result;
}
} // namespace Lumeric
