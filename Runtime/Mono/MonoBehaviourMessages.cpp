// Engine messages and calls by name into a MonoBehaviour's script: the default message
// handler of class 114, the one-argument call with its numeric conversions and managed
// fallback, and the coroutine start decided by a method's declared return type.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/MessageHandler.h"

namespace
{
// These values are compared with what GetScriptingTypeKind returns, so they can't be renumbered.
// Their order matters too: CallMethodWithArgument treats the whole range from kKindBoolean to
// kKindR8 as one group, including the kinds in between that have no name here.
enum ParameterKind : int32_t
{
    kKindBoolean = 2,
    kKindI4 = 8,
    kKindR4 = 12,
    kKindR8 = 13,
    kKindString = 14,
    kKindValueType = 17,
    kKindClass = 18,
    kKindObject = 28,
};


// Gives 0 for a null class or a class without a type. No enumerator is 0, so such an argument
// matches no parameter kind and no conversion case.
int KindOfClass(ScriptingClassPtr klass)
{
    ScriptingTypePtr type = klass ? GetScriptingClassType(klass) : nullptr;
    return type ? GetScriptingTypeKind(type) : 0;
}

/// Out-of-range and NaN values would make the truncating cast undefined: they saturate.
int32_t TruncateToInt32(double value)
{
    // NaN has to be caught first: it compares false with both limits below and would reach the
    // cast.
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles, so the comparisons don't round. 3e9 gives 2147483647,
    // while -2.7 passes both tests and the cast drops the fraction, giving -2.
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

/// Storage for a converted numeric argument; the call reads it through a pointer.
union NumericArgument
{
    int32_t i4;
    float r4;
    double r8;
};

/// The address of the parameter's value converted from the boxed argument, or null when
/// the pair of kinds does not convert.
void* ConvertNumeric(int parameterKind, int argumentKind, ScriptingObjectPtr argument, NumericArgument& storage)
{
    const void* value = UnboxScriptingValue(argument);
    double source;
    switch (argumentKind)
    {
    case kKindI4:
        // Each source widens to double without loss, so a single intermediate serves every pair
        // and only the final narrowing can lose anything.
        source = *static_cast<const int32_t*>(value);
        break;
    case kKindR4:
        source = *static_cast<const float*>(value);
        break;
    case kKindR8:
        source = *static_cast<const double*>(value);
        break;
    default:
        return nullptr;
    }
    switch (parameterKind)
    {
    case kKindR8:
        storage.r8 = source;
        return &storage.r8;
    case kKindR4:
        // The caller passes equal kinds straight from the box and doesn't come here for them, so
        // this case has nothing to convert.
        if (argumentKind == kKindR4)
            return nullptr;
        // Large integers may round here: 16777217 arrives as 16777216.
        storage.r4 = static_cast<float>(source);
        return &storage.r4;
    case kKindI4:
        if (argumentKind == kKindI4)
            return nullptr;
        storage.i4 = TruncateToInt32(source);
        return &storage.i4;
    // Booleans and the unnamed kinds of the range end here. An int given to a bool parameter isn't
    // converted and goes on to the managed fallback.
    default:
        return nullptr;
    }
}

} // namespace

// ---- engine messages ------------------------------------------------------------------------
bool MonoBehaviour::CanHandleMessage(Object* receiver, int messageIndex, MessageData&)
{
    // Looks only for a bound instance and a method in the cache. The enabled state and
    // ScriptMayRun are not consulted, so a true result doesn't promise that DispatchScriptMessage
    // will make the call.
    auto& behaviour = *static_cast<MonoBehaviour*>(receiver);
    return behaviour.GetInstance() && behaviour.m_ScriptCache &&
           behaviour.m_ScriptCache->GetMessageMethod(messageIndex);
}

void MonoBehaviour::DispatchScriptMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto& behaviour = *static_cast<MonoBehaviour*>(receiver);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (!behaviour.ScriptMayRun() || !instance || !behaviour.m_ScriptCache)
        return;
    ScriptingMethodPtr method = behaviour.m_ScriptCache->GetMessageMethod(messageIndex);
    if (!method)
        return;
    // Being disabled doesn't by itself stop a message; it is dropped only when the message's own
    // record carries the skip option.
    if (!behaviour.GetEnabled() &&
        (GetMessageHandler().GetMessageRecord(messageIndex).options & MessageIdentifier::kSkipDisabledScripts))
        return;

