#pragma once
// What type-tree generation and the size-mismatch report ask of the scripting bridge about
// script components (class 114). MonoBehaviour's class initialisation installs the entries;
// without them a script's fields record no byte offsets and its script is named unknown.
#include <cstddef>
#include <string>

class Object;

struct ScriptComponentSerializeHooks
{
    /// The managed instance's data and the instance size of its class; false without one.
    bool (*getScriptInstanceData)(Object& behaviour, const void*& data, size_t& size) = nullptr;
    /// The full class name of the behaviour's script when it is set and in memory (a read
    /// already under way never starts another); false otherwise.
    bool (*getScriptFullClassName)(Object& behaviour, std::string& name) = nullptr;
};

/// Installs the entries (null restores the empty set).
void SetScriptComponentSerializeHooks(const ScriptComponentSerializeHooks* hooks);
const ScriptComponentSerializeHooks& GetScriptComponentSerializeHooks();
