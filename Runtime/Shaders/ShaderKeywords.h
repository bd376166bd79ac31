#pragma once
// Keywords select shader variants. Each name gets an index 0..127 from one process-wide
// registry in order of first use; indices 0..30 are fixed built-ins registered first. A set
// of keywords is 128 bits, compared and combined as two words.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"

typedef int32_t ShaderKeyword;

enum
{
    kMaxShaderKeywords = 128,
    kBuiltinShaderKeywordCount = 31,
    kShaderKeywordShadowsDepth = 6,
    kShaderKeywordShadowsScreen = 7,
    kShaderKeywordShadowsCube = 8,
    kShaderKeywordShadowsNative = 11,
};

class ShaderKeywordSet
{
public:
    void Enable(ShaderKeyword k) { m_Bits[k >> 6] |= uint64_t(1) << (k & 63); }
    void Disable(ShaderKeyword k) { m_Bits[k >> 6] &= ~(uint64_t(1) << (k & 63)); }
    bool IsEnabled(ShaderKeyword k) const { return (m_Bits[k >> 6] >> (k & 63)) & 1; }
    void Reset() { m_Bits[0] = m_Bits[1] = 0; }
    bool IsEmpty() const { return (m_Bits[0] | m_Bits[1]) == 0; }
    int Count() const { return __builtin_popcountll(m_Bits[0]) + __builtin_popcountll(m_Bits[1]); }
    uint64_t GetWord(int i) const { return m_Bits[i]; }
    void SetWord(int i, uint64_t bits) { m_Bits[i] = bits; }

    bool operator==(const ShaderKeywordSet& o) const { return m_Bits[0] == o.m_Bits[0] && m_Bits[1] == o.m_Bits[1]; }
    bool operator!=(const ShaderKeywordSet& o) const { return !(*this == o); }

    /// Splits at single spaces (empty pieces skipped) and enables each name, registering
    /// new ones.
    static ShaderKeywordSet FromString(const char* text);
    /// The names of the set's keywords in byte-wise order.
    static void ToNames(const ShaderKeywordSet& set, dynamic_array<const char*>& outNames);
    /// Those names joined by single spaces; "" for an empty set.
    static void ToString(const ShaderKeywordSet& set, EngineString& outText);

private:
    uint64_t m_Bits[2] = {0, 0};
};

/// Creates the registry with the built-ins; a second call does nothing.
void InitializeShaderKeywords();
void CleanupShaderKeywords();
/// A registered name's index, else the next index; at 128 keywords the overflow is logged once
/// and 127 returned without registering the name.
ShaderKeyword GetShaderKeywordIndex(const char* name);
/// "" for an index nothing is registered under.
const char* GetShaderKeywordName(ShaderKeyword index);
/// The number of registered keywords.
int GetShaderKeywordCount();
