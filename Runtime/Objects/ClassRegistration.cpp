/*
 * Holds a table of start-up and shut-down functions indexed by class ID and runs it one column at
 * a time. RegisterClassCallbacks fills it; then come RegisterAllClasses, InitializeAllClasses,
 * PostInitializeAllClasses and finally CleanupAllClasses, which frees the table. Null functions
 * are skipped, so a class supplies just the steps it needs.
 */
#include "Runtime/Objects/ClassRegistration.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/Object.h"

namespace
{
struct ClassCallbacks
{
    ClassCallbackFunction registerFunction;
    void* reserved;
    ClassCallbackFunction initializeFunction;
    ClassCallbackFunction postInitializeFunction;
    ClassCallbackFunction cleanupFunction;

    bool IsEmpty() const
    {
        return !registerFunction && !initializeFunction && !postInitializeFunction && !cleanupFunction;
    }
};

typedef dynamic_array<ClassCallbacks> ClassCallbackList;
ClassCallbackList* s_StartupClassList = nullptr;

// The member pointer picks the column. The list is indexed afresh each time since a registration
// may move its storage; an entry added at an index already passed misses this pass.
template <ClassCallbackFunction ClassCallbacks::*Member> void RunPass()
{
    if (!s_StartupClassList)
        return;
    // Indexed walk: a function may register further entries while the pass runs.
    for (size_t i = 0; i < s_StartupClassList->size(); ++i)
        if (ClassCallbackFunction function = (*s_StartupClassList)[i].*Member)
            function();
}
} // namespace

void RegisterClassCallbacks(ClassIDType classID, ClassCallbackFunction registerFunction,
                            ClassCallbackFunction initializeFunction,
                            ClassCallbackFunction postInitializeFunction,
                            ClassCallbackFunction cleanupFunction)
{
    Assert(classID >= 0);
    if (classID < 0)
        return;
    if (!s_StartupClassList)
        s_StartupClassList = ORVEX_NEW(ClassCallbackList, kMemBaseObject)(kMemBaseObject);
    // IDs may come in any order: registering 5 first makes six entries, and 0 to 4 stay null until
    // they are claimed.
    if (s_StartupClassList->size() <= size_t(classID))
        s_StartupClassList->resize_initialized(size_t(classID) + 1, ClassCallbacks());

    ClassCallbacks& entry = (*s_StartupClassList)[classID];
    // A duplicate is reported and then overwritten, so the later registration wins. An earlier one
    // with four null functions looks like a free slot and raises no message.
    if (!entry.IsEmpty())
    {
        EngineString message =
            FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID);
        LogMessage(message.c_str(), 0, "", __LINE__, kModeSevereError, 0);
    }
    entry.registerFunction = registerFunction;
    entry.reserved = nullptr;
    entry.initializeFunction = initializeFunction;
    entry.postInitializeFunction = postInitializeFunction;
    entry.cleanupFunction = cleanupFunction;
}

void RegisterAllClasses()
{
    RunPass<&ClassCallbacks::registerFunction>();
    // Built only after the register functions have run, so that it can cover the classes they add.
    Object::BuildDerivationTable();
}

void InitializeAllClasses()
{
    RunPass<&ClassCallbacks::initializeFunction>();
}

void PostInitializeAllClasses()
{
    RunPass<&ClassCallbacks::postInitializeFunction>();
}

void CleanupAllClasses()
{
    // Clean-up goes in ascending class ID like the other passes, not in reverse. The table is
    // freed only after the walk that reads it.
    RunPass<&ClassCallbacks::cleanupFunction>();
    ORVEX_DELETE(s_StartupClassList, kMemBaseObject);
    s_StartupClassList = nullptr;
}

int GetRegisteredClassCallbackCount()
{
    int count = 0;
    if (s_StartupClassList)
        for (size_t i = 0; i < s_StartupClassList->size(); ++i)
            count += (*s_StartupClassList)[i].IsEmpty() ? 0 : 1;
    return count;
}

EngineString GetClassCallbackColumns(ClassIDType classID)
{
    EngineString columns;
    // An unknown ID gives the same empty text as a class with only a register function; one with
    // initialize and cleanup gives "IC".
    if (!s_StartupClassList || classID < 0 || size_t(classID) >= s_StartupClassList->size())
        return columns;
    const ClassCallbacks& entry = (*s_StartupClassList)[classID];
    if (entry.initializeFunction)
        columns += "I";
    if (entry.postInitializeFunction)
        columns += "P";
    if (entry.cleanupFunction)
        columns += "C";
    return columns;
}
