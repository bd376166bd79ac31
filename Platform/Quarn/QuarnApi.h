#pragma once
// The runtime's C-style interface: everything the scripting bridge and converted code
// call. Managed exceptions leave these functions as QuarnExceptionWrapper (see
// QuarnException.h); functions documented "raises" do so, all others never throw.
//
// Index: start-up; domains and images; classes; fields; methods and types; objects;
// strings; arrays; exceptions; invoke; GC and handles; liveness; threads; internal calls.
#include <cstddef>
#include <cstdint>

#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnTypes.h"

// ---- Start-up and shut-down -------------------------------------------------------------
void quarn_set_unhandled_exception_policy(int policy);
void quarn_set_command_line(int argc, const char* const* argv);
void quarn_set_config_dir(const char* dir);
void quarn_set_data_dir(const char* dir);
const char* quarn_get_config_dir();
const char* quarn_get_data_dir();
/// Starts the heap, registers the core library and attaches the calling thread.
QuarnDomain* quarn_init(const char* rootDomainName);
void quarn_shutdown();
bool quarn_is_initialized();

// ---- Domains, assemblies, images --------------------------------------------------------
QuarnDomain* quarn_domain_current();
const char* quarn_domain_name(QuarnDomain* domain);
/// Declares an assembly (file name such as "OrvexEngine.dll"); the same name gives the same one.
QuarnAssembly* quarn_register_assembly(const char* fileName);
/// Only declared assemblies open; the name matches with or without ".dll".
QuarnAssembly* quarn_domain_open_assembly(QuarnDomain* domain, const char* name);
QuarnImage* quarn_assembly_image(QuarnAssembly* assembly);
const char* quarn_image_name(QuarnImage* image);
QuarnAssembly* quarn_image_assembly(QuarnImage* image);
QuarnImage* quarn_corlib_image();
/// The classes an image declares, in declaration order (nested and generic instances too).
int32_t quarn_image_class_count(QuarnImage* image);
QuarnClass* quarn_image_class(QuarnImage* image, int32_t index);

