/*
 * Slides a texture across its renderer by adding speed times frame time to a stored offset in each
 * Update and writing the sum to the material. The running position lives in the component, not in
 * the material, and the constructor supplies the starting speed and the name of the texture
 * property.
 */
#include "Managed/Game/World/TextureScroll.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_MainTexture("_MainTex");

void TextureScroll_ctor(TextureScroll* self)
{
    self->scrollSpeed = M::Vector2{1, 0};
    self->textureProperty = s_MainTexture.Get();
}
} // namespace

void TextureScroll_Update(TextureScroll* self)
{
    const float dt = M::Time_get_deltaTime();
    // With the default speed of (1, 0) and a frame of 0.02 s, x grows by 0.02 and y stays as it
    // is.
    self->textureOffset.x += self->scrollSpeed.x * dt;
    self->textureOffset.y += self->scrollSpeed.y * dt;
    M::Renderer* renderer = M::Component_GetComponent<M::Renderer>(self);
    if (!M::Object_op_Implicit(renderer))
        quarn_throw_null_reference();
    // The offset has already advanced here, so a renderer that is enabled again continues where
    // the scroll would have been, not where it was hidden.
    if (!M::Renderer_get_enabled(renderer))
        return;
    M::Material* material = M::Renderer_get_sharedMaterial(renderer);
    if (!M::Object_op_Implicit(material))
        quarn_throw_null_reference();
    M::Material_SetTextureOffset(material, self->textureProperty, self->textureOffset);
}

void DeclareTextureScroll(QuarnImage* image)
{
    s_MainTexture.Declare();
    QuarnDeclareClass<TextureScroll>(image, "", "TextureScroll")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("scrollSpeed", &TextureScroll::scrollSpeed)
        .Field("textureProperty", &TextureScroll::textureProperty)
        .Field("textureOffset", &TextureScroll::textureOffset)
        .Method(".ctor", &TextureScroll_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Update", &TextureScroll_Update, kQuarnMethodPrivate);
}
} // namespace Game
