#pragma once
// Binding of internal calls: the native bodies of managed methods, entered into the
// runtime's table under "Namespace.Class::Method" before the runtime starts, and the
// argument types their signatures use.
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

/// Enters the function under the name; managed code finds it by that name on first use.
void RegisterInternalCall(const char* name, const void* function);

/// A managed string parameter of an internal call: one pointer, possibly null.
struct ScriptingStringArg
{
    ScriptingStringPtr str;

    bool IsNull() const { return str == nullptr; }
    /// Empty for a null string, never an exception.
    std::string ToUTF8() const;
    operator std::string() const { return ToUTF8(); }
};
static_assert(sizeof(ScriptingStringArg) == sizeof(void*), "passed as the managed string itself");