// ---- Classes ------------------------------------------------------------------------------
const char* quarn_class_name(QuarnClass* klass);
const char* quarn_class_namespace(QuarnClass* klass);
const char* quarn_class_assembly_name(QuarnClass* klass);
QuarnClass* quarn_class_parent(QuarnClass* klass);
QuarnClass* quarn_class_declaring_class(QuarnClass* klass);
/// Nested classes are named "Outer/Inner".
QuarnClass* quarn_class_from_name(QuarnImage* image, const char* namespaceName, const char* name);
QuarnImage* quarn_class_image(QuarnClass* klass);
bool quarn_class_is_value_type(QuarnClass* klass);
bool quarn_class_is_enum(QuarnClass* klass);
bool quarn_class_is_abstract(QuarnClass* klass);
inline bool quarn_class_is_interface(QuarnClass* klass) { return klass && (klass->flags & kQuarnTypeInterface); }
bool quarn_class_is_generic_definition(QuarnClass* klass);
bool quarn_class_is_inflated(QuarnClass* klass);
uint32_t quarn_class_flags(QuarnClass* klass);
/// klass is parent or derives from it; with checkInterfaces also when it implements parent.
bool quarn_class_is_subclass_of(QuarnClass* klass, QuarnClass* parent, bool checkInterfaces);
bool quarn_class_has_parent(QuarnClass* klass, QuarnClass* parent);
/// A value of class other may be stored in a location of class klass.
bool quarn_class_is_assignable_from(QuarnClass* klass, QuarnClass* other);
int32_t quarn_class_instance_size(QuarnClass* klass);
int32_t quarn_class_value_size(QuarnClass* klass);
const QuarnType* quarn_class_type(QuarnClass* klass);
QuarnClass* quarn_class_enum_base_type_class(QuarnClass* klass);
const QuarnType* quarn_class_enum_base_type(QuarnClass* klass);
bool quarn_class_has_attribute(QuarnClass* klass, QuarnClass* attribute);
/// Iterates the methods the class declares; iter starts as null; null at the end.
const QuarnMethod* quarn_class_next_method(QuarnClass* klass, void** iter);
QuarnField* quarn_class_next_field(QuarnClass* klass, void** iter);
QuarnField* quarn_class_field_by_name(QuarnClass* klass, const char* name);
int32_t quarn_class_num_fields(QuarnClass* klass);
int32_t quarn_class_num_methods(QuarnClass* klass);
/// Declared method of that name and parameter count (-1: any), this class only.
const QuarnMethod* quarn_class_method_from_name(QuarnClass* klass, const char* name, int paramCount);
QuarnClass* quarn_class_generic_definition(QuarnClass* klass);
QuarnClass* quarn_array_class(QuarnClass* elementClass, uint32_t rank);
QuarnClass* quarn_class_element_class(QuarnClass* klass);
int32_t quarn_class_array_element_size(QuarnClass* klass);
int32_t quarn_array_element_size(QuarnClass* arrayClass);
uint32_t quarn_class_rank(QuarnClass* klass);
/// Makes the class ready for use (layout, vtable, static data); no static constructor.
void quarn_class_init(QuarnClass* klass);
/// Runs the static constructor once; other threads wait; raises what it raises.
void quarn_run_class_constructor(QuarnClass* klass);
void* quarn_class_static_data(QuarnClass* klass);
QuarnClass* quarn_class_from_type(const QuarnType* type);
const QuarnType* quarn_reflection_type_type(QuarnObject* reflectionType);
/// quarn_type_reflection_object when the type has no object published yet, or is by reference.
QuarnObject* quarn_type_reflection_object_make(const QuarnType* type);
/// The one System.Type of a by-value type (a fresh one each time for a by-reference type).
/// Inline for the published object: every component search by type asks for it.
inline QuarnObject* quarn_type_reflection_object(const QuarnType* type)
{
    if (type && !type->byref && type->klass)
        if (QuarnObject* published = type->klass->typeObject.load(std::memory_order_acquire))
            return published;
    return quarn_type_reflection_object_make(type);
}
QuarnClass* quarn_class_from_reflection_type(QuarnObject* reflectionType);

// ---- Fields -------------------------------------------------------------------------------
const char* quarn_field_name(QuarnField* field);
uint32_t quarn_field_flags(QuarnField* field);
QuarnClass* quarn_field_parent(QuarnField* field);
int32_t quarn_field_offset(QuarnField* field);
const QuarnType* quarn_field_type(QuarnField* field);
bool quarn_field_has_attribute(QuarnField* field, QuarnClass* attribute);
void quarn_field_get_value(QuarnObject* obj, QuarnField* field, void* out);
void quarn_field_set_value(QuarnObject* obj, QuarnField* field, const void* value);
void quarn_field_static_get_value(QuarnField* field, void* out);
void quarn_field_static_set_value(QuarnField* field, const void* value);

// ---- Methods and types ----------------------------------------------------------------------
const char* quarn_method_name(const QuarnMethod* method);
uint32_t quarn_method_param_count(const QuarnMethod* method);
const QuarnType* quarn_method_param_type(const QuarnMethod* method, uint32_t index);
const QuarnType* quarn_method_return_type(const QuarnMethod* method);
QuarnClass* quarn_method_class(const QuarnMethod* method);
bool quarn_method_is_instance(const QuarnMethod* method);
bool quarn_method_is_generic_definition(const QuarnMethod* method);
bool quarn_method_is_inflated(const QuarnMethod* method);
uint32_t quarn_method_flags(const QuarnMethod* method);
bool quarn_method_has_attribute(const QuarnMethod* method, QuarnClass* attribute);
int quarn_type_kind(const QuarnType* type);
bool quarn_type_is_byref(const QuarnType* type);
QuarnClass* quarn_type_class_or_element_class(const QuarnType* type);
/// Full name ("System.Int32[]", "Outer+Inner", "List`1[System.Int32]"); release with quarn_free.
char* quarn_type_name(const QuarnType* type);
void quarn_free(void* memory);

