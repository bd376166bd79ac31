/*
 * Lets animation curves read and swap the sprite held in SpriteRendererData. The binding accepts
 * one attribute, and its getter and setter work on instance IDs through the bound target pointer.
 * A single global instance is created and registered at start-up, then unregistered and deleted at
 * shut-down.
 */
#include "Runtime/Graphics/SpriteRendererSupport.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Sprite.h"

void SpriteRendererAnimationBinding::SetPPtrValue(const animation::BoundCurve& bind, int32_t instanceID) const
{
    static_cast<SpriteRendererData*>(bind.targetPtr)->SetSprite(instanceID);
}

int32_t SpriteRendererAnimationBinding::GetPPtrValue(const animation::BoundCurve& bind) const
{
    return static_cast<const SpriteRendererData*>(bind.targetPtr)->m_Sprite.GetInstanceID();
}

bool SpriteRendererAnimationBinding::GenerateBinding(const char* attribute, bool isPPtrCurve,
                                                     animation::GenericBinding& outBinding) const
{
    if (!isPPtrCurve || std::strcmp(attribute, "m_Sprite") != 0)
        return false;
    // With only one attribute accepted, 0 is enough; the getter and setter never look at it.
    outBinding.attribute = 0;
    return true;
}

ClassIDType SpriteRendererAnimationBinding::GetPPtrReferencedClassID(const animation::GenericBinding&) const
{
    return ClassID(Sprite);
}

namespace
{
SpriteRendererAnimationBinding* g_Binding = nullptr;
}

void InitializeSpriteRendererAnimationBinding()
{
    animation::AnimationBindingRegistry* registry = animation::GetAnimationBindingRegistry();
    // A repeated call keeps the existing binding, and a call made without a registry creates
    // nothing, so a later one can still succeed.
    if (!registry || g_Binding)
        return;
    g_Binding = ORVEX_NEW(SpriteRendererAnimationBinding, kMemAnimation)();
    registry->Register(ClassID(SpriteRenderer), kSpriteRendererBindingType, g_Binding);
}

void CleanupSpriteRendererAnimationBinding()
{
    if (!g_Binding)
        return;
    // Unregistering precedes the delete so the registry is not left with a dangling pointer, and
    // an entry that holds some other binding is left alone.
    if (animation::AnimationBindingRegistry* registry = animation::GetAnimationBindingRegistry())
        if (registry->Find(ClassID(SpriteRenderer), kSpriteRendererBindingType) == g_Binding)
            registry->Unregister(ClassID(SpriteRenderer), kSpriteRendererBindingType);
    ORVEX_DELETE(g_Binding, kMemAnimation);
    g_Binding = nullptr;
}

