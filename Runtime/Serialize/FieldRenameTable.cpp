/*
 * Keeps one process-wide table from a class and current field name to the field's former names. It
 * is created and destroyed by start-up callbacks, filled by registrations and then only looked up.
 */
#include "Runtime/Serialize/FieldRenameTable.h"

#include <map>
#include <utility>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Serialize/NamePairMap.h"

namespace
{
typedef NamePairMap<FieldNameSet> FieldRenameMap;

FieldRenameMap* g_FieldRenames = nullptr;

void CreateFieldRenameTable(void*)
{
    if (!g_FieldRenames)
        g_FieldRenames = ORVEX_NEW(FieldRenameMap, kMemSerialization)();
}

void DestroyFieldRenameTable(void*)
{
    ORVEX_DELETE(g_FieldRenames, kMemSerialization);
    g_FieldRenames = nullptr;
}

// Before the classes' own start-up code, which registers the renames.
InitCleanupRegistrar s_FieldRenameRegistrar(CreateFieldRenameTable, DestroyFieldRenameTable, -1000);
} // namespace

void RegisterFieldRename(const char* className, const char* formerName, const char* currentName)
{
    // Lets a registration arrive before the start-up callback, which then finds the table and
    // keeps it.
    CreateFieldRenameTable(nullptr);
    (*g_FieldRenames)[NamePair(className, currentName)].insert(formerName);
}

const FieldNameSet* FindFieldRenames(const char* typeName, const char* currentName)
{
    if (!g_FieldRenames)
        return nullptr;
    // Uses find rather than the index operator, so a miss inserts nothing and lookups leave the
    // table unchanged for other readers.
    FieldRenameMap::const_iterator it = g_FieldRenames->find(NamePair(typeName, currentName));
    return it == g_FieldRenames->end() ? nullptr : &it->second;
}