// ---- Objects ------------------------------------------------------------------------------
/// Zero-filled instance, no constructor. Raises for a class that cannot have instances.
QuarnObject* quarn_object_new(QuarnClass* klass);
/// The same for native callers: null instead of raising.
QuarnObject* quarn_object_new_or_null(QuarnClass* klass);
/// Runs the parameterless ".ctor" the class declares (nothing when it declares none); raises.
void quarn_object_init(QuarnObject* obj);
void quarn_object_init_catch(QuarnObject* obj, QuarnException** exception);
// Inline: converted code and the bindings read these on most calls.
inline QuarnClass* quarn_object_class(QuarnObject* obj) { return obj ? obj->klass : nullptr; }
QuarnObject* quarn_value_box(QuarnClass* klass, const void* value);
void* quarn_object_unbox(QuarnObject* obj);
/// Unboxing with the class check: raises null reference or invalid cast.
void* quarn_object_unbox_checked(QuarnObject* obj, QuarnClass* expected);
QuarnObject* quarn_object_is_instance(QuarnObject* obj, QuarnClass* klass);
/// Raises the invalid-cast exception when a non-null obj is no instance of klass.
QuarnObject* quarn_object_cast_checked(QuarnObject* obj, QuarnClass* klass);
const QuarnMethod* quarn_object_virtual_method(QuarnObject* obj, const QuarnMethod* method);
QuarnVirtualInvokeData quarn_virtual_method(int32_t slot, QuarnObject* obj);
QuarnVirtualInvokeData quarn_interface_method(int32_t slot, QuarnClass* interfaceClass, QuarnObject* obj);
uint32_t quarn_object_size(QuarnObject* obj);

// ---- Strings ------------------------------------------------------------------------------
QuarnString* quarn_string_new(const char* utf8);
/// Invalid UTF-8 becomes U+FFFD per maximal bad subsequence; never fails.
QuarnString* quarn_string_new_len(const char* utf8, int32_t byteCount);
QuarnString* quarn_string_new_utf16(const uint16_t* units, int32_t length);
QuarnString* quarn_string_empty();
int32_t quarn_string_length(QuarnString* str);
uint16_t* quarn_string_chars(QuarnString* str);
/// Lenient: pairs to four bytes, unpaired surrogates alone as three bytes. out holds 4 per unit.
size_t quarn_utf16_to_utf8(const uint16_t* units, size_t count, char* out);
/// UTF-8 into new storage from malloc; release with quarn_free. Null string gives null.
char* quarn_string_to_utf8(QuarnString* str);
char* quarn_marshal_string_to_utf8(QuarnString* str);
QuarnString* quarn_marshal_string_from_utf8(const char* utf8);
void quarn_marshal_free(void* memory);
/// A managed string array as a null-terminated array of UTF-8 texts (null elements stay null).
char** quarn_marshal_string_array_to_native(QuarnArray* strings);
QuarnArray* quarn_marshal_string_array_from_native(const char* const* texts, int32_t count);
void quarn_marshal_free_string_array(char** texts);
bool quarn_string_equals(QuarnString* a, QuarnString* b);
/// String.GetHashCode: FNV-1a over the UTF-16 units; equal strings hash alike.
int32_t quarn_string_hash(QuarnString* str);

// ---- Arrays -------------------------------------------------------------------------------
/// Zero-filled vector of the element class; raises overflow for a negative length.
QuarnArray* quarn_array_new(QuarnClass* elementClass, int32_t length);
QuarnArray* quarn_array_new_of_array_class(QuarnClass* arrayClass, int32_t length);
/// Multi-rank array of an array class with one length per dimension; raises overflow.
QuarnArray* quarn_array_new_full(QuarnClass* arrayClass, const int32_t* lengths, const int32_t* lowerBounds);
inline int32_t quarn_array_length(QuarnArray* array) { return array ? array->length : 0; }
inline void* quarn_array_element_address(QuarnArray* array, int32_t elementSize, int32_t index)
{
    return reinterpret_cast<char*>(array) + 32 + static_cast<intptr_t>(index) * elementSize;
}
/// Raises index-out-of-range when index is not below the length (compared unsigned).
void quarn_array_check_index(QuarnArray* array, int32_t index);
/// Stores a reference element after the covariance check (raises array-type-mismatch).
void quarn_array_set_ref_checked(QuarnArray* array, int32_t index, QuarnObject* value);

