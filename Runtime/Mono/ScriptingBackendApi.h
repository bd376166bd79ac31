#pragma once
// The engine's one door into the managed runtime: a small native function per runtime
// operation, plus the composites several subsystems share (method search through base
// classes, lenient UTF-16 to UTF-8, the logged default constructor, the generic-list
// test, counted thread attachment).
//
// Index: arrays; strings; objects; classes; methods; fields; types; GC and liveness;
// domain and threads.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- Arrays ---------------------------------------------------------------------------
inline int32_t GetScriptingArrayLength(ScriptingArrayPtr array) ///< 0 for null
{
    return quarn_array_length(array);
}
/// No null or bounds check: the serializers call this once per element.
inline void* GetScriptingArrayElementPtr(ScriptingArrayPtr array, int32_t index, int32_t elementSize)
{
    return reinterpret_cast<char*>(array) + 32 + static_cast<intptr_t>(index) * elementSize;
}
inline void* GetScriptingArrayObjectElementPtr(ScriptingArrayPtr array, int32_t index)
{
    return GetScriptingArrayElementPtr(array, index, sizeof(void*));
}
inline ScriptingObjectPtr GetScriptingArrayObjectElement(ScriptingArrayPtr array, int32_t index)
{
    return *static_cast<ScriptingObjectPtr*>(GetScriptingArrayObjectElementPtr(array, index));
}
inline void SetScriptingArrayElement(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr value)
{
    *static_cast<ScriptingObjectPtr*>(GetScriptingArrayObjectElementPtr(array, index)) = value;
}
/// The element size is accepted for the callers' convenience; the class decides it.
ScriptingArrayPtr NewScriptingArray(ScriptingClassPtr elementClass, int32_t elementSize, int32_t length);
ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, uint32_t rank);
int32_t GetScriptingArrayElementSizeOfClass(ScriptingClassPtr klass);
int32_t GetScriptingArrayClassElementSize(ScriptingClassPtr arrayClass);

// ---- Strings --------------------------------------------------------------------------
ScriptingStringPtr NewScriptingStringFromUTF8(const char* utf8);
ScriptingStringPtr NewScriptingStringFromUTF8Length(const char* utf8, int32_t byteCount);
/// Lenient: unpaired surrogates are encoded alone as three bytes. Null gives "".
std::string ScriptingStringToUTF8(ScriptingStringPtr str);

// ---- Objects --------------------------------------------------------------------------
/// Zero-filled, no constructor; null when the runtime raises while allocating.
ScriptingObjectPtr NewScriptingObject(ScriptingClassPtr klass);
/// A managed exception propagates.
void RunScriptingDefaultConstructor(ScriptingObjectPtr obj);
void RunScriptingDefaultConstructorCatch(ScriptingObjectPtr obj, ScriptingExceptionPtr* exception);
/// Null does nothing; an exception is logged (context 0) and dropped.
void CallScriptingDefaultConstructor(ScriptingObjectPtr obj);
ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr obj);
ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, const void* value);
void* UnboxScriptingValue(ScriptingObjectPtr obj);
ScriptingMethodPtr GetScriptingVirtualMethod(ScriptingObjectPtr obj, ScriptingMethodPtr method);

// ---- Classes --------------------------------------------------------------------------
const char* GetScriptingClassName(ScriptingClassPtr klass);
const char* GetScriptingClassNamespace(ScriptingClassPtr klass);
const char* GetScriptingClassAssemblyName(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassDeclaringClass(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassFromImage(ScriptingImagePtr image, const char* namespaceName,
                                             const char* name);
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass);
ScriptingImagePtr GetScriptingCoreLibraryImage();
bool IsScriptingClassValueType(ScriptingClassPtr klass);
bool IsScriptingClassEnum(ScriptingClassPtr klass);
bool IsScriptingClassAbstract(ScriptingClassPtr klass);
inline bool IsScriptingClassInterface(ScriptingClassPtr klass)
{
    return quarn_class_is_interface(klass);
}
bool IsScriptingClassGenericDefinition(ScriptingClassPtr klass);
bool IsScriptingClassInflated(ScriptingClassPtr klass);
uint32_t GetScriptingClassFlags(ScriptingClassPtr klass);
/// Derives from or implements parent.
bool IsScriptingClassSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent);
/// Is parent or derives from it; interfaces are not considered.
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr parent);
int32_t GetScriptingClassInstanceSize(ScriptingClassPtr klass);
ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass);
ScriptingObjectPtr GetScriptingSystemTypeOfClass(ScriptingClassPtr klass);        ///< null-tolerant
ScriptingClassPtr GetScriptingClassFromSystemType(ScriptingObjectPtr systemType); ///< null-tolerant
ScriptingTypePtr GetScriptingClassEnumBaseType(ScriptingClassPtr klass);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute);
/// Appends what the class itself declares; base classes are not visited.
void GetScriptingClassMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& out);
void GetScriptingClassFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& out);
ScriptingFieldPtr GetScriptingClassFieldByName(ScriptingClassPtr klass, const char* name);
/// "List`1" of the core library only.
bool IsScriptingClassGenericList(ScriptingClassPtr klass);
/// The list's backing array: its second declared field; null for any other class.
ScriptingFieldPtr GetGenericListItemsField(ScriptingClassPtr klass);

