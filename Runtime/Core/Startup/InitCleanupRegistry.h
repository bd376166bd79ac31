#pragma once
// Start-up/shut-down registry: engine files register an init and a cleanup function with an
// order value from their static constructors; engine start-up runs the init functions sorted
// by order, shut-down runs the cleanup functions backwards. Independent of the order of
// static constructors: the registry is constant-initialised.
#include <cstdint>

typedef void (*InitCleanupFunction)(void* userData);

class InitCleanupRegistry
{
public:
    static constexpr uint32_t kMaxEntries = 350;

    constexpr InitCleanupRegistry() = default;

    /// Appends an entry. A full registry is a programming error and stops the process.
    void Register(InitCleanupFunction initFn, InitCleanupFunction cleanupFn, int order, void* userData);
    /// Sorts by order and runs every init function not run yet; entries registered during
    /// the pass run in it, in the order they were appended.
    void ExecuteInit();
    /// Calls every cleanup function, last entry first. Nothing is removed.
    void ExecuteCleanup();

    uint32_t GetCount() const { return m_Count; }

private:
    struct Entry
    {
        int32_t order = 0;
        void* userData = nullptr;
        InitCleanupFunction init = nullptr;
        InitCleanupFunction cleanup = nullptr;
        bool done = false;
    };

    void SortByOrder();

    Entry m_Entries[kMaxEntries] = {};
    uint32_t m_Count = 0;
    int m_InitDepth = 0;
};

/// The process's registry.
InitCleanupRegistry& GetInitCleanupRegistry();

void RegisterInitCleanupCallbacks(InitCleanupFunction initFn, InitCleanupFunction cleanupFn, int order,
                                  void* userData = nullptr);
void ExecuteInitCallbacks();
void ExecuteCleanupCallbacks();

/// File-scope form: `static InitCleanupRegistrar s_Reg(Init, Cleanup, 0);`
class InitCleanupRegistrar
{
public:
    InitCleanupRegistrar(InitCleanupFunction initFn, InitCleanupFunction cleanupFn, int order,
                         void* userData = nullptr)
    {
        RegisterInitCleanupCallbacks(initFn, cleanupFn, order, userData);
    }
};
