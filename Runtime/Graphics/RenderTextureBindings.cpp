/*
 * Connects script objects to native render textures. The size, sRGB, depth and format calls
 * resolve the wrapper and make one call on its texture, while creation produces a texture first
 * and then ties the given wrapper to it. Setters must run before the texture has a surface,
 * because it refuses these changes afterwards.
 */
#include "Runtime/Graphics/RenderTextureBindings.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ObjectTable.h"

void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectPtr wrapper)
{
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetSurfaceHint(true);
    texture->Reset();
    // With a null wrapper the texture stays unbound but is still awoken below.
    if (wrapper)
        BindScriptingWrapper(wrapper, texture);
    texture->AwakeAfterLoad(4);
}

int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<RenderTexture>(self)->GetDataWidth();
}

int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<RenderTexture>(self)->GetDataHeight();
}

void RenderTexture_CUSTOM_Internal_SetWidth(ScriptingObjectPtr self, int32_t width)
{
    ResolveScriptingWrapper<RenderTexture>(self)->SetWidth(width);
}

void RenderTexture_CUSTOM_Internal_SetHeight(ScriptingObjectPtr self, int32_t height)
{
    ResolveScriptingWrapper<RenderTexture>(self)->SetHeight(height);
}

void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB)
{
    ResolveScriptingWrapper<RenderTexture>(self)->SetSRGBReadWrite(sRGB);
}

void RenderTexture_Set_Custom_PropDepth(ScriptingObjectPtr self, int32_t bits)
{
    // For example, 0 gives format 0, 16 gives 1 and 17 already gives 2.
    ResolveScriptingWrapper<RenderTexture>(self)->SetDepthFormat(bits <= 0 ? 0 : bits <= 16 ? 1 : 2);
}

void RenderTexture_Set_Custom_PropFormat(ScriptingObjectPtr self, int32_t format)
{
    ResolveScriptingWrapper<RenderTexture>(self)->SetColorFormat(format);
}

// Accepts the value and ignores it; the wrapper is not resolved, so a null one raises nothing
// here.
void RenderTexture_Set_Custom_PropIsPowerOfTwo(ScriptingObjectPtr, bool) {}
