/*
 * Keeps its own copy of the hooks, so the caller's struct may go away after installation.
 */
#include "Runtime/Objects/ScriptingObjectHooks.h"

static ObjectScriptingHooks s_ObjectScriptingHooks;

void SetObjectScriptingHooks(const ObjectScriptingHooks* hooks)
{
    s_ObjectScriptingHooks = hooks ? *hooks : ObjectScriptingHooks();
}

const ObjectScriptingHooks& GetObjectScriptingHooks()
{
    return s_ObjectScriptingHooks;
}
