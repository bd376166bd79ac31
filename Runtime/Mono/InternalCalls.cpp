/*
 * Forwards internal-call registrations to the Quarn runtime and converts managed string arguments
 * to UTF-8.
 */
#include "Runtime/Mono/InternalCalls.h"

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/ScriptingBackendApi.h"

void RegisterInternalCall(const char* name, const void* function)
{
    quarn_register_internal_call(name, function);
}

std::string ScriptingStringArg::ToUTF8() const
{
    return ScriptingStringToUTF8(str);
}