// ---- Exceptions ---------------------------------------------------------------------------
[[noreturn]] void quarn_raise_exception(QuarnException* exception);
[[noreturn]] void quarn_throw_null_reference();
QuarnException* quarn_exception_from_name(QuarnImage* image, const char* namespaceName, const char* name,
                                          const char* message);
QuarnException* quarn_null_reference_exception(const char* message);
QuarnException* quarn_argument_exception(const char* paramName, const char* message);
QuarnException* quarn_index_out_of_range_exception();
QuarnException* quarn_invalid_cast_exception(const char* message);
/// "Unable to cast object of type 'A' to type 'B'."; release with quarn_free.
char* quarn_invalid_cast_message(QuarnClass* source, QuarnClass* target);
QuarnException* quarn_array_type_mismatch_exception();
QuarnException* quarn_not_supported_exception(const char* message);
QuarnException* quarn_overflow_exception(const char* message);
QuarnString* quarn_exception_message(QuarnException* exception);
QuarnString* quarn_exception_stack_trace(QuarnException* exception);

// ---- Invoke and the managed frames ----------------------------------------------------------
/// Calls method on obj (null for static) with args (objects for reference types, addresses
/// for value types). Value results come back boxed, void gives null. With an exception out,
/// a managed exception is caught and returned there (null when none) and the result is null;
/// without one it propagates. Inline: an instance method without parameters or result is
/// called straight through its compiled code; everything else takes quarn_invoke_general.
inline QuarnObject* quarn_invoke(const QuarnMethod* method, void* obj, void** args, QuarnException** exception);
/// quarn_invoke without its direct path.
QuarnObject* quarn_invoke_general(const QuarnMethod* method, void* obj, void** args, QuarnException** exception);
void quarn_frame_push(const QuarnMethod* method);
void quarn_frame_pop();
int32_t quarn_frame_depth();
/// The current managed frames as text, innermost first; release with quarn_free.
char* quarn_stack_trace_text();

namespace quarn_detail
{
// Frames deeper than this still count but are not named in traces.
constexpr int32_t kMaxNamedFrames = 256;
struct ShadowStack
{
    const QuarnMethod* frames[kMaxNamedFrames];
    int32_t depth;
    const QuarnMethod* unnamed; ///< where a frame past the named ones keeps its method
};
// Plain thread storage (no construction guard), so a frame costs a few stores inline.
extern __thread ShadowStack t_ShadowStack;
inline void PushFrame(const QuarnMethod* method)
{
    ShadowStack& s = t_ShadowStack;
    if (s.depth < kMaxNamedFrames)
        s.frames[s.depth] = method;
    ++s.depth;
}
inline void PopFrame()
{
    if (t_ShadowStack.depth > 0)
        --t_ShadowStack.depth;
}
} // namespace quarn_detail

