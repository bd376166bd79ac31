#pragma once
// The animation module's table of custom bindings. A component class whose animated property is
// no plain field registers an IAnimationBinding for a binding type through IAnimation, and the
// module keeps it here; curves of that type on components of that class go through it. Without
// an animation module nothing registers. Whoever frees a binding unregisters it first
// (IAnimation::UnregisterBinding), so the table never holds a dangling one.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace animation
{
class AnimationBindingRegistry
{
public:
    /// A later registration for the same class and type replaces the earlier one.
    void Register(int classID, int bindingType, IAnimationBinding* binding)
    {
        for (Entry& entry : m_Entries)
            if (entry.classID == classID && entry.bindingType == bindingType)
            {
                entry.binding = binding;
                return;
            }
        m_Entries.push_back(Entry{classID, bindingType, binding});
    }
    void Unregister(int classID, int bindingType)
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (m_Entries[i].classID == classID && m_Entries[i].bindingType == bindingType)
            {
                m_Entries[i] = m_Entries[m_Entries.size() - 1];
                m_Entries.pop_back();
                return;
            }
    }
    /// Null when nothing is registered for the pair.
    IAnimationBinding* Find(int classID, int bindingType) const
    {
        for (const Entry& entry : m_Entries)
            if (entry.classID == classID && entry.bindingType == bindingType)
                return entry.binding;
        return nullptr;
    }
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        int classID;
        int bindingType;
        IAnimationBinding* binding;
    };
    dynamic_array<Entry> m_Entries{kMemAnimation};
};
} // namespace animation
