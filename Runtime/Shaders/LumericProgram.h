#pragma once
// The compiled variants of one program slot of a pass. A variant is chosen for the active
// keywords by a score (keywords shared minus sixteen per keyword the request lacks), cached
// per requested set; variants that fail on the device are excluded from then on. A variant
// creates its device program on first use and drops its code once it has one.
#include <atomic>
#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GpuProgram;
class Shader;

/// The name of the shader being loaded, which new sub-programs take for the device's messages.
const char* GetCurrentShaderName();
void SetCurrentShaderName(const char* name);

namespace Lumeric
{
class Pass;

namespace detail
{
extern std::atomic<uint64_t> g_VariantGeneration;
}
/// Grows with every change that can alter which variant a lookup answers or the device
/// program it carries: a pass that remembers its last answer checks it against this.
inline uint64_t GetVariantGeneration() { return detail::g_VariantGeneration.load(std::memory_order_relaxed); }
inline void AdvanceVariantGeneration() { detail::g_VariantGeneration.fetch_add(1, std::memory_order_relaxed); }

class SubProgram
{
public:
    /// An empty variant of no type.
    SubProgram();
    SubProgram(int gpuProgramType, const dynamic_array<uint8_t>& code, const dynamic_array<int32_t>* usedPropertyIds);
    /// The device destroys the device program first, then the layout goes.
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    /// Creates the device program when there is none; code and name go once it exists.
    void EnsureGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    void SetGpuProgram(GpuProgram* program)
    {
        m_GpuProgram = program;
        AdvanceVariantGeneration();
    }
    GpuProgramParameters& GetParams() { return m_Params; }
    const ShaderChannelBindings& GetChannels() const { return m_Channels; }
    ShaderChannelBindings& GetChannelsForWrite() { return m_Channels; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    int GetGpuProgramType() const { return m_GpuProgramType; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    const EngineString& GetShaderName() const { return m_ShaderName; }

private:
    GpuProgramParameters m_Params;
    ShaderChannelBindings m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    int32_t m_GpuProgramType = -1;
    dynamic_array<uint8_t> m_Code;
    EngineString m_ShaderName;
    const dynamic_array<int32_t>* m_UsedPropertyIds = nullptr;
};

/// Only the first word takes part, as the cache has always hashed.
struct KeywordSetHash
{
    size_t operator()(const ShaderKeywordSet& set) const
    {
        uint64_t h = set.GetWord(0);
        h = h + (h << 12) + 0x7ED55D16u;
        h = h ^ (h >> 19) ^ 0xC761C23Cu;
        h = h + (h << 5) + 0x165667B1u;
        return size_t(h);
    }
};

/// The cache's empty-slot marker: every bit of the first word, none of the second.
inline ShaderKeywordSet GetVariantCacheEmptyKey()
{
    ShaderKeywordSet key;
    key.SetWord(0, ~uint64_t(0));
    return key;
}
inline bool IsVariantCacheEmptyKey(const ShaderKeywordSet& set)
{
    return set.GetWord(0) == ~uint64_t(0) && set.GetWord(1) == 0;
}

class Program : public ThreadSharedObject
{
public:
    enum LookupStatus
    {
        kLookupOK = 0,
        kLookupDeviceFailure = 2,
    };
    typedef google::dense_hash_map<ShaderKeywordSet, SubProgram*, KeywordSetHash> LookupCache;

    Program(int reserveCount, int stage);
    ~Program() override;

    /// Keeps the variant unless its device program was created and failed (kept anyway on the
    /// null device); a dropped variant's keywords are marked failed.
    void AddSubProgram(SubProgram* subProgram);
    void UpdateShadowFlag();
    void MarkFailed(const ShaderKeywordSet& keywords);
    /// Destroys every variant whose keywords are listed; the cache is emptied.
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets);
    bool HasVariants() const { return m_HasVariants && !m_SubPrograms.empty(); }
    bool HasShadowVariants() const { return m_HasShadowVariants; }

    /// The index of the best-scoring variant not excluded, -1 when none.
    static int MatchVariant(const ShaderKeywordSet& requested, const dynamic_array<ShaderKeywordSet>& variantSets,
                            const dynamic_array<ShaderKeywordSet>& exclusions);
    /// The variant for the requested keywords (null allowed); status 2 reports a variant whose
    /// device program failed, which is not cached.
    SubProgram* FindSubProgram(const Shader* shader, const Pass* pass, const ShaderKeywordSet& requested,
                               ShaderKeywordSet& outMatched, int& outStatus)
    {
        // Cache hits answer inline: this runs for every slot of every pass drawn.
        outStatus = kLookupOK;
        if (m_GpuProgramId == -1 && m_SubPrograms.empty())
        {
            outMatched = requested;
            return nullptr;
        }
        if (!IsVariantCacheEmptyKey(requested))
        {
            LookupCache::const_iterator it = m_LookupCache.find(requested);
            if (it != m_LookupCache.end())
            {
                outMatched = it->second ? it->second->GetKeywords() : requested;
                return it->second;
            }
        }
        return MatchAndCache(requested, outMatched, outStatus);
    }

    int GetGpuProgramId() const { return m_GpuProgramId; }
    void SetGpuProgramId(int id)
    {
        m_GpuProgramId = id;
        AdvanceVariantGeneration();
    }
    int GetStage() const { return m_Stage; }
    int GetVariantCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[size_t(index)]; }
    const dynamic_array<ShaderKeywordSet>& GetKeywordSets() const { return m_KeywordSets; }
    const dynamic_array<ShaderKeywordSet>& GetFailedKeywordSets() const { return m_FailedKeywordSets; }
    const LookupCache& GetLookupCache() const { return m_LookupCache; }

private:
    SubProgram* MatchAndCache(const ShaderKeywordSet& requested, ShaderKeywordSet& outMatched, int& outStatus);

    dynamic_array<SubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_KeywordSets;
    LookupCache m_LookupCache;
    int32_t m_GpuProgramId = -1;
    int32_t m_Stage;
    dynamic_array<ShaderKeywordSet> m_FailedKeywordSets;
    uint8_t m_HasVariants = 0;
    uint8_t m_HasShadowVariants = 0;
};
} // namespace Lumeric
