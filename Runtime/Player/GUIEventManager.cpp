/*
 * Keeps the GUI's pending input events in arrival order and hands them out from the front, with
 * the queue itself created through the start-up registry.
 */
#include "Runtime/Player/GUIEventManager.h"

#include "Runtime/Core/Startup/StaticContainerHolder.h"

namespace
{
StaticContainerHolder<GUIEventManager> s_GUIEventManager(kMemInput);

// Its constructor registers the holder during static initialisation. It must stay below
// s_GUIEventManager, since statics of one file are constructed in order of declaration.
struct GUIEventManagerRegistrar
{
    GUIEventManagerRegistrar()
    {
        s_GUIEventManager.Register("GUIEventManager", "Player", kStaticContainerCreateDuringInit, 0);
    }
} s_Registrar;
} // namespace

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kUsed)
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::GetNextEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventManager::RemoveEvent(int index)
{
    if (index < 0 || size_t(index) >= m_Events.size())
        return;
    // Erasing from a deque can invalidate pointers and references to the other events, including
    // those from GetEvent and FindLastEventOfDisplay.
    m_Events.erase(m_Events.begin() + index);
}

InputEvent* GUIEventManager::FindLastEventOfDisplay(int display)
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == display)
            return &*it;
    return nullptr;
}

GUIEventManager* GetGUIEventManager()
{
    return s_GUIEventManager.Get();
}
