/*
 * Forwards script property calls to the native Renderer: Resolve turns the script object into a
 * Renderer reference, one accessor does the work, and a material result is handed back as a script
 * wrapper that is created if none exists yet.
 */
#include "Runtime/Renderers/RendererBindings.h"

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
Renderer& Resolve(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Renderer>(self);
}
} // namespace

bool Renderer_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return Resolve(self).GetEnabled();
}

void Renderer_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value)
{
    Resolve(self).SetEnabled(value);
}

ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(Resolve(self).GetInstantiatedMaterial(0));
}

ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = Resolve(self);
    // With an empty material list there is no slot 0 to read, so the count is tested before
    // GetMaterial.
    if (renderer.GetMaterialCount() < 1)
        return nullptr;
    return GetOrCreateScriptingWrapper(static_cast<Material*>(renderer.GetMaterial(0)));
}

int32_t Renderer_Get_Custom_PropSortingLayerID(ScriptingObjectPtr self)
{
    return Resolve(self).GetSortingLayerID();
}

int32_t Renderer_Get_Custom_PropSortingOrder(ScriptingObjectPtr self)
{
    return Resolve(self).GetSortingOrder();
}
