#pragma once
// What MonoScript and the ScriptingManager's cache table ask of the per-script-class cache
// (MonoScriptCache), which is opaque here. The cache's owner installs the entries; with
// nothing installed a script holds no cache (no class, script type -1).
#include "Runtime/Mono/ScriptingTypes.h"

class MonoScript;
class MonoScriptCache;

struct MonoScriptCacheHooks
{
    /// The class's shared cache (made when missing) with one reference taken for the caller.
    MonoScriptCache* (*findOrCreateRetained)(ScriptingClassPtr klass, MonoScript* script) = nullptr;
    /// Drops one reference; the last frees the cache.
    void (*release)(MonoScriptCache* cache) = nullptr;
    int (*getReferenceCount)(const MonoScriptCache* cache) = nullptr;
    ScriptingClassPtr (*getClass)(const MonoScriptCache* cache) = nullptr;
    int (*getScriptType)(const MonoScriptCache* cache) = nullptr;
};

/// Installs the entries (null restores the empty set).
void SetMonoScriptCacheHooks(const MonoScriptCacheHooks* hooks);
const MonoScriptCacheHooks& GetMonoScriptCacheHooks();
