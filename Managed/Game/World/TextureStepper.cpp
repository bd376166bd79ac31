/*
 * Steps a renderer through an array of textures, one for each ShowNextTexture call. Start must run
 * first, as it finds the renderer that the later calls write to, and nextIndex carries the
 * position from call to call.
 */
#include "Managed/Game/World/TextureStepper.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Texture.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

void TextureStepper_Start(TextureStepper* self)
{
    self->targetRenderer = M::Component_GetComponent<M::Renderer>(self);
}

void TextureStepper_ShowNextTexture(TextureStepper* self)
{
    if (!self->textures)
        quarn_throw_null_reference();
    // With three textures, the calls at index 0, 1 and 2 each set one and the call at 3 returns
    // here. An empty array returns at once, while a null one raises above.
    if (self->nextIndex == quarn_array_length(self->textures))
        return;
    quarn_array_check_index(self->textures, self->nextIndex);
    M::Texture* texture = *static_cast<M::Texture**>(
        quarn_array_element_address(self->textures, int32_t(sizeof(M::Texture*)), self->nextIndex));
    if (!self->targetRenderer)
        quarn_throw_null_reference();
    // The renderer's own instance: the shared material the other renderers use stays as it is.
    M::Material* material = M::Renderer_get_material(self->targetRenderer);
    if (!material)
        quarn_throw_null_reference();
    M::Material_set_mainTexture(material, texture);
    // Advances last, so a call that raises for a missing renderer or material leaves the same
    // texture next in line.
    ++self->nextIndex;
}
} // namespace

void DeclareTextureStepper(QuarnImage* image)
{
    QuarnDeclareClass<TextureStepper>(image, "", "TextureStepper")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("textures", QUARN_OFFSETOF(TextureStepper, textures),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Texture>, 1)))
        .Field("nextIndex", &TextureStepper::nextIndex)
        .Field("targetRenderer", &TextureStepper::targetRenderer)
        .Method("Start", &TextureStepper_Start, kQuarnMethodPrivate)
        .Method("ShowNextTexture", &TextureStepper_ShowNextTexture);
}
} // namespace Game
