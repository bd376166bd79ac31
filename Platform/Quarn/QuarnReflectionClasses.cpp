// The core library's reflection classes: Type's members, MethodInfo, ConstructorInfo,
// FieldInfo, ParameterInfo, BindingFlags and the reflection exceptions.
#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
// Provides the managed side of reflection: it declares the System.Reflection classes and binds
// their members to native functions. Those functions take the descriptor out of a Type, MethodInfo
// or FieldInfo object, leave lookups and calls to the quarn_class_ and quarn_reflection_
// functions, and wrap a found member in a new info object. Because every lookup creates its own
// object, method equality compares descriptors. RegisterReflectionClasses stores the classes that
// these functions allocate and raise in the core library table, so it has to run before they are
// used.
enum class ManagedBindingFlags : int32_t
{
};

// Exists to give GetMethod and InvokeMember their managed parameter type. Both leave the argument
// unnamed and match without it.
struct QuarnBinder : QuarnObject
{
};
// Has to stay without fields. It is registered as the parent of MethodBase, FieldInfo and Type,
// but the method and field structs derive from QuarnObject directly, so a field added here would
// overlap theirs.
struct QuarnMemberInfo : QuarnObject
{
};
struct QuarnParameterInfo : QuarnObject
{
    QuarnObject* parameterType;
    // The method or constructor info object that GetParameters was called on, not the descriptor.
    QuarnObject* member;
    // Zero-based index in the parameter list.
    int32_t position;
    int32_t reserved;
};

using Type = QuarnReflectionType;
using MethodInfo = QuarnReflectionMethod;
using FieldInfo = QuarnReflectionField;

// For the self argument of instance members, where null must raise a null reference.
QuarnClass* ClassOf(Type* t)
{
    if (!t)
        quarn_throw_null_reference();
    return quarn_class_from_reflection_type(t);
}
// For arguments other than self. Callers that cannot accept a missing class test the result and
// raise an argument error with their own parameter name.
QuarnClass* ClassOrNull(QuarnObject* t) { return quarn_class_from_reflection_type(t); }
QuarnString* Text(const std::string& s) { return quarn_string_new(s.c_str()); }
// Takes ownership of s and frees it once the managed string has been made, so the caller must not
// use s again. A null s gives a null string.
QuarnString* OwnedText(char* s)
{
    QuarnString* out = s ? quarn_string_new(s) : nullptr;
    quarn_free(s);
    return out;
}
// A null conversion result becomes an empty text, so callers that must tell null from empty use
// RequiredName.
std::string Utf8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}
// The null test comes before Utf8, which would turn null into an empty name and lose the
// difference. param is the managed parameter named in the error.
std::string RequiredName(QuarnString* s, const char* param)
{
    if (!s)
        quarn_raise_exception(quarn_argument_exception(param, "Value cannot be null."));
    return Utf8(s);
}

QuarnObject* NewMethodInfo(const QuarnMethod* m, QuarnClass* reflected)
{
    // Lets the Get functions wrap a lookup directly: a member that was not found comes out as
    // managed null.
    if (!m)
        return nullptr;
    // Chooses between two managed classes that share one native struct, which is why a single cast
    // serves both.
    const bool ctor = m->name == ".ctor";
    auto* info = static_cast<MethodInfo*>(
        quarn_object_new(ctor ? quarn_corlib().constructorInfoClass : quarn_corlib().methodInfoClass));
    info->method = m;
    // The class the lookup started from. For an inherited method it differs from the declaring
    // class, which is read from the descriptor instead.
    info->reflectedType = quarn_class_reflection_object(reflected);
    return info;
}

QuarnObject* NewFieldInfo(QuarnField* f, QuarnClass* reflected)
{
    if (!f)
        return nullptr;
    auto* info = static_cast<FieldInfo*>(quarn_object_new(quarn_corlib().fieldInfoClass));
    info->field = f;
    // As with methods, this is the class that was asked, while DeclaringType comes from the
    // field's own parent.
    info->reflectedType = quarn_class_reflection_object(reflected);
    return info;
}

/// The classes of a Type[]; raises argument-null for a null array or element.
std::vector<QuarnClass*> Classes(QuarnArray* types)
{
    if (!types)
        quarn_raise_exception(quarn_argument_exception("types", "Value cannot be null."));
    // An empty Type[] gives an empty list, which the lookups take as a demand for no parameters,
    // not as no demand at all.
    std::vector<QuarnClass*> out;
    for (int32_t i = 0; i < types->length; ++i)
    {
        QuarnClass* k = ClassOrNull(types->Data<QuarnObject*>()[i]);
        if (!k)
            quarn_raise_exception(quarn_argument_exception("types", "Value cannot be null."));
        out.push_back(k);
    }
    return out;
}

