#pragma once
// A prepared call into managed code. Any managed exception is caught, kept as the last
// exception, logged against the context object unless logging is off, and the call yields
// null: no managed exception crosses into engine code.
#include <cstdint>

#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;

/// A call of a method without arguments.
class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() = default;
    explicit ScriptingInvocationNoArgs(ScriptingMethodPtr m) : method(m) {}

    /// The method's result (boxed for a value type, null for void or after an exception);
    /// the exception, if any, goes to *exception (which may be null).
    virtual ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    virtual bool CheckArguments() { return true; }

    /// Invoke through the virtual table with an exception slot of its own.
    ScriptingObjectPtr InvokeIgnoringException();
    /// Null without calling when CheckArguments fails.
    ScriptingObjectPtr InvokeChecked();

    ScriptingMethodPtr method;
    ScriptingObjectPtr object = nullptr; ///< the target; null for a static method
    int32_t objectInstanceIDContextForException = 0;
    bool logException = true;
    ScriptingExceptionPtr exception = nullptr; ///< what the last call threw

protected:
    ScriptingObjectPtr InvokeWithArgs(void** args, ScriptingExceptionPtr* exception);
};

/// A call with an argument list.
class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(ScriptingMethodPtr m) : ScriptingInvocationNoArgs(m) {}
    /// The method found by name in the class (quietly: null when either is missing).
    ScriptingInvocation(const char* assemblyName, const char* namespaceName, const char* className,
                        const char* methodName);
    /// Any parameter count, base classes included.
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception) override;
    /// The argument count equals the method's parameter count.
    bool CheckArguments() override;

    void AdjustArgumentsToMatchMethod() { arguments.AdjustArgumentCount(method); }
    /// False after an exception, else the returned boolean.
    bool InvokeBool(ScriptingExceptionPtr* exception);
    /// 0 after an exception, else the returned 32-bit integer.
    int32_t InvokeInt(ScriptingExceptionPtr* exception);

    ScriptingArguments arguments;
};

/// Calls the static method with the object's wrapper as its only argument.
ScriptingObjectPtr InvokeStaticWithWrapperArgument(ScriptingMethodPtr method, Object* object);
