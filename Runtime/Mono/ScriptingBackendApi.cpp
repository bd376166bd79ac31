/*
 * Carries the engine's requests to the managed runtime, largely as one-line forwards to a quarn
 * function that add no checks of their own. The rest adds policy on top: null and range tests,
 * text conversion, exceptions turned into null or a log entry, and a name search that climbs from
 * a class to its bases. Methods travel as ScriptingMethodPtr, whose method member is unwrapped for
 * the runtime and wrapped again on return. Nothing is remembered here between calls; pairing GC
 * handles, liveness passes and thread attachment with their release is up to the caller.
 */
#include "Runtime/Mono/ScriptingBackendApi.h"

#include <cstdio>
#include <cstring>

#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"

// ---- Arrays ---------------------------------------------------------------------------
ScriptingArrayPtr NewScriptingArray(ScriptingClassPtr elementClass, int32_t, int32_t length)
{
    return quarn_array_new(elementClass, length);
}

ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, uint32_t rank)
{
    return quarn_array_class(elementClass, rank);
}

int32_t GetScriptingArrayElementSizeOfClass(ScriptingClassPtr klass)
{
    return quarn_class_array_element_size(klass);
}
int32_t GetScriptingArrayClassElementSize(ScriptingClassPtr arrayClass)
{
    return quarn_array_element_size(arrayClass);
}

// ---- Strings --------------------------------------------------------------------------
ScriptingStringPtr NewScriptingStringFromUTF8(const char* utf8)
{
    return quarn_string_new(utf8);
}
ScriptingStringPtr NewScriptingStringFromUTF8Length(const char* utf8, int32_t byteCount)
{
    return quarn_string_new_len(utf8, byteCount);
}

std::string ScriptingStringToUTF8(ScriptingStringPtr str)
{
    if (!str)
        return std::string();
    const int32_t length = quarn_string_length(str);
    // An empty string ends here, and so would a negative length, which the cast below would turn
    // into a huge capacity.
    if (length <= 0)
        return std::string();
    // The worst case up front: the conversion never has to grow its buffer. Method and
    // message names, most of what comes here, fit the stack.
    const size_t capacity = static_cast<size_t>(length) * 4;
    // At four bytes per UTF-16 unit, strings of up to 64 units fit these 256 bytes; 65 units need
    // 260 and take the heap path below.
    char local[256];
    if (capacity <= sizeof(local))
        return std::string(local, quarn_utf16_to_utf8(quarn_string_chars(str), static_cast<size_t>(length), local));
    // Longer strings use a temporary block. The converter returns the number of bytes it wrote, so
    // the buffer needs no terminator and the result takes just that many bytes, however large the
    // capacity was.
    char* buffer = static_cast<char*>(ORVEX_MALLOC(kMemTempAlloc, capacity));
    const size_t written = quarn_utf16_to_utf8(quarn_string_chars(str), static_cast<size_t>(length), buffer);
    std::string result(buffer, written);
    // The result holds its own copy of the bytes by now, so the block can go, under the same label
    // it was allocated with.
    FreeWithLabel(buffer, kMemTempAlloc);
    return result;
}

// ---- Objects --------------------------------------------------------------------------
ScriptingObjectPtr NewScriptingObject(ScriptingClassPtr klass)
{
    try
    {
        return quarn_object_new(klass);
    }
    catch (const QuarnExceptionWrapper&)
    {
        // Only the wrapper of a managed exception becomes null, and its details are dropped
        // without a log entry; other C++ exceptions still reach the caller.
        return nullptr;
    }
}

void RunScriptingDefaultConstructor(ScriptingObjectPtr obj)
{
    quarn_object_init(obj);
}

void RunScriptingDefaultConstructorCatch(ScriptingObjectPtr obj, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    // The slot was cleared first, so a null left there means that the constructor did not throw,
    // whatever the caller's variable held before. The exception pointer itself must not be null,
    // since it is written unconditionally.
    quarn_object_init_catch(obj, exception);
}

void CallScriptingDefaultConstructor(ScriptingObjectPtr obj)
{
    if (!obj)
        return;
    // The catching variant keeps a throwing constructor from unwinding through the native caller.
    // The object remains in the caller's hands even then, perhaps only partly set up, and the
    // caller is not told.
    ScriptingExceptionPtr exception = nullptr;
    RunScriptingDefaultConstructorCatch(obj, &exception);
    if (exception)
        LogScriptingException(exception, 0, "");
}

ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr obj)
{
    return quarn_object_class(obj);
}
ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, const void* value)
{
    return quarn_value_box(klass, value);
}
void* UnboxScriptingValue(ScriptingObjectPtr obj)
{
    return quarn_object_unbox(obj);
}