std::string SimpleName(QuarnClass* k)
{
    // The element's name comes first and this array's brackets last. An array of rank 2 over T[]
    // gives "T[]" plus "[,]", so "T[][,]", the same order quarn_class_from_qualified_name reads.
    if (k->rank > 0)
        return SimpleName(k->elementClass) + "[" + std::string(k->rank - 1u, ',') + "]";
    return k->name;
}

// ---- Object and Type ----------------------------------------------------------------------

QuarnObject* Object_GetType(QuarnObject* self) { return quarn_object_get_type(self); }

QuarnString* Type_get_Name(Type* self) { return Text(SimpleName(ClassOf(self))); }
QuarnString* Type_get_Namespace(Type* self) { return Text(ClassOf(self)->namespaceName); }
QuarnString* Type_get_FullName(Type* self) { return Text(quarn::ClassFullName(ClassOf(self))); }
QuarnString* Type_get_AssemblyQualifiedName(Type* self)
{
    return OwnedText(quarn_class_assembly_qualified_name(ClassOf(self)));
}
// A class without a parent yields null, since quarn_class_reflection_object passes null through.
QuarnObject* Type_get_BaseType(Type* self) { return quarn_class_reflection_object(ClassOf(self)->parent); }
bool Type_get_IsValueType(Type* self) { return quarn_class_is_value_type(ClassOf(self)); }
bool Type_get_IsEnum(Type* self) { return quarn_class_is_enum(ClassOf(self)); }
bool Type_get_IsAbstract(Type* self) { return quarn_class_is_abstract(ClassOf(self)); }
bool Type_get_IsInterface(Type* self) { return quarn_class_is_interface(ClassOf(self)); }
bool Type_get_IsArray(Type* self) { return ClassOf(self)->rank > 0; }
// True for open definitions as well as for closed instances.
bool Type_get_IsGenericType(Type* self)
{
    QuarnClass* k = ClassOf(self);
    return k->isInflated || k->isGenericDefinition;
}
QuarnObject* Type_GetElementType(Type* self)
{
    QuarnClass* k = ClassOf(self);
    // Tests rank and not elementClass, because enums use elementClass too; an enum therefore has
    // no element type here.
    return k->rank > 0 ? quarn_class_reflection_object(k->elementClass) : nullptr;
}
bool Type_IsAssignableFrom(Type* self, Type* other)
{
    return quarn_class_is_assignable_from(ClassOf(self), ClassOrNull(other));
}
bool Type_IsSubclassOf(Type* self, Type* other)
{
    QuarnClass* k = ClassOf(self);
    QuarnClass* parent = ClassOrNull(other);
    if (!parent)
        quarn_raise_exception(quarn_argument_exception("c", "Value cannot be null."));
    // The inequality keeps a type from counting as its own subclass.
    return k != parent && quarn_class_has_parent(k, parent);
}
bool Type_IsInstanceOfType(Type* self, QuarnObject* obj) { return quarn_object_is_instance(obj, ClassOf(self)); }

QuarnObject* Type_GetType_throw(QuarnString* name, bool throwOnError)
{
    // A null name raises even when throwOnError is false; that flag only covers names that lead to
    // no class.
    const std::string text = RequiredName(name, "typeName");
    QuarnClass* k = quarn_class_from_qualified_name(text.c_str());
    // The lookup returns null both for a malformed name and for an unknown type, so the two end in
    // the same TypeLoadException.
    if (!k && throwOnError)
        quarn::RaiseCorlib(quarn_corlib().typeLoadExceptionClass, ("Could not load type '" + text + "'.").c_str());
    return quarn_class_reflection_object(k);
}
QuarnObject* Type_GetType(QuarnString* name) { return Type_GetType_throw(name, false); }

// Equals 0x1c. NonPublic and FlattenHierarchy are missing, so the overloads without flags find
// neither private members nor static members of base classes.
constexpr uint32_t kDefaultLookup = kQuarnBindingPublic | kQuarnBindingInstance | kQuarnBindingStatic;

