/*
 * Builds the table of managed handles on first use and publishes it through one global pointer.
 * The same entry list is expanded here twice, once to count the entries and once to look each one
 * up. The build and release functions are handed over as callbacks, so both must work without
 * arguments and leave the pointer in a usable state.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
const char kEngineAssembly[] = "OrvexEngine.dll";

CommonScriptingClasses* g_CommonScriptingClasses = nullptr;

#define ORVEX_COUNT_ENTRY(...) +1
// Each entry expands to +1, so the sum is a compile-time constant. Adding or removing an entry
// means changing the number in the assertion below as well.
constexpr int kEntryCount = 0 ORVEX_COMMON_SCRIPTING_CLASSES(ORVEX_COUNT_ENTRY, ORVEX_COUNT_ENTRY,
                                                             ORVEX_COUNT_ENTRY, ORVEX_COUNT_ENTRY);
#undef ORVEX_COUNT_ENTRY
static_assert(kEntryCount == 121, "the table has 121 entries");

void BuildCommonScriptingClasses()
{
    // A table built before the assemblies loaded stays allocated: callers may still read it.
    void* memory = ORVEX_MALLOC_ALIGNED(kMemScriptManager, sizeof(CommonScriptingClasses), 16);
    CommonScriptingClasses* table = new (memory) CommonScriptingClasses();
    // Published before it is filled, so a GetCommonScriptingClasses call made during the lookups
    // would get this table, with handles still empty, and would not start another build.
    g_CommonScriptingClasses = table;

// The four expanders differ in the lookup they call: plain entries go through the Require
// functions, quiet ones through the Find functions.
#define ORVEX_FILL_CLASS(member, ns, name) table->member = RequireScriptingClass(kEngineAssembly, ns, name);
#define ORVEX_FILL_QUIET_CLASS(member, ns, name)                                                             \
    table->member = FindScriptingClass(kEngineAssembly, ns, name);
#define ORVEX_FILL_METHOD(member, ns, klass, name)                                                           \
    table->member = RequireScriptingMethod(kEngineAssembly, ns, klass, name);
#define ORVEX_FILL_QUIET_METHOD(member, ns, klass, name)                                                     \
    table->member = FindScriptingMethod(kEngineAssembly, ns, klass, name);
    ORVEX_COMMON_SCRIPTING_CLASSES(ORVEX_FILL_CLASS, ORVEX_FILL_QUIET_CLASS, ORVEX_FILL_METHOD,
                                   ORVEX_FILL_QUIET_METHOD)
#undef ORVEX_FILL_CLASS
#undef ORVEX_FILL_QUIET_CLASS
#undef ORVEX_FILL_METHOD
#undef ORVEX_FILL_QUIET_METHOD

    // The exception report and the log's trace post-processing call these four.
    ScriptingStackTraceMethods stackTrace;
    // Copied after the fill, since earlier the handles would still be empty, and on every build,
    // so that the receiver gets the handles of the newest table.
    stackTrace.extractStackTrace = table->extractStackTrace;
    stackTrace.postprocessStacktrace = table->postprocessStacktrace;
    stackTrace.extractStringFromExceptionInternal = table->extractStringFromExceptionInternal;
    stackTrace.setProjectFolder = table->setProjectFolder;
    SetScriptingStackTraceMethods(stackTrace);
}

void ReleaseCommonScriptingClasses()
{
    if (!g_CommonScriptingClasses)
        return;
    // The table was made by placement new in allocator memory, so its destructor is called by hand
    // and the memory goes back under the label it was allocated with.
    g_CommonScriptingClasses->~CommonScriptingClasses();
    ORVEX_FREE(kMemScriptManager, g_CommonScriptingClasses);
    // Cleared so that the next GetCommonScriptingClasses call builds a new table and does not
    // return freed memory.
    g_CommonScriptingClasses = nullptr;
}
} // namespace

const CommonScriptingClasses& GetCommonScriptingClasses()
{
    if (!g_CommonScriptingClasses)
    {
        BuildCommonScriptingClasses();
        RegisterScriptingClassCallbacks(&BuildCommonScriptingClasses, &ReleaseCommonScriptingClasses);
    }
    return *g_CommonScriptingClasses;
}

int GetCommonScriptingClassesEntryCount()
{
    return kEntryCount;
}
