#pragma once
// TextureScroll: moves a texture of its renderer's shared material by a constant speed; the
// offset grows without wrapping.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace Game
{
struct TextureScroll : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Vector2 scrollSpeed;
    QuarnString* textureProperty;
    OrvexEngine::Vector2 textureOffset;
};

void TextureScroll_Update(TextureScroll* self);
void DeclareTextureScroll(QuarnImage* image);
} // namespace Game