ScriptingMethodPtr GetScriptingVirtualMethod(ScriptingObjectPtr obj, ScriptingMethodPtr method)
{
    // The choice depends on the object as well as on the method, so the result may differ from the
    // method passed in. It is wrapped again so that it can go straight to InvokeScriptingMethod.
    return ScriptingMethodPtr(quarn_object_virtual_method(obj, method.method));
}

// ---- Classes --------------------------------------------------------------------------
const char* GetScriptingClassName(ScriptingClassPtr klass)
{
    return quarn_class_name(klass);
}
const char* GetScriptingClassNamespace(ScriptingClassPtr klass)
{
    return quarn_class_namespace(klass);
}
const char* GetScriptingClassAssemblyName(ScriptingClassPtr klass)
{
    return quarn_class_assembly_name(klass);
}
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass)
{
    return quarn_class_parent(klass);
}
ScriptingClassPtr GetScriptingClassDeclaringClass(ScriptingClassPtr klass)
{
    return quarn_class_declaring_class(klass);
}
ScriptingClassPtr GetScriptingClassFromImage(ScriptingImagePtr image, const char* namespaceName,
                                             const char* name)
{
    return quarn_class_from_name(image, namespaceName, name);
}
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass)
{
    return quarn_class_image(klass);
}
ScriptingImagePtr GetScriptingCoreLibraryImage()
{
    return quarn_corlib_image();
}
bool IsScriptingClassValueType(ScriptingClassPtr klass)
{
    return quarn_class_is_value_type(klass);
}
bool IsScriptingClassEnum(ScriptingClassPtr klass)
{
    return quarn_class_is_enum(klass);
}
bool IsScriptingClassAbstract(ScriptingClassPtr klass)
{
    return quarn_class_is_abstract(klass);
}
bool IsScriptingClassGenericDefinition(ScriptingClassPtr klass)
{
    return quarn_class_is_generic_definition(klass);
}
bool IsScriptingClassInflated(ScriptingClassPtr klass)
{
    return quarn_class_is_inflated(klass);
}
uint32_t GetScriptingClassFlags(ScriptingClassPtr klass)
{
    return quarn_class_flags(klass);
}
bool IsScriptingClassSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    // The final true widens the test to implemented interfaces, which ScriptingClassHasParent
    // leaves out.
    return quarn_class_is_subclass_of(klass, parent, true);
}
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return quarn_class_has_parent(klass, parent);
}
int32_t GetScriptingClassInstanceSize(ScriptingClassPtr klass)
{
    return quarn_class_instance_size(klass);
}
ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass)
{
    return quarn_class_type(klass);
}

ScriptingObjectPtr GetScriptingSystemTypeOfClass(ScriptingClassPtr klass)
{
    if (!klass)
        return nullptr;
    // Two steps lead from class to reflection object: the class gives its runtime type, and the
    // type gives the managed object. A class without a type yields null instead of passing null
    // on.
    ScriptingTypePtr type = quarn_class_type(klass);
    return type ? quarn_type_reflection_object(type) : nullptr;
}

ScriptingClassPtr GetScriptingClassFromSystemType(ScriptingObjectPtr systemType)
{
    return systemType ? quarn_class_from_reflection_type(systemType) : nullptr;
}

ScriptingTypePtr GetScriptingClassEnumBaseType(ScriptingClassPtr klass)
{
    // The enum test comes first, so the runtime is asked for an underlying type only where there
    // is one; other classes give null.
    return quarn_class_is_enum(klass) ? quarn_class_enum_base_type(klass) : nullptr;
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute)
{
    return quarn_class_has_attribute(klass, attribute);
}

void GetScriptingClassMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& out)
{
    // The cursor starts as null and must be the same variable for the whole walk, because the
    // runtime keeps its position in it. A null method ends the loop.
    void* iter = nullptr;
    while (const QuarnMethod* method = quarn_class_next_method(klass, &iter))
        out.push_back(ScriptingMethodPtr(method));
}

void GetScriptingClassFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& out)
{
    void* iter = nullptr;
    while (QuarnField* field = quarn_class_next_field(klass, &iter))
        out.push_back(field);
}

ScriptingFieldPtr GetScriptingClassFieldByName(ScriptingClassPtr klass, const char* name)
{
    return quarn_class_field_by_name(klass, name);
}