    // Copied before the call because the script may destroy this behaviour, and logging an
    // exception afterwards still needs the ID.
    const int instanceID = behaviour.GetInstanceID();
    // Value parameters are passed by address, so these locals are declared outside the switch to
    // stay alive until the invoke. Object parameters put the reference itself in args.
    int32_t intValue;
    bool boolValue;
    float floatValue;
    void* args[1] = {nullptr};
    switch (data.type)
    {
    case kMessageParamNone:
        break;
    case kMessageParamInt:
        intValue = data.GetData<int32_t>();
        args[0] = &intValue;
        break;
    case kMessageParamBool:
        // The payload is read as a pointer-sized integer and reduced to a real bool, so 2 becomes
        // true.
        boolValue = data.GetData<intptr_t>() != 0;
        args[0] = &boolValue;
        break;
    case kMessageParamFloat:
        floatValue = data.GetData<float>();
        args[0] = &floatValue;
        break;
    case kMessageParamScriptingObject:
    {
        auto object = static_cast<ScriptingObjectPtr>(data.GetScriptingObjectData());
        ScriptingTypePtr parameterType = GetScriptingMethodParameterType(method, 0);
        ScriptingClassPtr parameter = parameterType ? GetScriptingClassFromType(parameterType) : nullptr;
        // A null object skips the type test and is passed as null. A mismatch logs an error and
        // drops the message before any script code runs.
        if (object && parameter && !IsScriptingClassSubclassOf(GetScriptingObjectClass(object), parameter))
        {
            const EngineString text = FormatString(
                "%s couldn't be called because the expected parameter %s doesn't match %s.",
                GetScriptingMethodName(method), GetScriptingClassName(parameter),
                GetScriptingClassName(GetScriptingObjectClass(object)));
            ORVEX_LOG_MODE(text.c_str(), kError, instanceID);
            return;
        }
        args[0] = object;
        break;
    }
    case kMessageParamCollision:
        // Without a converter the script method is still called, with null for its collision.
        args[0] = GetMonoBehaviourModuleHooks().convertCollision
                      ? GetMonoBehaviourModuleHooks().convertCollision(data.GetData<const void*>())
                      : nullptr;
        break;
    case kMessageParamCollision2D:
        args[0] = GetMonoBehaviourModuleHooks().convertCollision2D
                      ? GetMonoBehaviourModuleHooks().convertCollision2D(data.GetData<const void*>())
                      : nullptr;
        break;
    default:
        // Any other type is taken to carry a native Object, which the script receives as its
        // managed wrapper.
        args[0] = GetOrCreateScriptingWrapper(data.GetData<Object*>());
        break;
    }

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(method, instance, args, &exception);
    if (exception)
    {
        LogScriptingException(exception, instanceID, "");
        return;
    }
    // The instance is tested before behaviour is touched again, since the reference may no longer
    // refer to a live object after the call.
    if (result && IsScriptInstanceAlive(instance))
        behaviour.StartCoroutineIfEnumerator(method, result);
}

// ---- calls by name ----------------------------------------------------------------------------
ScriptingMethodPtr MonoBehaviour::FindMethod(const char* name) const
{
    // GetClass is null when there is no cache, so this test also covers the dereference below.
    if (!GetInstance() || !GetClass())
        return ScriptingMethodPtr();
    return FindScriptMethodByName(*m_ScriptCache, name);
}