QuarnObject* Type_GetMethod_flags(Type* self, QuarnString* name, ManagedBindingFlags flags)
{
    QuarnClass* k = ClassOf(self);
    const std::string n = RequiredName(name, "name");
    // Null classes with a count of -1 place no demand on the parameters, so an overloaded name
    // raises AmbiguousMatchException. Flags of 0 name no kind of member and find nothing.
    return NewMethodInfo(quarn_class_find_method(k, n.c_str(), static_cast<uint32_t>(flags), nullptr, -1), k);
}
QuarnObject* Type_GetMethod(Type* self, QuarnString* name)
{
    return Type_GetMethod_flags(self, name, static_cast<ManagedBindingFlags>(kDefaultLookup));
}
// The binder and the last array are ignored; parameter classes must match exactly, with no
// conversions. The count is passed along with the classes, so an empty types array selects the
// overload without parameters.
QuarnObject* Type_GetMethod_full(Type* self, QuarnString* name, ManagedBindingFlags flags, QuarnBinder*,
                                 QuarnArray* types, QuarnArray*)
{
    QuarnClass* k = ClassOf(self);
    const std::string n = RequiredName(name, "name");
    const std::vector<QuarnClass*> classes = Classes(types);
    return NewMethodInfo(quarn_class_find_method(k, n.c_str(), static_cast<uint32_t>(flags), classes.data(),
                                                 static_cast<int32_t>(classes.size())),
                         k);
}
QuarnObject* Type_GetMethod_types(Type* self, QuarnString* name, QuarnArray* types)
{
    return Type_GetMethod_full(self, name, static_cast<ManagedBindingFlags>(kDefaultLookup), nullptr, types, nullptr);
}
QuarnObject* Type_GetField_flags(Type* self, QuarnString* name, ManagedBindingFlags flags)
{
    QuarnClass* k = ClassOf(self);
    const std::string n = RequiredName(name, "name");
    return NewFieldInfo(quarn_class_find_field(k, n.c_str(), static_cast<uint32_t>(flags)), k);
}
QuarnObject* Type_GetField(Type* self, QuarnString* name)
{
    return Type_GetField_flags(self, name, static_cast<ManagedBindingFlags>(kDefaultLookup));
}
// Takes no flags: the native lookup is fixed to public instance constructors of the class itself.
QuarnObject* Type_GetConstructor(Type* self, QuarnArray* types)
{
    QuarnClass* k = ClassOf(self);
    const std::vector<QuarnClass*> classes = Classes(types);
    return NewMethodInfo(quarn_class_find_constructor(k, classes.data(), static_cast<int32_t>(classes.size())), k);
}
QuarnArray* Type_GetCustomAttributes(Type* self, bool inherit)
{
    return quarn_class_get_custom_attributes(ClassOf(self), nullptr, inherit);
}
QuarnArray* Type_GetCustomAttributes_type(Type* self, Type* attributeType, bool inherit)
{
    QuarnClass* filter = ClassOrNull(attributeType);
    // Must be refused here, because a null filter means no filtering further down and would return
    // every attribute.
    if (!filter)
        quarn_raise_exception(quarn_argument_exception("attributeType", "Value cannot be null."));
    return quarn_class_get_custom_attributes(ClassOf(self), filter, inherit);
}
// Unlike GetCustomAttributes, a missing attribute class is not an error here:
// quarn_class_is_defined answers false for it.
bool Type_IsDefined(Type* self, Type* attributeType, bool inherit)
{
    return quarn_class_is_defined(ClassOf(self), ClassOrNull(attributeType), inherit);
}
QuarnObject* Type_InvokeMember(Type* self, QuarnString* name, ManagedBindingFlags flags, QuarnBinder*,
                               QuarnObject* target, QuarnArray* args)
{
    const std::string n = RequiredName(name, "name");
    // The flags go through unchanged. They must include InvokeMethod, or the native function
    // raises an argument error.
    return quarn_reflection_invoke_member(ClassOf(self), n.c_str(), static_cast<uint32_t>(flags), target, args);
}
QuarnObject* Type_MakeGenericType(Type* self, QuarnArray* types)
{
    QuarnClass* definition = ClassOf(self);
    // Checked first so that a type that is no definition gets its own error, and not the one about
    // a missing instance.
    if (!definition->isGenericDefinition)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                           (quarn::ClassFullName(definition) + " is not a generic type definition.").c_str());
    const std::vector<QuarnClass*> classes = Classes(types);
    // Closed classes are looked up, not built at run time. A combination nobody declared ends in
    // the not-supported error below.
    QuarnClass* k = quarn_class_find_generic_instance(definition, classes.data(), static_cast<int32_t>(classes.size()));
    if (!k)
    {
        // Spells out the missing instance: a definition D with arguments A and B gives "D[A,B",
        // and the message adds the closing bracket.
        std::string name = quarn::ClassFullName(definition) + "[";
        for (size_t i = 0; i < classes.size(); ++i)
        {
            if (i)
                name += ',';
            name += quarn::ClassFullName(classes[i]);
        }
        quarn_raise_exception(quarn_not_supported_exception(
            ("The generic instance " + name + "] was not declared ahead of time.").c_str()));
    }
    return quarn_class_reflection_object(k);
}
QuarnString* Type_ToString(Type* self) { return Type_get_FullName(self); }
bool Type_Equals(Type* self, QuarnObject* other)
{
    // T and its by-reference form can resolve to the same class, so the byref marks are compared
    // too. ClassOf runs before self->type is read and raises for a null self.
    return other && ClassOrNull(other) == ClassOf(self) &&
           quarn_type_is_byref(self->type) == quarn_type_is_byref(quarn_reflection_type_type(other));
}