bool IsScriptingClassGenericList(ScriptingClassPtr klass)
{
    if (!klass)
        return false;
    const char* name = quarn_class_name(klass);
    // The suffix `1 is the metadata mark for one type parameter. The namespace is not compared;
    // the image test is what keeps out a class of the same name from another assembly.
    return name && std::strcmp(name, "List`1") == 0 && quarn_class_image(klass) == quarn_corlib_image();
}

ScriptingFieldPtr GetGenericListItemsField(ScriptingClassPtr klass)
{
    if (!IsScriptingClassGenericList(klass))
        return nullptr;
    std::vector<ScriptingFieldPtr> fields;
    GetScriptingClassFields(klass, fields);
    // The field is picked by position, not by name, so this depends on the order in which the core
    // library's list declares its fields: index 1 is the second. With fewer than two fields the
    // answer is null.
    return fields.size() >= 2 ? fields[1] : nullptr;
}

// ---- Methods --------------------------------------------------------------------------
const char* GetScriptingMethodName(ScriptingMethodPtr method)
{
    return quarn_method_name(method.method);
}
int32_t GetScriptingMethodParameterCount(ScriptingMethodPtr method)
{
    // The runtime counts in unsigned numbers; the signed result can be compared directly with
    // argument counts and with the -1 that searches use for any count.
    return static_cast<int32_t>(quarn_method_param_count(method.method));
}

ScriptingTypePtr GetScriptingMethodParameterType(ScriptingMethodPtr method, int32_t index)
{
    // Negative indexes must be refused before the cast below, which would turn -1 into 4294967295.
    // A method with two parameters accepts 0 and 1.
    if (index < 0 || index >= GetScriptingMethodParameterCount(method))
        return nullptr;
    return quarn_method_param_type(method.method, static_cast<uint32_t>(index));
}

ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethodPtr method)
{
    return quarn_method_return_type(method.method);
}
ScriptingClassPtr GetScriptingMethodClass(ScriptingMethodPtr method)
{
    return quarn_method_class(method.method);
}
bool IsScriptingMethodInstance(ScriptingMethodPtr method)
{
    return quarn_method_is_instance(method.method);
}
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute)
{
    return quarn_method_has_attribute(method.method, attribute);
}

ScriptingMethodPtr FindScriptingMethodByName(ScriptingClassPtr klass, const char* name, int32_t paramCount)
{
    // With no flags set, static and instance methods both qualify and the search goes on through
    // the base classes.
    return FindScriptingMethodInHierarchy(klass, name, paramCount, 0);
}

namespace
{
// Decides whether one method satisfies a search: the name must be equal, including case, and then
// each remaining condition can only reject. The caller has already made sure that name is not
// null.
bool MethodMatches(const QuarnMethod* method, const char* name, int32_t paramCount, uint32_t flags)
{
    const char* methodName = quarn_method_name(method);
    if (!methodName || std::strcmp(methodName, name) != 0)
        return false;
    const int32_t count = static_cast<int32_t>(quarn_method_param_count(method));
    if (paramCount != -1 && paramCount != count)
        return false;
    // An open generic method has no concrete type arguments and cannot be invoked as it stands, so
    // the search passes over it and may still find an ordinary overload of the same name.
    if (quarn_method_is_generic_definition(method))
        return false;
    const bool isInstance = quarn_method_is_instance(method);
    // The two kind flags are tested separately: with neither set both kinds pass, and with both
    // set no method can match.
    if ((flags & kScriptingMethodStaticOnly) && isInstance)
        return false;
    if ((flags & kScriptingMethodInstanceOnly) && !isInstance)
        return false;
    // This applies on top of paramCount. With -1 it narrows any count to zero; with a paramCount
    // of 2 it leaves nothing that matches.
    if ((flags & kScriptingMethodNoParameters) && count != 0)
        return false;
    return true;
}
} // namespace

ScriptingMethodPtr FindScriptingMethodInHierarchy(ScriptingClassPtr klass, const char* name,
                                                  int32_t paramCount, uint32_t flags)
{
    if (!name)
        return ScriptingMethodPtr();
    // Starting at the class itself lets a derived method win over one of the same name in a base
    // class. Within one class the first match in the runtime's order is taken, so a paramCount of
    // -1 does not choose between overloads. A null class skips the loop and gives an empty method.
    for (ScriptingClassPtr c = klass; c; c = quarn_class_parent(c))
    {
        // Each class needs a fresh cursor; one left over from the derived class would not start
        // this walk at its beginning.
        void* iter = nullptr;
        while (const QuarnMethod* method = quarn_class_next_method(c, &iter))
        {
            if (MethodMatches(method, name, paramCount, flags))
                return ScriptingMethodPtr(method);
        }
        // Tested after the inner loop, so the starting class is still searched in full before the
        // flag stops the climb.
        if (flags & kScriptingMethodThisClassOnly)
            break;
    }
    return ScriptingMethodPtr();
}

