/*
 * Gives access to the graphics settings manager and ties two things to its class: the render
 * manager's lifetime and the player's shader warm-up service. The service looks the manager up
 * when it is called, not when it is installed, so installing it does not need the settings to be
 * loaded. Warm-up then passes each resolved collection to a hook, and does nothing while that hook
 * is empty.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(GraphicsSettings)

GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

void GraphicsSettings::ResetFromContext()
{
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
    m_ShaderSettings.useScreenSpaceShadows = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int kind)
{
    switch (kind)
    {
    case kDeferredReflections:
        return m_DeferredReflections;
    case kLegacyDeferredLighting:
        return m_LegacyDeferred;
    default:
        return m_Deferred;
    }
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int kind) const
{
    // Casting const away lets one switch serve both forms; the other overload only picks a member
    // and writes nothing.
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSettings(kind);
}

void GraphicsSettings::WarmupPreloadedShaders()
{
    const auto warmUp = GetGraphicsSettingsHooks().warmUpShaderVariantCollection;
    if (!warmUp)
        return;
    // By index: a load through the persistent manager may run arbitrary awake code.
    for (size_t i = 0; i < m_PreloadedShaders.size(); i++)
        if (Object* collection = m_PreloadedShaders[i].Resolve())
            warmUp(*collection);
}

GraphicsSettingsHooks& GetGraphicsSettingsHooks()
{
    static GraphicsSettingsHooks s_Hooks;
    return s_Hooks;
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    Object* manager = GetManagerByIndex(ManagerContext::kGraphicsSettings);
    // The class is checked before the cast, so a slot holding another kind of object answers null,
    // just like an empty one.
    return manager && manager->IsDerivedFrom(ClassID(GraphicsSettings))
               ? static_cast<GraphicsSettings*>(manager)
               : nullptr;
}

GraphicsSettings& GetGraphicsSettings()
{
    return *GetGraphicsSettingsPtr();
}

namespace
{
void WarmupPreloadedShadersService()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmupPreloadedShaders();
}
} // namespace

void InitializeClass_GraphicsSettings()
{
    CreateRenderManager();
    GetPlayerServices().warmupPreloadedShaders = &WarmupPreloadedShadersService;
}

void CleanupClass_GraphicsSettings()
{
    // Cleared only while it is still this function, so a service installed by other code in the
    // meantime is kept.
    if (GetPlayerServices().warmupPreloadedShaders == &WarmupPreloadedShadersService)
        GetPlayerServices().warmupPreloadedShaders = nullptr;
    DestroyRenderManager();
}
