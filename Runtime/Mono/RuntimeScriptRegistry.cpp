/*
 * Keeps scripts as instance IDs, not pointers, so each is resolved only when a search reaches it;
 * both public lookups hand FindFirst a predicate and share its walk.
 */
#include "Runtime/Mono/RuntimeScriptRegistry.h"

#include <cstring>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/PPtr.h"

void RuntimeScriptRegistry::Register(MonoScript* script)
{
    if (script)
        RegisterInstanceID(script->GetInstanceID());
}

void RuntimeScriptRegistry::RegisterInstanceID(int instanceID)
{
    if (instanceID != 0)
        m_Scripts.insert(instanceID);
}

MonoScript* RuntimeScriptRegistry::FindFirst(const std::function<bool(MonoScript&)>& match)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        // The dereference may load the script, which may register more scripts: the
        // iterator stays valid across inserts into the set.
        MonoScript* script = PPtr<MonoScript>::FromInstanceID(*it);
        if (!script)
        {
            // Erasing invalidates this iterator, so the walk resumes from the one erase returns
            // and skips the increment below.
            it = m_Scripts.erase(it);
            continue;
        }
        if (match(*script))
            return script;
        // With IDs 4 and 9, if loading 4 registers 2 and 6, this walk still meets 6 but not 2.
        ++it;
    }
    return nullptr;
}

MonoScript* RuntimeScriptRegistry::FindByName(const char* className)
{
    if (!className)
        return nullptr;
    return FindFirst([className](MonoScript& script) { return script.GetScriptClassName() == className; });
}

MonoScript* RuntimeScriptRegistry::FindByClass(ScriptingClassPtr klass)
{
    // Without this check, a null class would match the first script whose own GetClass is null.
    if (!klass)
        return nullptr;
    return FindFirst([klass](MonoScript& script) { return script.GetClass() == klass; });
}