// ---- Methods, constructors, parameters ---------------------------------------------------------

const QuarnMethod* MethodOf(MethodInfo* self)
{
    // Turns a null self into a managed null reference error before the descriptor is read.
    if (!self)
        quarn_throw_null_reference();
    return self->method;
}
QuarnString* Method_get_Name(MethodInfo* self) { return quarn_string_new(quarn_method_name(MethodOf(self))); }
QuarnObject* Method_get_DeclaringType(MethodInfo* self)
{
    // Read from the descriptor, so an inherited method reports the class that declares it,
    // whichever type it was looked up on.
    return quarn_class_reflection_object(MethodOf(self)->klass);
}
QuarnObject* Method_get_ReflectedType(MethodInfo* self) { return self->reflectedType; }
bool Method_get_IsStatic(MethodInfo* self) { return MethodOf(self)->flags & kQuarnMethodStatic; }
// The access level is a number in the low three bits, so it is masked and compared as a whole.
bool Method_get_IsPublic(MethodInfo* self) { return (MethodOf(self)->flags & 7) == kQuarnMethodPublic; }
bool Method_get_IsPrivate(MethodInfo* self) { return (MethodOf(self)->flags & 7) == kQuarnMethodPrivate; }
bool Method_get_IsVirtual(MethodInfo* self) { return MethodOf(self)->flags & kQuarnMethodVirtual; }
bool Method_get_IsAbstract(MethodInfo* self) { return MethodOf(self)->flags & kQuarnMethodAbstract; }
QuarnObject* Method_get_ReturnType(MethodInfo* self)
{
    return quarn_type_reflection_object(quarn_method_return_type(MethodOf(self)));
}
QuarnArray* Method_GetParameters(MethodInfo* self)
{
    const QuarnMethod* m = MethodOf(self);
    const uint32_t count = quarn_method_param_count(m);
    // The array and its elements are created anew on each call. A method without parameters gives
    // an empty array, not null.
    QuarnArray* out = quarn_array_new(quarn_corlib().parameterInfoClass, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* p = static_cast<QuarnParameterInfo*>(quarn_object_new(quarn_corlib().parameterInfoClass));
        p->parameterType = quarn_type_reflection_object(quarn_method_param_type(m, i));
        // Ties each parameter to this very info object, so its reflected type stays reachable from
        // the parameter.
        p->member = self;
        p->position = static_cast<int32_t>(i);
        out->Data<QuarnObject*>()[i] = p;
    }
    return out;
}
QuarnObject* Method_Invoke(MethodInfo* self, QuarnObject* target, QuarnArray* args)
{
    return quarn_reflection_invoke(MethodOf(self), target, args);
}
QuarnObject* Constructor_Invoke(MethodInfo* self, QuarnArray* args)
{
    // Creates the object itself, which is why this Invoke takes no target, unlike the two-argument
    // one inherited from MethodBase.
    return quarn_reflection_construct(MethodOf(self), args);
}
QuarnArray* Method_GetCustomAttributes(MethodInfo* self, bool inherit)
{
    return quarn_method_get_custom_attributes(MethodOf(self), nullptr, inherit);
}
QuarnArray* Method_GetCustomAttributes_type(MethodInfo* self, Type* attributeType, bool inherit)
{
    QuarnClass* filter = ClassOrNull(attributeType);
    if (!filter)
        quarn_raise_exception(quarn_argument_exception("attributeType", "Value cannot be null."));
    return quarn_method_get_custom_attributes(MethodOf(self), filter, inherit);
}
bool Method_IsDefined(MethodInfo* self, Type* attributeType, bool inherit)
{
    QuarnClass* filter = ClassOrNull(attributeType);
    // Creates all matching attribute instances just to count them, so their constructors run. With
    // inherit, attributes on overridden base methods count as well. A missing attribute class
    // gives false.
    return filter && quarn_method_get_custom_attributes(MethodOf(self), filter, inherit)->length > 0;
}
bool Method_Equals(MethodInfo* self, QuarnObject* other)
{
    QuarnClass* k = other ? other->klass : nullptr;
    // The class test has to come before the cast, since other can be any object. The reflected
    // type is not compared, so one method looked up through two classes gives equal objects.
    return k && (k == quarn_corlib().methodInfoClass || k == quarn_corlib().constructorInfoClass) &&
           static_cast<MethodInfo*>(other)->method == self->method;
}
int32_t Method_GetHashCode(MethodInfo* self)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(self->method);
    // Uses the same pointer as Method_Equals, so equal objects hash alike. The shift by 4 drops
    // low address bits, which vary little between aligned objects, and the second term folds in
    // high ones. For 0x1230 the result is 0x123.
    return static_cast<int32_t>((p >> 4) ^ (p >> 36));
}
QuarnString* Method_ToString(MethodInfo* self) { return Text(quarn::FormatMethod(MethodOf(self))); }

