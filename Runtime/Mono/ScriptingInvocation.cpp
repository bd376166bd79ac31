/*
 * Runs a prepared managed call and keeps its exceptions from reaching engine code. Each Invoke
 * variant ends in InvokeWithArgs, which makes the call, records what was thrown, logs it if asked
 * to, and returns null in that case. The base class passes a table of null argument pointers, the
 * derived one its own argument list, so the virtual Invoke and CheckArguments let the shared
 * helpers work for both.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include <cstring>

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// A method called without arguments sees every argument pointer null.
void* g_NoArguments[ScriptingArguments::kMaxArgs] = {};

// Copies sizeof(T) bytes out of the box, so T has to match the size of the method's return type; a
// null result gives zero.
template <class T> T UnboxResult(ScriptingObjectPtr result)
{
    T value{};
    if (result)
        std::memcpy(&value, UnboxScriptingValue(result), sizeof value);
    return value;
}
} // namespace

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeWithArgs(void** args, ScriptingExceptionPtr* out)
{
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(method, object, args, &thrown);
    // Written on success too, so a caller's old exception pointer is reset to null.
    if (out)
        *out = thrown;
    if (!thrown)
        return result;
    exception = thrown;
    if (logException)
        LogScriptingException(thrown, objectInstanceIDContextForException, "");
    return nullptr;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke(ScriptingExceptionPtr* out)
{
    return InvokeWithArgs(g_NoArguments, out);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeIgnoringException()
{
    ScriptingExceptionPtr thrown = nullptr;
    return Invoke(&thrown);
}

// A method of two parameters with one argument added gives null here without a call, the same
// value a void method returns.
ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeChecked()
{
    if (!CheckArguments())
        return nullptr;
    return InvokeIgnoringException();
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* namespaceName,
                                         const char* className, const char* methodName)
    : ScriptingInvocationNoArgs(FindScriptingMethod(assemblyName, namespaceName, className, methodName))
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : ScriptingInvocationNoArgs(FindScriptingMethodByName(klass, methodName, -1))
{
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* out)
{
    return InvokeWithArgs(arguments.InArgs(), out);
}

bool ScriptingInvocation::CheckArguments()
{
    return arguments.MatchesParameterCount(method);
}

// A false result may mean an exception or a returned false; only the exception slot tells them
// apart.
bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* out)
{
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = Invoke(&thrown);
    if (out)
        *out = thrown;
    return !thrown && UnboxResult<bool>(result);
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* out)
{
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = Invoke(&thrown);
    if (out)
        *out = thrown;
    return thrown ? 0 : UnboxResult<int32_t>(result);
}

ScriptingObjectPtr InvokeStaticWithWrapperArgument(ScriptingMethodPtr method, Object* object)
{
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(object));
    return invocation.InvokeIgnoringException();
}
