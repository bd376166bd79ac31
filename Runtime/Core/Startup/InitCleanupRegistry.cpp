#include "Runtime/Core/Startup/InitCleanupRegistry.h"

#include <cstdlib>

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
constinit InitCleanupRegistry g_Registry;
}

InitCleanupRegistry& GetInitCleanupRegistry()
{
    return g_Registry;
}

void InitCleanupRegistry::Register(InitCleanupFunction initFn, InitCleanupFunction cleanupFn, int order,
                                   void* userData)
{
    if (m_Count >= kMaxEntries)
    {
        // Only static constructors register, so this is fixed when the program is built.
        LogMessage("Init/cleanup registry is full; increase InitCleanupRegistry::kMaxEntries.", 0, "", __LINE__,
                   kModeInternalError, 0);
        std::abort();
    }
    Entry& e = m_Entries[m_Count];
    e.order = order;
    e.userData = userData;
    e.init = initFn;
    e.cleanup = cleanupFn;
    e.done = false;
    ++m_Count;
}

void InitCleanupRegistry::SortByOrder()
{
    // Insertion sort: stable, allocation-free, and the registry is small.
    for (uint32_t i = 1; i < m_Count; ++i)
    {
        Entry key = m_Entries[i];
        uint32_t j = i;
        while (j > 0 && m_Entries[j - 1].order > key.order)
        {
            m_Entries[j] = m_Entries[j - 1];
            --j;
        }
        m_Entries[j] = key;
    }
}

void InitCleanupRegistry::ExecuteInit()
{
    // An init function may itself start a pass (e.g. through GlobalCallbacks). Re-sorting then
    // would move entries under the outer walk, so a nested pass only runs what is pending.
    if (m_InitDepth == 0)
        SortByOrder();
    ++m_InitDepth;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        Entry& e = m_Entries[i];
        if (!e.init || e.done)
            continue;
        // Marked first so that a nested pass does not run it a second time.
        e.done = true;
        InitCleanupFunction fn = e.init;
        void* userData = e.userData;
        fn(userData);
    }
    --m_InitDepth;
}

void InitCleanupRegistry::ExecuteCleanup()
{
    for (uint32_t i = m_Count; i-- > 0;)
    {
        if (m_Entries[i].cleanup)
            m_Entries[i].cleanup(m_Entries[i].userData);
    }
}

void RegisterInitCleanupCallbacks(InitCleanupFunction initFn, InitCleanupFunction cleanupFn, int order,
                                  void* userData)
{
    g_Registry.Register(initFn, cleanupFn, order, userData);
}

void ExecuteInitCallbacks()
{
    g_Registry.ExecuteInit();
}

void ExecuteCleanupCallbacks()
{
    g_Registry.ExecuteCleanup();
}
