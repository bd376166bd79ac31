/*
 * Keeps one process-wide binding registry and searches it linearly by the pair of class ID and
 * binding type. GetAnimationBindingRegistry returns null until CreateAnimationBindingRegistry has
 * run, and again after DestroyAnimationBindingRegistry.
 */
#include "Runtime/Animator/Bindings/AnimationBinding.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace animation
{

namespace
{
AnimationBindingRegistry* g_Registry = nullptr;
}

void AnimationBindingRegistry::Register(ClassIDType classID, int32_t bindingType, IAnimationBinding* binding)
{
    for (Entry& entry : m_Entries)
        if (entry.classID == classID && entry.bindingType == bindingType)
        {
            entry.binding = binding;
            return;
        }
    m_Entries.push_back(Entry{classID, bindingType, binding});
}

void AnimationBindingRegistry::Unregister(ClassIDType classID, int32_t bindingType)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].classID == classID && m_Entries[i].bindingType == bindingType)
        {
            // Copies the last entry into the freed slot instead of shifting the rest, so order is
            // not kept: removing A from A, B, C leaves C, B. Lookups don't depend on order,
            // because Register keeps each pair unique.
            m_Entries[i] = m_Entries[m_Entries.size() - 1];
            m_Entries.pop_back();
            return;
        }
}

IAnimationBinding* AnimationBindingRegistry::Find(ClassIDType classID, int32_t bindingType) const
{
    for (const Entry& entry : m_Entries)
        if (entry.classID == classID && entry.bindingType == bindingType)
            return entry.binding;
    return nullptr;
}

AnimationBindingRegistry* GetAnimationBindingRegistry()
{
    return g_Registry;
}

void CreateAnimationBindingRegistry()
{
    if (!g_Registry)
        g_Registry = ORVEX_NEW(AnimationBindingRegistry, kMemAnimation)();
}

void DestroyAnimationBindingRegistry()
{
    ORVEX_DELETE(g_Registry, kMemAnimation);
    // Without this reset a later create would see a non-null pointer and skip the allocation.
    g_Registry = nullptr;
}
} // namespace animation
