#pragma once
// Reflection: System.Type objects, member lookup with binding flags, reflective calls,
// custom attribute instances and type lookup by (assembly-qualified) name.
//
// Member lookup follows the class library: a member is found only when the flags name
// its kind (Instance and/or Static) and its access (Public and/or NonPublic). Without
// DeclaredOnly the base classes are searched too, but their private members stay hidden
// and their static members only show with FlattenHierarchy; a derived override hides the
// method it overrides.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

enum QuarnBindingFlags : uint32_t
{
    kQuarnBindingDefault = 0,
    kQuarnBindingIgnoreCase = 0x1,
    kQuarnBindingDeclaredOnly = 0x2,
    kQuarnBindingInstance = 0x4,
    kQuarnBindingStatic = 0x8,
    kQuarnBindingPublic = 0x10,
    kQuarnBindingNonPublic = 0x20,
    kQuarnBindingFlattenHierarchy = 0x40,
    kQuarnBindingInvokeMethod = 0x100,
    kQuarnBindingCreateInstance = 0x200,
    kQuarnBindingGetField = 0x400,
    kQuarnBindingSetField = 0x800,
};

/// System.Reflection.MethodInfo and ConstructorInfo.
struct QuarnReflectionMethod : QuarnObject
{
    const QuarnMethod* method;
    QuarnObject* reflectedType;
};

/// System.Reflection.FieldInfo.
struct QuarnReflectionField : QuarnObject
{
    QuarnField* field;
    QuarnObject* reflectedType;
};

/// The System.Type object of a class (cached); null for null.
QuarnObject* quarn_class_reflection_object(QuarnClass* klass);
/// A MethodInfo (ConstructorInfo for a constructor) of method as seen from reflected; null for null.
QuarnObject* quarn_method_reflection_object(const QuarnMethod* method, QuarnClass* reflected);
/// Object.GetType(); raises null reference for null.
QuarnObject* quarn_object_get_type(QuarnObject* obj);

/// The method of that name matching the flags; with paramCount >= 0 only methods of that
/// many parameters, and with paramClasses (paramCount of them) only methods whose parameter
/// classes are exactly those. Constructors are not methods here. Raises
/// AmbiguousMatchException when more than one method is left; null when none.
const QuarnMethod* quarn_class_find_method(QuarnClass* klass, const char* name, uint32_t bindingFlags,
                                           QuarnClass* const* paramClasses, int32_t paramCount);
/// The instance constructor of exactly those parameter classes; null when none.
const QuarnMethod* quarn_class_find_constructor(QuarnClass* klass, QuarnClass* const* paramClasses,
                                                int32_t paramCount);
QuarnField* quarn_class_find_field(QuarnClass* klass, const char* name, uint32_t bindingFlags);

/// MethodInfo.Invoke: args is an object[] (null for none) of boxed values and references.
/// Checks the target and the arguments (argument and target exceptions); what the method
/// raises comes back wrapped in TargetInvocationException.
QuarnObject* quarn_reflection_invoke(const QuarnMethod* method, QuarnObject* target, QuarnArray* args);
/// Type.InvokeMember with InvokeMethod: the first method of that name whose parameters take
/// the arguments; raises MissingMethodException when there is none.
QuarnObject* quarn_reflection_invoke_member(QuarnClass* klass, const char* name, uint32_t bindingFlags,
                                            QuarnObject* target, QuarnArray* args);
/// ConstructorInfo.Invoke: a new object with the constructor run on it.
QuarnObject* quarn_reflection_construct(const QuarnMethod* constructor, QuarnArray* args);

/// Attribute instances (object[], never null) in declaration order, of filter's class or
/// below it when filter is not null. inherit adds the base classes' (for methods: the
/// overridden methods') attributes after the own ones.
QuarnArray* quarn_class_get_custom_attributes(QuarnClass* klass, QuarnClass* filter, bool inherit);
QuarnArray* quarn_method_get_custom_attributes(const QuarnMethod* method, QuarnClass* filter, bool inherit);
QuarnArray* quarn_field_get_custom_attributes(QuarnField* field, QuarnClass* filter);
bool quarn_class_is_defined(QuarnClass* klass, QuarnClass* attribute, bool inherit);

/// typeName with ", assemblyName" appended when it names no assembly yet; release with
/// quarn_free. Null when typeName is null or empty.
char* quarn_qualify_type_name(const char* typeName, const char* assemblyName);
/// Type.GetType: "Namespace.Outer+Inner[], Assembly, Version=..." (the assembly part and
/// its properties optional). Without an assembly the core library is searched first, then
/// every open assembly. Null for a malformed name or an unknown type or assembly.
QuarnClass* quarn_class_from_qualified_name(const char* name);
/// Type.MakeGenericType over the instances the assemblies pre-declared: the closed class of
/// definition with exactly those arguments; null when none was declared.
QuarnClass* quarn_class_find_generic_instance(QuarnClass* definition, QuarnClass* const* arguments, int32_t count);
/// "Namespace.Name, Assembly, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
/// release with quarn_free.
char* quarn_class_assembly_qualified_name(QuarnClass* klass);