// ---- Fields ---------------------------------------------------------------------------
const char* GetScriptingFieldName(ScriptingFieldPtr field)
{
    return quarn_field_name(field);
}
uint32_t GetScriptingFieldFlags(ScriptingFieldPtr field)
{
    return quarn_field_flags(field);
}
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field)
{
    return quarn_field_parent(field);
}
int32_t GetScriptingFieldOffset(ScriptingFieldPtr field)
{
    return quarn_field_offset(field);
}
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field)
{
    return quarn_field_type(field);
}
bool ScriptingFieldHasAttribute(ScriptingClassPtr, ScriptingFieldPtr field, ScriptingClassPtr attribute)
{
    // The class argument is accepted but has no effect; the field alone is enough for the runtime
    // to find the attribute.
    return quarn_field_has_attribute(field, attribute);
}

// ---- Types ----------------------------------------------------------------------------
int32_t GetScriptingTypeKind(ScriptingTypePtr type)
{
    return quarn_type_kind(type);
}
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type)
{
    return quarn_class_from_type(type);
}
ScriptingClassPtr GetScriptingTypeElementClass(ScriptingTypePtr type)
{
    return quarn_type_class_or_element_class(type);
}
char* GetScriptingTypeName(ScriptingTypePtr type)
{
    return quarn_type_name(type);
}

std::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field)
{
    // The type name is a new allocation that this function must release, while the field and class
    // names are only read. A missing name becomes empty text, so the message keeps its shape.
    char* typeName = quarn_type_name(quarn_field_type(field));
    const char* fieldName = quarn_field_name(field);
    const char* className = quarn_class_name(quarn_field_parent(field));
    std::string text = "Unsupported enum type '";
    text += typeName ? typeName : "";
    text += "' used for field '";
    text += fieldName ? fieldName : "";
    text += "' in class '";
    text += className ? className : "";
    text += "'";
    // Released only now, after its characters have been copied into the text.
    quarn_free(typeName);
    return text;
}

// ---- GC and liveness ------------------------------------------------------------------
ScriptingGCHandle NewScriptingGCHandle(ScriptingObjectPtr obj)
{
    // The handle keeps the object alive and at its address until FreeScriptingGCHandle is called,
    // so each handle made here needs its own release or the object is never collected.
    return quarn_gc_handle_new(obj, true);
}
ScriptingObjectPtr GetScriptingGCHandleTarget(ScriptingGCHandle handle)
{
    return quarn_gc_handle_target(handle);
}
void FreeScriptingGCHandle(ScriptingGCHandle handle)
{
    quarn_gc_handle_free(handle);
}
void ScriptingGarbageCollect()
{
    quarn_gc_collect();
}

QuarnLivenessState* BeginScriptingLiveness(ScriptingClassPtr filter, int capacity, QuarnLivenessReport report,
                                           void* userData, QuarnLivenessWorldCallback onWorldStopped,
                                           QuarnLivenessWorldCallback onWorldRestarted)
{
    // The returned state is what ties a pass together: it goes to the root and statics calls,
    // which report through the callback given here, and finally to EndScriptingLiveness.
    return quarn_liveness_begin(filter, capacity, report, userData, onWorldStopped, onWorldRestarted);
}
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, QuarnLivenessState* state)
{
    quarn_liveness_from_root(root, state);
}
void ScriptingLivenessFromStatics(QuarnLivenessState* state)
{
    quarn_liveness_from_statics(state);
}
void EndScriptingLiveness(QuarnLivenessState* state)
{
    quarn_liveness_end(state);
}

// ---- Domain and threads ---------------------------------------------------------------
ScriptingDomainPtr GetScriptingDomain()
{
    return quarn_domain_current();
}
ScriptingThreadPtr GetCurrentScriptingThread()
{
    return quarn_thread_current();
}
ScriptingThreadPtr AttachScriptingThread(ScriptingDomainPtr domain)
{
    return quarn_thread_attach(domain);
}
void DetachScriptingThread(ScriptingThreadPtr thread)
{
    quarn_thread_detach(thread);
}
void AttachCurrentThreadToDomain(ScriptingDomainPtr domain)
{
    // The thread pointer is dropped here; a caller that has to detach later can get it from
    // GetCurrentScriptingThread on the same thread.
    quarn_thread_attach(domain);
}
