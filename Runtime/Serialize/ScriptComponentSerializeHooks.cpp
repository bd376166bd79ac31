#include "Runtime/Serialize/ScriptComponentSerializeHooks.h"

namespace
{
const ScriptComponentSerializeHooks s_NoHooks;
const ScriptComponentSerializeHooks* s_Hooks = &s_NoHooks;
} // namespace

void SetScriptComponentSerializeHooks(const ScriptComponentSerializeHooks* hooks)
{
    s_Hooks = hooks ? hooks : &s_NoHooks;
}

const ScriptComponentSerializeHooks& GetScriptComponentSerializeHooks()
{
    return *s_Hooks;
}
