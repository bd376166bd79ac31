#pragma once
// The core library classes the runtime itself needs, found once at start-up.
#include "Platform/Quarn/QuarnTypes.h"

struct QuarnCorlib
{
    QuarnClass* objectClass;
    QuarnClass* valueTypeClass;
    QuarnClass* enumClass;
    QuarnClass* voidClass;
    QuarnClass* booleanClass;
    QuarnClass* charClass;
    QuarnClass* sbyteClass;
    QuarnClass* byteClass;
    QuarnClass* int16Class;
    QuarnClass* uint16Class;
    QuarnClass* int32Class;
    QuarnClass* uint32Class;
    QuarnClass* int64Class;
    QuarnClass* uint64Class;
    QuarnClass* singleClass;
    QuarnClass* doubleClass;
    QuarnClass* intPtrClass;
    QuarnClass* uintPtrClass;
    QuarnClass* stringClass;
    QuarnClass* arrayClass;
    QuarnClass* typeClass;
    QuarnClass* attributeClass;
    QuarnClass* threadClass;
    QuarnClass* exceptionClass;
    QuarnClass* systemExceptionClass;
    QuarnClass* nullReferenceExceptionClass;
    QuarnClass* argumentExceptionClass;
    QuarnClass* indexOutOfRangeExceptionClass;
    QuarnClass* invalidCastExceptionClass;
    QuarnClass* arrayTypeMismatchExceptionClass;
    QuarnClass* notSupportedExceptionClass;
    QuarnClass* overflowExceptionClass;
    QuarnClass* securityExceptionClass;
    QuarnClass* typeInitializationExceptionClass;
    QuarnClass* argumentOutOfRangeExceptionClass;
    QuarnClass* invalidOperationExceptionClass;
    QuarnClass* formatExceptionClass;
    QuarnClass* delegateClass;
    QuarnClass* enumeratorInterface;  ///< System.Collections.IEnumerator
    QuarnClass* enumerableInterface;  ///< System.Collections.IEnumerable
    QuarnClass* disposableInterface;  ///< System.IDisposable
    QuarnClass* listDefinition;       ///< System.Collections.Generic.List`1
    QuarnClass* stackDefinition;      ///< System.Collections.Generic.Stack`1
    QuarnClass* dictionaryDefinition; ///< System.Collections.Generic.Dictionary`2
    QuarnClass* keyNotFoundExceptionClass;
    QuarnClass* argumentNullExceptionClass;
    QuarnClass* stringBuilderClass;
    QuarnClass* multicastDelegateClass;
    const QuarnMethod* finalizeMethod; ///< Object.Finalize; classes that override it are finalised
    QuarnClass* serializableAttributeClass; ///< stands for the type flag kQuarnTypeSerializable
    QuarnClass* obsoleteAttributeClass;     ///< System.ObsoleteAttribute
    QuarnClass* methodInfoClass;
    QuarnClass* constructorInfoClass;
    QuarnClass* fieldInfoClass;
    QuarnClass* parameterInfoClass;
    QuarnClass* targetInvocationExceptionClass;
    QuarnClass* targetExceptionClass;
    QuarnClass* targetParameterCountExceptionClass;
    QuarnClass* ambiguousMatchExceptionClass;
    QuarnClass* missingMethodExceptionClass;
    QuarnClass* missingFieldExceptionClass;
    QuarnClass* typeLoadExceptionClass;
    QuarnClass* hashtableClass;
    QuarnClass* arrayListClass;
    QuarnClass* dateTimeClass;
    QuarnClass* mathClass;
    QuarnClass* asyncResultInterface; ///< System.IAsyncResult
    QuarnClass* asyncResultClass;     ///< what BeginInvoke returns
    QuarnClass* asyncCallbackClass;   ///< System.AsyncCallback (IAsyncResult)
};

/// Filled by quarn_init; all null before.
const QuarnCorlib& quarn_corlib();

/// A pointer-sized value type (System.IntPtr) distinct from the 64-bit integers.
struct QuarnIntPtr
{
    void* value;
};
struct QuarnUIntPtr
{
    void* value;
};

struct QuarnValueTypeBase : QuarnObject
{
};
struct QuarnEnumBase : QuarnObject
{
};
struct QuarnAttribute : QuarnObject
{
};
/// System.ObsoleteAttribute: what to use instead, and whether a use is an error.
struct QuarnObsoleteAttribute : QuarnAttribute
{
    QuarnString* message;
    bool error;
};
