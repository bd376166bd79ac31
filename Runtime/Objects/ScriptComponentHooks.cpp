/*
 * Holds the installed script component hooks by pointer, so the installed object must outlive its
 * use.
 */
#include "Runtime/Objects/ScriptComponentHooks.h"

static const ScriptComponentHooks s_NoHooks;
static const ScriptComponentHooks* s_Hooks = &s_NoHooks;

void SetScriptComponentHooks(const ScriptComponentHooks* hooks) { s_Hooks = hooks ? hooks : &s_NoHooks; }
const ScriptComponentHooks& GetScriptComponentHooks() { return *s_Hooks; }
