#pragma once
// Test helper: what managed exception a call raised, as "Class: message"; empty when it
// raised none.
#include <functional>
#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/ScriptingBackendApi.h"

inline std::string ManagedExceptionRaisedBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const QuarnExceptionWrapper& e)
    {
        ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(e.GetException());
        return std::string(GetScriptingClassName(GetScriptingObjectClass(exception))) + ": " +
               ScriptingStringToUTF8(quarn_exception_message(e.GetException()));
    }
    return std::string();
}