QuarnObject* Parameter_get_ParameterType(QuarnParameterInfo* self) { return self->parameterType; }
int32_t Parameter_get_Position(QuarnParameterInfo* self) { return self->position; }

// ---- Fields ----------------------------------------------------------------------------------

QuarnField* FieldOf(FieldInfo* self)
{
    // Plays the same part as MethodOf: a null self raises before the descriptor is touched.
    if (!self)
        quarn_throw_null_reference();
    return self->field;
}
QuarnString* Field_get_Name(FieldInfo* self) { return quarn_string_new(quarn_field_name(FieldOf(self))); }
QuarnObject* Field_get_FieldType(FieldInfo* self)
{
    return quarn_type_reflection_object(quarn_field_type(FieldOf(self)));
}
// A field's parent is the class that declares it, unlike a class's parent, which is its base.
QuarnObject* Field_get_DeclaringType(FieldInfo* self) { return quarn_class_reflection_object(FieldOf(self)->parent); }
bool Field_get_IsStatic(FieldInfo* self) { return FieldOf(self)->flags & kQuarnFieldStatic; }
bool Field_get_IsPublic(FieldInfo* self) { return (FieldOf(self)->flags & 7) == kQuarnFieldPublic; }

/// The object whose field is read or written; checks the target of an instance field.
QuarnObject* FieldTarget(QuarnField* f, QuarnObject* target)
{
    // Static fields ignore the target. The null returned here is also the signal by which GetValue
    // and SetValue choose the static accessors.
    if (f->flags & kQuarnFieldStatic)
    {
        // Runs before the access so that the field's static initializer has taken effect when it
        // is read, and cannot overwrite a value stored afterwards.
        quarn_run_class_constructor(f->parent);
        return nullptr;
    }
    if (!target)
        quarn::RaiseCorlib(quarn_corlib().targetExceptionClass, "Non-static field requires a target.");
    // A target of a derived class passes too. A null target raises TargetException above, a wrong
    // one an argument error here.
    if (!quarn_class_has_parent(target->klass, f->parent))
        quarn_raise_exception(quarn_argument_exception(
            nullptr, ("Field '" + f->name + "' defined on type '" + quarn::ClassFullName(f->parent) +
                      "' is not a field on the target object which is of type '" +
                      quarn::ClassFullName(target->klass) + "'.")
                         .c_str()));
    return target;
}

QuarnObject* Field_GetValue(FieldInfo* self, QuarnObject* target)
{
    QuarnField* f = FieldOf(self);
    QuarnObject* obj = FieldTarget(f, target);
    QuarnClass* k = f->type.Resolve();
    if (k && k->valueType)
    {
        // Read straight into the box: the value may hold references.
        QuarnObject* box = quarn_object_new(k);
        // A null obj can only mean a static field at this point, because FieldTarget raises for an
        // instance field without a target.
        obj ? quarn_field_get_value(obj, f, quarn_object_unbox(box))
            : quarn_field_static_get_value(f, quarn_object_unbox(box));
        return box;
    }
    // For a reference field the accessor writes the object pointer itself, so it is given the
    // address of this local.
    QuarnObject* ref = nullptr;
    obj ? quarn_field_get_value(obj, f, &ref) : quarn_field_static_get_value(f, &ref);
    return ref;
}

void Field_SetValue(FieldInfo* self, QuarnObject* target, QuarnObject* value)
{
    QuarnField* f = FieldOf(self);
    QuarnObject* obj = FieldTarget(f, target);
    QuarnClass* k = f->type.Resolve();
    // data is the address of the value to store: the bytes inside a box for a value type, the
    // address of the object pointer for a reference.
    auto store = [&](const void* data)
    { obj ? quarn_field_set_value(obj, f, data) : quarn_field_static_set_value(f, data); };
    // The same enum rule as for call arguments: an enum field takes a boxed value of its
    // elementClass, and the reverse.
    auto cast = [](QuarnClass* c) { return c && c->isEnum ? c->elementClass : c; };
    // Null skips the check and is handled below. Value types must match exactly after the enum
    // mapping, so a boxed Int32 is refused for an Int64 field; references only need to be
    // assignable.
    if (value && !(k && k->valueType ? cast(value->klass) == cast(k) : quarn_class_is_assignable_from(k, value->klass)))
        quarn_raise_exception(quarn_argument_exception(
            nullptr, ("Object of type '" + quarn::ClassFullName(value->klass) + "' cannot be converted to type '" +
                      quarn::ClassFullName(k) + "'.")
                         .c_str()));
    if (k && k->valueType)
    {
        if (value)
            store(quarn_object_unbox(value));
        else
        {
            // Null assigned to a value-type field stores its default: a fresh box that nothing has
            // written to supplies the bytes.
            QuarnObject* zero = quarn_object_new(k);
            store(quarn_object_unbox(zero));
        }
        return;
    }
    // Passes the address of the local, not the object, mirroring how Field_GetValue receives a
    // reference. A null value stores a null reference.
    store(&value);
}