/// Marks one managed frame for the life of the scope (stack traces list it). Frames nest
/// strictly, so leaving one puts back the depth it found.
class QuarnStackFrame
{
public:
    explicit QuarnStackFrame(const QuarnMethod* method) : m_Depth(quarn_detail::t_ShadowStack.depth)
    {
        if (m_Depth < quarn_detail::kMaxNamedFrames)
            quarn_detail::t_ShadowStack.frames[m_Depth] = method;
        quarn_detail::t_ShadowStack.depth = m_Depth + 1;
    }
    ~QuarnStackFrame() { quarn_detail::t_ShadowStack.depth = m_Depth; }
    /// The frame now stands for another method: calls made one after another at the same
    /// depth share one frame.
    void SetMethod(const QuarnMethod* method)
    {
        if (m_Depth < quarn_detail::kMaxNamedFrames)
            quarn_detail::t_ShadowStack.frames[m_Depth] = method;
    }
    /// Where SetMethod writes, for a loop that renames the frame at every call.
    const QuarnMethod** MethodSlot() const
    {
        return m_Depth < quarn_detail::kMaxNamedFrames ? &quarn_detail::t_ShadowStack.frames[m_Depth]
                                                       : &quarn_detail::t_ShadowStack.unnamed;
    }
    QuarnStackFrame(const QuarnStackFrame&) = delete;
    QuarnStackFrame& operator=(const QuarnStackFrame&) = delete;

private:
    int32_t m_Depth;
};

inline QuarnObject* quarn_invoke(const QuarnMethod* method, void* obj, void** args, QuarnException** exception)
{
    if (__builtin_expect(!method || !method->directNoArgs || !obj, 0))
        return quarn_invoke_general(method, obj, args, exception);
    if (exception)
        *exception = nullptr;
    try
    {
        QuarnStackFrame frame(method);
        reinterpret_cast<void (*)(void*)>(method->methodPointer)(obj);
    }
    catch (const QuarnExceptionWrapper& w)
    {
        if (!exception)
            throw;
        *exception = w.GetException();
    }
    return nullptr;
}

/// quarn_invoke of a method called with no arguments whose result is dropped, the
/// exception always caught into *exception.
inline void quarn_invoke_noargs(const QuarnMethod* method, void* obj, QuarnException** exception)
{
    quarn_invoke(method, obj, nullptr, exception);
}

// ---- GC and handles -----------------------------------------------------------------------
/// Memory from the collected heap; atomic memory holds no references and is not scanned.
void* quarn_gc_alloc(size_t size, bool hasReferences);
uint32_t quarn_gc_handle_new(QuarnObject* obj, bool pinned);
QuarnObject* quarn_gc_handle_target(uint32_t handle);
void quarn_gc_handle_free(uint32_t handle);
void quarn_gc_collect();
size_t quarn_gc_heap_size();
/// Bytes the collector has handed out since start, freed ones included: a count that only grows.
size_t quarn_gc_allocated_bytes();
/// Finalisers run only here, on the calling thread.
void quarn_gc_run_finalizers();
/// GC.SuppressFinalize: the object's finaliser no longer runs.
void quarn_gc_suppress_finalize(QuarnObject* obj);

// ---- Liveness walk --------------------------------------------------------------------------
struct QuarnLivenessState;
typedef void (*QuarnLivenessReport)(QuarnObject** objects, int count, void* userData);
typedef void (*QuarnLivenessWorldCallback)();
QuarnLivenessState* quarn_liveness_begin(QuarnClass* filter, int capacity, QuarnLivenessReport report,
                                         void* userData, QuarnLivenessWorldCallback onWorldStopped,
                                         QuarnLivenessWorldCallback onWorldRestarted);
void quarn_liveness_from_root(QuarnObject* root, QuarnLivenessState* state);
void quarn_liveness_from_statics(QuarnLivenessState* state);
void quarn_liveness_end(QuarnLivenessState* state);

// ---- Threads --------------------------------------------------------------------------------
QuarnThread* quarn_thread_current();
/// Attaches the calling thread (registers it with the collector); the same thread twice gives its object.
QuarnThread* quarn_thread_attach(QuarnDomain* domain);
void quarn_thread_detach(QuarnThread* thread);
bool quarn_thread_is_attached();

// ---- Internal calls -------------------------------------------------------------------------
void quarn_register_internal_call(const char* name, const void* function);
/// The function registered under name; else under the text of name before "("; else null.
const void* quarn_resolve_internal_call(const char* name);

// ---- Misc ---------------------------------------------------------------------------------
void quarn_memory_barrier();
/// Logs every declared class whose base, field types or method signatures name a class
/// that was never declared; returns how many problems there were.
int quarn_check_declarations();
