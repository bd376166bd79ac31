#pragma once
// A list of shaders with the variants (keywords and pass type) to create ahead of their first
// use: warming up draws one invisible triangle with each, so that the device builds the
// programs before the game needs them.
#include <cstdint>
#include <vector>

#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
class ShaderPropertySheet;
struct ShaderPassContext;

namespace Lumeric
{
class ParsedShader;
}

class ShaderVariantCollection
{
public:
    struct Variant
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0; ///< a light-mode index, 0 to 11
    };
    struct ShaderEntry
    {
        Lumeric::ParsedShader* shader = nullptr;
        const ShaderPropertySheet* defaultProperties = nullptr;
        Shader* asset = nullptr; ///< for the repair lists, may be null
        std::vector<Variant> variants;
    };

    void AddShader(const ShaderEntry& entry) { m_Shaders.push_back(entry); }
    const std::vector<ShaderEntry>& GetShaders() const { return m_Shaders; }
    bool IsWarmedUp() const { return m_WarmedUp; }

    /// Once per collection, and only when it lists a shader.
    void WarmUp(ShaderPassContext& context);

private:
    std::vector<ShaderEntry> m_Shaders;
    bool m_WarmedUp = false;
};