// The inherit argument is ignored: fields are not overridden, so there is no further level to
// collect from.
QuarnArray* Field_GetCustomAttributes(FieldInfo* self, bool)
{
    return quarn_field_get_custom_attributes(FieldOf(self), nullptr);
}
QuarnArray* Field_GetCustomAttributes_type(FieldInfo* self, Type* attributeType, bool)
{
    QuarnClass* filter = ClassOrNull(attributeType);
    // A null filter would select every attribute, so it is refused here as it is for types and
    // methods.
    if (!filter)
        quarn_raise_exception(quarn_argument_exception("attributeType", "Value cannot be null."));
    return quarn_field_get_custom_attributes(FieldOf(self), filter);
}
bool Field_IsDefined(FieldInfo* self, Type* attributeType, bool)
{
    // Asks the descriptor directly, so no attribute instance is created, unlike Method_IsDefined.
    return quarn_field_has_attribute(FieldOf(self), ClassOrNull(attributeType));
}

// ---- Delegates ---------------------------------------------------------------------------------

QuarnDelegate* Delegate_CreateDelegate(Type* type, QuarnObject* target, MethodInfo* method)
{
    QuarnClass* k = ClassOrNull(type);
    // When both are missing, the error names type.
    if (!k || !method)
        quarn_raise_exception(quarn_argument_exception(k ? "method" : "type", "Value cannot be null."));
    // The base class itself is excluded: only a class derived from it can be instantiated as a
    // delegate here.
    if (!quarn_class_has_parent(k, quarn_corlib().multicastDelegateClass) || k == quarn_corlib().multicastDelegateClass)
        quarn_raise_exception(quarn_argument_exception("type", "Type must derive from Delegate."));
    return quarn_delegate_new(k, target, method->method);
}
QuarnObject* Delegate_get_Method(QuarnDelegate* self)
{
    // A delegate records no lookup class, so the declaring class also serves as the reflected
    // type.
    return self->method ? NewMethodInfo(self->method, self->method->klass) : nullptr;
}

QuarnString* ObsoleteAttribute_get_Message(QuarnObsoleteAttribute* self)
{
    return self->message;
}
bool ObsoleteAttribute_get_IsError(QuarnObsoleteAttribute* self)
{
    return self->error;
}
} // namespace

