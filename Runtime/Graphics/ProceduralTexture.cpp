/*
 * Constructs procedural textures and creates them at run time, leaving their pixels to be supplied
 * from elsewhere.
 */
#include "Runtime/Graphics/ProceduralTexture.h"

#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ProceduralTexture, Texture)

ProceduralTexture::ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode), m_BakedData(label), m_GeneratedData(label)
{
}

// The two byte buffers go with their arrays, then the Texture destructor runs.
ProceduralTexture::~ProceduralTexture() {}

ProceduralTexture* CreateProceduralTextureFromCode(int awakeMode, MemLabelIdentifier label)
{
    auto* texture = static_cast<ProceduralTexture*>(ProduceObjectOfClass<ProceduralTexture>(label, kCreateObjectDefault));
    Object::AllocateAndRegisterInstanceID(texture);
    // Awakening comes last, so that it works on fields Reset has already put in place.
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}
