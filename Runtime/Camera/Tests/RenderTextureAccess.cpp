// The real render-texture class for the camera's rendering tests, whose shared fixture stands
// a plain record in for targets: the pool's textures are reached only through here.
#include "Runtime/Camera/Tests/RenderTextureAccess.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"

void StartRenderTexturesForTest()
{
    if (!Object::GetClassRTTI(ClassID(RenderTexture)))
    {
        RegisterClass_RenderTexture();
        Object::BuildDerivationTable();
    }
    InitializeClass_Texture();
    CreateRenderTexturePool();
}

void StopRenderTexturesForTest()
{
    DestroyRenderTexturePool();
    CleanupClass_Texture();
}

std::string RenderTextureName(const RenderTexture* texture)
{
    return texture ? texture->GetName() : std::string();
}

std::string ActiveRenderTextureName()
{
    return RenderTextureName(RenderTexture::GetActive(0));
}