namespace quarn
{
void RegisterReflectionClasses()
{
    QuarnImage* image = quarn_corlib_image();
    // The table is handed out as const, and registration has to write to it. The attribute,
    // IntPtr, object, type, delegate and base exception entries are read below, so they must be
    // filled in before this runs.
    QuarnCorlib& c = const_cast<QuarnCorlib&>(quarn_corlib());

    // Declared raw with the size of QuarnAttribute because it adds no fields and has no struct of
    // its own. Instantiate creates it for classes that carry the serializable flag.
    c.serializableAttributeClass = QuarnDeclareClassRaw(image, "System", "SerializableAttribute", nullptr,
                                                        kQuarnShapeReference, sizeof(QuarnAttribute))
                                       .Parent(c.attributeClass)
                                       .Flags(kQuarnTypePublic | kQuarnTypeSealed);
    c.obsoleteAttributeClass =
        QuarnDeclareClass<QuarnObsoleteAttribute>(image, "System", "ObsoleteAttribute")
            .Parent(c.attributeClass)
            .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
            .Field("_message", &QuarnObsoleteAttribute::message, kQuarnFieldPrivate)
            .Field("_error", &QuarnObsoleteAttribute::error, kQuarnFieldPrivate)
            .Method("get_Message", &ObsoleteAttribute_get_Message)
            .Method("get_IsError", &ObsoleteAttribute_get_IsError);
    // Registers only the type, without named constants. Values arrive as plain numbers and are
    // cast to the native flags, so both sides must agree on the bits.
    QuarnDeclareEnum<ManagedBindingFlags>(image, "System.Reflection", "BindingFlags")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable);
    QuarnDeclareClass<QuarnBinder>(image, "System.Reflection", "Binder").Flags(kQuarnTypePublic | kQuarnTypeAbstract);
    // Kept in a local because MethodBase, FieldInfo and Type take it as their parent further down,
    // so it must be declared before them.
    QuarnClass* member = QuarnDeclareClass<QuarnMemberInfo>(image, "System.Reflection", "MemberInfo")
                             .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable);
    // m_Handle is described as an IntPtr because the descriptor is native memory and not a managed
    // object, while m_ReflectedType is declared as the reference it is. The size is that of
    // MethodInfo, since both concrete classes below use this layout.
    QuarnClass* methodBase = QuarnDeclareClassRaw(image, "System.Reflection", "MethodBase", nullptr,
                                                  kQuarnShapeReference, sizeof(MethodInfo))
                                 .Parent(member)
                                 .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable)
                                 .Field("m_Handle", QUARN_OFFSETOF(MethodInfo, method),
                                        QuarnTypeRefOfClass(c.intPtrClass), kQuarnFieldPrivate)
                                 .Field("m_ReflectedType", &MethodInfo::reflectedType, kQuarnFieldPrivate)
                                 .Virtual("get_Name", &Method_get_Name)
                                 .Virtual("get_DeclaringType", &Method_get_DeclaringType)
                                 .Virtual("get_ReflectedType", &Method_get_ReflectedType)
                                 .Method("get_IsStatic", &Method_get_IsStatic)
                                 .Method("get_IsPublic", &Method_get_IsPublic)
                                 .Method("get_IsPrivate", &Method_get_IsPrivate)
                                 .Method("get_IsVirtual", &Method_get_IsVirtual)
                                 .Method("get_IsAbstract", &Method_get_IsAbstract)
                                 .Virtual("GetParameters", &Method_GetParameters)
                                 .Virtual("Invoke", &Method_Invoke)
                                 .Virtual("GetCustomAttributes", &Method_GetCustomAttributes)
                                 .Virtual("GetCustomAttributes", &Method_GetCustomAttributes_type)
                                 .Virtual("IsDefined", &Method_IsDefined)
                                 .Virtual("Equals", &Method_Equals)
                                 .Virtual("GetHashCode", &Method_GetHashCode)
                                 .Virtual("ToString", &Method_ToString);
    // Only this class is given &QuarnClassOf<MethodInfo>. MethodBase and ConstructorInfo pass null
    // although they use the same struct, so the struct stays tied to one managed class.
    c.methodInfoClass = QuarnDeclareClassRaw(image, "System.Reflection", "MethodInfo", &QuarnClassOf<MethodInfo>,
                                             kQuarnShapeReference, sizeof(MethodInfo))
                            .Parent(methodBase)
                            .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                            .Virtual("get_ReturnType", &Method_get_ReturnType);
    // Adds Invoke with only an argument array next to the inherited one that also takes a target.
    // NewMethodInfo uses this class for ".ctor".
    c.constructorInfoClass = QuarnDeclareClassRaw(image, "System.Reflection", "ConstructorInfo", nullptr,
                                                  kQuarnShapeReference, sizeof(MethodInfo))
                                 .Parent(methodBase)
                                 .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                                 .Method("Invoke", &Constructor_Invoke);
    // Also serves as the element class of the array that GetParameters returns.
    c.parameterInfoClass = QuarnDeclareClass<QuarnParameterInfo>(image, "System.Reflection", "ParameterInfo")
                               .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                               .Field("ClassImpl", &QuarnParameterInfo::parameterType, kQuarnFieldPrivate)
                               .Field("MemberImpl", &QuarnParameterInfo::member, kQuarnFieldPrivate)
                               .Field("PositionImpl", &QuarnParameterInfo::position, kQuarnFieldPrivate)
                               .Virtual("get_ParameterType", &Parameter_get_ParameterType)
                               .Virtual("get_Position", &Parameter_get_Position);
    // Follows MethodBase: the native field pointer is exposed as an IntPtr, the reflected type as
    // a reference.
    c.fieldInfoClass = QuarnDeclareClassRaw(image, "System.Reflection", "FieldInfo", &QuarnClassOf<FieldInfo>,
                                            kQuarnShapeReference, sizeof(FieldInfo))
                           .Parent(member)
                           .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                           .Field("m_Handle", QUARN_OFFSETOF(FieldInfo, field), QuarnTypeRefOfClass(c.intPtrClass),
                                  kQuarnFieldPrivate)
                           .Field("m_ReflectedType", &FieldInfo::reflectedType, kQuarnFieldPrivate)
                           .Virtual("get_Name", &Field_get_Name)
                           .Virtual("get_FieldType", &Field_get_FieldType)
                           .Virtual("get_DeclaringType", &Field_get_DeclaringType)
                           .Method("get_IsStatic", &Field_get_IsStatic)
                           .Method("get_IsPublic", &Field_get_IsPublic)
                           .Virtual("GetValue", &Field_GetValue)
                           .Virtual("SetValue", &Field_SetValue)
                           .Virtual("GetCustomAttributes", &Field_GetCustomAttributes)
                           .Virtual("GetCustomAttributes", &Field_GetCustomAttributes_type)
                           .Virtual("IsDefined", &Field_IsDefined);

    // From here on, classes that already exist in the table are extended and not declared anew.
    QuarnClassBuilder(c.objectClass).Method("GetType", &Object_GetType);
    // Gives Type its place below MemberInfo, which is possible only now that member exists.
    // Overloads share a managed name and are told apart by the signatures of the bound functions,
    // so each needs a distinct parameter list.
    QuarnClassBuilder(c.typeClass)
        .Parent(member)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("_impl", QUARN_OFFSETOF(Type, type), QuarnTypeRefOfClass(c.intPtrClass), kQuarnFieldPrivate)
        .Virtual("get_Name", &Type_get_Name)
        .Virtual("get_Namespace", &Type_get_Namespace)
        .Virtual("get_FullName", &Type_get_FullName)
        .Virtual("get_AssemblyQualifiedName", &Type_get_AssemblyQualifiedName)
        .Virtual("get_BaseType", &Type_get_BaseType)
        .Method("get_IsValueType", &Type_get_IsValueType)
        .Virtual("get_IsEnum", &Type_get_IsEnum)
        .Method("get_IsAbstract", &Type_get_IsAbstract)
        .Method("get_IsInterface", &Type_get_IsInterface)
        .Method("get_IsArray", &Type_get_IsArray)
        .Virtual("get_IsGenericType", &Type_get_IsGenericType)
        .Virtual("GetElementType", &Type_GetElementType)
        .Virtual("IsAssignableFrom", &Type_IsAssignableFrom)
        .Virtual("IsSubclassOf", &Type_IsSubclassOf)
        .Virtual("IsInstanceOfType", &Type_IsInstanceOfType)
        .StaticMethod("GetType", &Type_GetType)
        .StaticMethod("GetType", &Type_GetType_throw)
        .Method("GetMethod", &Type_GetMethod)
        .Method("GetMethod", &Type_GetMethod_flags)
        .Method("GetMethod", &Type_GetMethod_full)
        .Method("GetMethod", &Type_GetMethod_types)
        .Method("GetField", &Type_GetField)
        .Virtual("GetField", &Type_GetField_flags)
        .Method("GetConstructor", &Type_GetConstructor)
        .Virtual("GetCustomAttributes", &Type_GetCustomAttributes)
        .Virtual("GetCustomAttributes", &Type_GetCustomAttributes_type)
        .Virtual("IsDefined", &Type_IsDefined)
        .Method("InvokeMember", &Type_InvokeMember)
        .Virtual("MakeGenericType", &Type_MakeGenericType)
        .Virtual("ToString", &Type_ToString)
        .Virtual("Equals", &Type_Equals);
    QuarnClassBuilder(c.delegateClass)
        .StaticMethod("CreateDelegate", &Delegate_CreateDelegate)
        .Method("get_Method", &Delegate_get_Method);

    // Call raises this class with the original exception as its inner one. It derives from
    // Exception directly, so a handler for SystemException does not catch it.
    c.targetInvocationExceptionClass =
        DeclareException(image, "System.Reflection", "TargetInvocationException", c.exceptionClass);
    c.targetExceptionClass = DeclareException(image, "System.Reflection", "TargetException", c.exceptionClass);
    c.targetParameterCountExceptionClass =
        DeclareException(image, "System.Reflection", "TargetParameterCountException", c.exceptionClass);
    c.ambiguousMatchExceptionClass =
        DeclareException(image, "System.Reflection", "AmbiguousMatchException", c.systemExceptionClass);
    // Not stored in the table; quarn_reflection_construct finds it by namespace and name, so those
    // strings must stay as they are.
    QuarnClass* memberAccess = DeclareException(image, "System", "MemberAccessException", c.systemExceptionClass);
    // Declared between its parent and its children, as each step needs the class before it. A
    // handler for MemberAccessException thus also catches a missing method or field.
    QuarnClass* missingMember = DeclareException(image, "System", "MissingMemberException", memberAccess);
    c.missingMethodExceptionClass = DeclareException(image, "System", "MissingMethodException", missingMember);
    c.missingFieldExceptionClass = DeclareException(image, "System", "MissingFieldException", missingMember);
    // Raised by Type.GetType when throwOnError is set and the name leads to no class.
    c.typeLoadExceptionClass = DeclareException(image, "System", "TypeLoadException", c.systemExceptionClass);
}
} // namespace quarn
