#pragma once
// TextureStepper: each ShowNextTexture (called by name) shows the next of its textures on its
// renderer's own material instance; once the list is used up it stays on the last one.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Renderer.h"

namespace Game
{
struct TextureStepper : OrvexEngine::MonoBehaviour
{
    QuarnArray* textures; ///< Texture[]
    int32_t nextIndex;
    OrvexEngine::Renderer* targetRenderer;
};

void DeclareTextureStepper(QuarnImage* image);
} // namespace Game
