/*
 * Owns the process-wide pass context: the start-up callback makes it, the clean-up callback
 * deletes it, and GetSharedPassContext makes it on demand through the same creation function.
 */
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Core/Startup/InitCleanupRegistry.h"

namespace
{
ShaderPassContext* g_SharedPassContext = nullptr;

void CreateSharedPassContext(void*)
{
    // Start-up after an on-demand creation keeps the existing context and what was set in it.
    if (g_SharedPassContext)
        return;
    g_SharedPassContext = ORVEX_NEW(ShaderPassContext, kMemShader)(kMemShader);
    g_SharedPassContext->fullStencilState = 1;
}

void DestroySharedPassContext(void*)
{
    if (g_SharedPassContext)
        ORVEX_DELETE(g_SharedPassContext, kMemShader);
    g_SharedPassContext = nullptr;
}

InitCleanupRegistrar s_Registrar(CreateSharedPassContext, DestroySharedPassContext, 0);
} // namespace

ShaderPassContext* GetSharedPassContextPtr() { return g_SharedPassContext; }

ShaderPassContext& GetSharedPassContext()
{
    CreateSharedPassContext(nullptr);
    return *g_SharedPassContext;
}