// ---- Methods --------------------------------------------------------------------------
const char* GetScriptingMethodName(ScriptingMethodPtr method);
int32_t GetScriptingMethodParameterCount(ScriptingMethodPtr method);
/// Null when index is not below the parameter count.
ScriptingTypePtr GetScriptingMethodParameterType(ScriptingMethodPtr method, int32_t index);
ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethodPtr method);
ScriptingClassPtr GetScriptingMethodClass(ScriptingMethodPtr method);
bool IsScriptingMethodInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute);
/// Search through the base classes; a count of -1 accepts any count.
ScriptingMethodPtr FindScriptingMethodByName(ScriptingClassPtr klass, const char* name, int32_t paramCount);
/// See ScriptingMethodSearchFlags; open generic methods never match.
ScriptingMethodPtr FindScriptingMethodInHierarchy(ScriptingClassPtr klass, const char* name,
                                                  int32_t paramCount, uint32_t flags);
/// A managed exception is caught into *exception (set to null first); the result is then null.
/// Inline, so that a per-frame call of a parameterless method costs no call of its own.
inline ScriptingObjectPtr InvokeScriptingMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, void** args,
                                                ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    return quarn_invoke(method.method, target, args, exception);
}

// ---- Fields ---------------------------------------------------------------------------
const char* GetScriptingFieldName(ScriptingFieldPtr field);
uint32_t GetScriptingFieldFlags(ScriptingFieldPtr field);
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field);
int32_t GetScriptingFieldOffset(ScriptingFieldPtr field); ///< header included
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field);
bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field,
                                ScriptingClassPtr attribute);
inline bool IsScriptingFieldPublic(uint32_t fieldFlags)
{
    return (fieldFlags & 0xF) == 6;
}

// ---- Types ----------------------------------------------------------------------------
int32_t GetScriptingTypeKind(ScriptingTypePtr type);
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type);
ScriptingClassPtr GetScriptingTypeElementClass(ScriptingTypePtr type);
/// Newly allocated; release with quarn_free.
char* GetScriptingTypeName(ScriptingTypePtr type);
std::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field);

// ---- GC and liveness ------------------------------------------------------------------
/// Strong and pinned.
ScriptingGCHandle NewScriptingGCHandle(ScriptingObjectPtr obj);
ScriptingObjectPtr GetScriptingGCHandleTarget(ScriptingGCHandle handle);
void FreeScriptingGCHandle(ScriptingGCHandle handle);
void ScriptingGarbageCollect();
QuarnLivenessState* BeginScriptingLiveness(ScriptingClassPtr filter, int capacity, QuarnLivenessReport report,
                                           void* userData, QuarnLivenessWorldCallback onWorldStopped,
                                           QuarnLivenessWorldCallback onWorldRestarted);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, QuarnLivenessState* state);
void ScriptingLivenessFromStatics(QuarnLivenessState* state);
void EndScriptingLiveness(QuarnLivenessState* state);

// ---- Domain and threads ---------------------------------------------------------------
ScriptingDomainPtr GetScriptingDomain();
ScriptingThreadPtr GetCurrentScriptingThread(); ///< null when not attached
ScriptingThreadPtr AttachScriptingThread(ScriptingDomainPtr domain);
void DetachScriptingThread(ScriptingThreadPtr thread);
/// Lets the calling native thread call managed code; nothing for a thread already attached.
void AttachCurrentThreadToDomain(ScriptingDomainPtr domain);

/// Counted attachment for platform callback threads: at most four threads hold a slot.
/// The token is the calling thread's identifier, 0 when every slot belongs to another thread.
ThreadId AttachCurrentThreadToScripting(ScriptingDomainPtr domain);
/// False when the calling thread holds no slot; the last of nested detaches detaches it.
bool DetachCurrentThreadFromScripting();