// Tries a direct call with the argument fitted to the parameter, then the managed helper. A null
// return is ambiguous: the method may have returned nothing, raised, or never been called. Only
// the exception output tells a raise from the rest.
ScriptingObjectPtr MonoBehaviour::CallMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                         ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = GetInstance();
    const int count = GetScriptingMethodParameterCount(method);
    // An argument given to a parameterless method is silently ignored.
    if (count == 0)
        return InvokeScriptingMethod(method, instance, nullptr, exception);
    // A null argument for a one-parameter method is refused here, not passed on as null. The error
    // is logged and the exception stays null, so callers see an ordinary null result.
    if (!argument || count >= 2)
    {
        const char* methodName = GetScriptingMethodName(method);
        EngineString text = FormatString("Failed to call function %s of class %s\n", methodName,
                                         GetClass() ? GetScriptingClassName(GetClass()) : "");
        text += argument
                    ? FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName, count)
                    : FormatString("Calling function %s with no parameters but the function requires %d.", methodName,
                                   count);
        ORVEX_LOG_MODE(text.c_str(), kError, GetInstanceID());
        return nullptr;
    }

    ScriptingTypePtr parameterType = GetScriptingMethodParameterType(method, 0);
    const int parameterKind = GetScriptingTypeKind(parameterType);
    ScriptingClassPtr parameterClass = GetScriptingClassFromType(parameterType);
    ScriptingClassPtr argumentClass = GetScriptingObjectClass(argument);
    // ConvertNumeric may return an address inside this union, so it must live until the invoke.
    NumericArgument storage;
    void* args[1] = {nullptr};
    if (parameterKind >= kKindBoolean && parameterKind <= kKindR8)
    {
        const int argumentKind = KindOfClass(argumentClass);
        // Equal kinds use the boxed value in place. Otherwise an int 3 reaches a float parameter
        // as 3.0, and a double 2.9 reaches an int parameter as 2.
        args[0] = argumentKind == parameterKind ? UnboxScriptingValue(argument)
                                                : ConvertNumeric(parameterKind, argumentKind, argument, storage);
    }
    else if (parameterKind == kKindString)
    {
        if (KindOfClass(argumentClass) == kKindString)
            args[0] = argument;
    }
    else if (parameterKind == kKindObject)
    {
        args[0] = argument;
    }
    else if (parameterKind == kKindValueType)
    {
        // Structs must match exactly, as no conversion between value types is attempted.
        if (argumentClass == parameterClass)
            args[0] = UnboxScriptingValue(argument);
    }
    else if (parameterKind == kKindClass)
    {
        if (parameterClass && IsScriptingClassSubclassOf(argumentClass, parameterClass))
            args[0] = argument;
    }

    // Every branch above leaves args[0] null when the argument doesn't fit, so null here means a
    // mismatch.
    if (args[0])
        return InvokeScriptingMethod(method, instance, args, exception);

    // The managed side decides what to make of an argument the native side cannot pass.
    ScriptingMethodPtr invokeMember = GetCommonScriptingClasses().setupCoroutineInvokeMember;
    if (!invokeMember)
        return nullptr;
    // The helper is called without a target, so the instance travels as its first argument. It
    // gets the method's name and not the method itself, and its result and exception are returned
    // as though they came from the method.
    void* fallback[3] = {instance, NewScriptingStringFromUTF8(GetScriptingMethodName(method)), argument};
    return InvokeScriptingMethod(invokeMember, nullptr, fallback, exception);
}

ScriptingObjectPtr MonoBehaviour::InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    if (!method)
        return nullptr;
    // Kept in a local because the call may destroy this object. The later steps ask the instance,
    // not this, for the ID and for whether it is still alive.
    ScriptingObjectPtr instance = GetInstance();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = CallMethodWithArgument(method, argument, &exception);
    if (exception)
    {
        LogScriptingException(exception, GetInstanceIDFromScriptingObject(instance), "");
        return nullptr;
    }
    if (!result || !IsScriptInstanceAlive(instance))
        return nullptr;
    return StartCoroutineIfEnumerator(method, result);
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineIfEnumerator(ScriptingMethodPtr method, ScriptingObjectPtr result)
{
    // A result from a method that isn't declared to return an enumerator is discarded.
    if (!result || !ScriptMethodReturnsEnumerator(method))
        return nullptr;
    const MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
    return hooks.createCoroutine ? hooks.createCoroutine(*this, result, method)
                                 : StartCoroutineFromMethodResult(*this, result, method);
}

// The method must be non-null and take no parameters, since neither is checked here. Its return
// value is dropped, so an enumerator it returns does not start a coroutine.
bool MonoBehaviour::CallMethod(ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptingExceptionPtr exception = nullptr;
    InvokeScriptingMethod(method, instance, nullptr, &exception);
    if (!exception)
        return true;
    LogScriptingException(exception, GetInstanceIDFromScriptingObject(instance), "");
    return false;
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingClassPtr klass = GetClass();
    if (!klass)
        return false;
    ScriptingMethodPtr method = FindScriptingMethodInHierarchy(klass, name, 0, 0);
    if (!method)
        return false;
    // The outcome is ignored on purpose of the return value: true means a method was found and
    // called, even if it raised and the exception was logged.
    CallMethod(method);
    return true;
}
