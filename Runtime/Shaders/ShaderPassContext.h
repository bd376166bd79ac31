#pragma once
// The state a pass is applied in: the keywords that select program variants and the global
// shader properties read when a material lacks one. The process-wide context carries the
// global keywords and properties that scripts and the render loops set.
#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct ShaderPassContext
{
    int32_t leading = 0; ///< carried, never read here
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    uint8_t fullStencilState = 0;
    /// Set while a command buffer replays into this context.
    uint8_t commandBufferFlag = 0;

    ShaderPassContext() = default;
    explicit ShaderPassContext(MemLabelIdentifier label) : properties(label) {}

    /// The leading field, the keywords and the property contents; not fullStencilState.
    void CopyFrom(const ShaderPassContext& other)
    {
        leading = other.leading;
        keywords = other.keywords;
        properties.CopyFrom(other.properties);
    }
};

/// The global context (sheet under the Shader label, full stencil state on), made by the
/// start-up callbacks; null before them and after clean-up.
ShaderPassContext* GetSharedPassContextPtr();
/// The same, made on first use when start-up has not run (tools, tests).
ShaderPassContext& GetSharedPassContext();
