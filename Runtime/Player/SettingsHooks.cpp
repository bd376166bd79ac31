/*
 * Stores one process-wide hook set by value, starting with every entry empty.
 */
#include "Runtime/Player/SettingsHooks.h"

namespace
{
SettingsHooks s_Hooks;
}

void SetSettingsHooks(const SettingsHooks* hooks)
{
    s_Hooks = hooks ? *hooks : SettingsHooks();
}

const SettingsHooks& GetSettingsHooks()
{
    return s_Hooks;
}
