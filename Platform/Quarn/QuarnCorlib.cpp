// The core library: the classes the runtime and the engine's bridge need of it.
#include "Platform/Quarn/QuarnCorlib.h"

#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
// Declares the System classes with their native method bodies and keeps the resulting class
// pointers in one table. RegisterCorlib fills the table from top to bottom, and later declarations
// take parents, field types and return types from entries set earlier, so the order of its
// statements matters. The small functions before it are the bodies attached to Object, Delegate,
// Exception and String. Other code reads the table through quarn_corlib(), and an entry is null
// until its assignment has run. Once the core classes stand, registration passes to the other
// groups of library classes.
QuarnCorlib g_Corlib;

// Gives the full name of the object's run-time class, so a derived class that does not override
// ToString still reports its own name.
QuarnString* Object_ToString(QuarnObject* self) { return quarn_string_new(quarn::ClassFullName(self->klass).c_str()); }
int32_t Object_GetHashCode(QuarnObject* self)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(self);
    // The hash comes from the address alone, so it holds only while the object stays where it is.
    // Address 0x7F0012345670 gives 0x7F001234567 ^ 0x7F0 = 0x7F001234297, cut to 0x01234297. The
    // shift by 36 needs a 64-bit uintptr_t.
    return static_cast<int32_t>((p >> 4) ^ (p >> 36));
}
// Identity, in line with the address hash above: objects that are equal here also hash alike.
bool Object_Equals(QuarnObject* self, QuarnObject* other) { return self == other; }
// Does nothing; it exists so that Object has a Finalize slot for classes to override and for
// finalizeMethod to refer to.
void Object_Finalize(QuarnObject*) {}

// For a combined delegate this is the target of its last part, which is copied into the
// combination when it is built.
QuarnObject* Delegate_get_Target(QuarnDelegate* self) { return self->target; }
bool Delegate_Equals(QuarnDelegate* self, QuarnObject* other)
{
    // The parent check has to precede the cast, since other may be an object of a class unrelated
    // to delegates. A null other is simply unequal.
    return other && quarn_class_has_parent(other->klass, quarn_corlib().delegateClass) &&
           quarn_delegate_equals(self, static_cast<QuarnDelegate*>(other));
}
// Either argument may be null, in which case the other comes back unchanged; two nulls give null.
QuarnDelegate* Delegate_Combine(QuarnDelegate* a, QuarnDelegate* b) { return quarn_delegate_combine(a, b); }
// Returns a itself when b does not occur in it, and null when no part is left.
QuarnDelegate* Delegate_Remove(QuarnDelegate* a, QuarnDelegate* b) { return quarn_delegate_remove(a, b); }

// Leaves the message unset. Derived exception classes register this same body, which works because
// their objects begin with the QuarnException fields.
void Exception_ctor(QuarnException*) {}
void Exception_ctor_message(QuarnException* self, QuarnString* message) { self->message = message; }
// Returns the stored field as it is, null included; no default text is made up for an exception
// without a message.
QuarnString* Exception_get_Message(QuarnException* self) { return self->message; }
QuarnString* Exception_get_StackTrace(QuarnException* self) { return self->stackTrace; }
QuarnException* Exception_get_InnerException(QuarnException* self) { return self->innerException; }
/// "Namespace.Class: message", the class alone without a message.
QuarnString* Exception_ToString(QuarnException* self)
{
    std::string text = quarn::ClassFullName(self->klass);
    // Reads the field and not the virtual get_Message, so an override of that method does not show
    // up in the text. The result is a separate buffer that this function has to release.
    char* message = quarn_string_to_utf8(self->message);
    if (message && *message)
        text += std::string(": ") + message;
    // Freed only now, after text has taken its own copy.
    quarn_free(message);
    return quarn_string_new(text.c_str());
}

int32_t String_get_Length(QuarnString* self) { return self->length; }
// Registered as an override of Object's GetHashCode, so a string does not hash by its address.
int32_t String_GetHashCode(QuarnString* self) { return quarn_string_hash(self); }

// Declares a sealed System value type for the C++ type T, then marks it as a built-in kind. T
// should be a different type for each call, so that each primitive has a C++ type of its own.
template <class T>
QuarnClass* Primitive(QuarnImage* image, const char* name, QuarnTypeKind kind)
{
    QuarnClass* k = QuarnDeclareValueType<T>(image, "System", name).Flags(kQuarnTypePublic | kQuarnTypeSealed |
                                                                          kQuarnTypeSerializable);
    // Both type records get the kind, so a by-reference use such as a ref int parameter is
    // recognised as the same primitive as a plain one.
    k->byvalType.kind = kind;
    k->byrefType.kind = kind;
    return k;
}
} // namespace

// The reference is to the live table, so it may be taken early; what it shows then depends on how
// far RegisterCorlib has come.
const QuarnCorlib& quarn_corlib() { return g_Corlib; }

namespace quarn
{
// Declares an exception class that adds no fields. Its objects have exactly the size of
// QuarnException, so a class with more data, such as the argument exceptions, has to be declared
// with its own size. The parent must already exist, because its pointer is taken at once.
QuarnClass* DeclareException(QuarnImage* image, const char* ns, const char* name, QuarnClass* parent)
{
    // The two constructors share a name and differ in parameter count: none, or one message
    // string.
    return QuarnDeclareClassRaw(image, ns, name, nullptr, kQuarnShapeReference, sizeof(QuarnException))
        .Parent(parent)
        .Method(".ctor", &Exception_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method(".ctor", &Exception_ctor_message,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
}

// Not a sequence to rearrange freely: a declaration moved above one it refers to would receive a
// null class pointer.
void RegisterCorlib()
{
    QuarnImage* image = quarn_corlib_image();
    // An alias of the global table, not a copy, so code called during registration that asks
    // quarn_corlib() already sees the entries set so far.
    QuarnCorlib& c = g_Corlib;
    const uint32_t ctorFlags = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;

    // Comes first as the root of the hierarchy. Its virtual methods are the ones that String,
    // Exception and Delegate override by the same names below.
    c.objectClass = QuarnDeclareClass<QuarnObject>(image, "System", "Object")
                        .Virtual("ToString", &Object_ToString)
                        .Virtual("GetHashCode", &Object_GetHashCode)
                        .Virtual("Equals", &Object_Equals)
                        .Virtual("Finalize", &Object_Finalize, kQuarnMethodPrivate);
    // The root has no parent, so a walk up the parent links ends here.
    c.objectClass->parent = nullptr;
    c.objectClass->byvalType.kind = c.objectClass->byrefType.kind = kQuarnTypeObject;
    c.valueTypeClass = QuarnDeclareClass<QuarnValueTypeBase>(image, "System", "ValueType")
                           .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable);
    // Needs valueTypeClass from the statement above: an enum is a ValueType, which in turn is an
    // Object.
    c.enumClass = QuarnDeclareClass<QuarnEnumBase>(image, "System", "Enum")
                      .Parent(c.valueTypeClass)
                      .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable);

    // The C++ type void has no size, so this class is declared raw with size 0 and tied to
    // QuarnClassOf<void> by hand.
    c.voidClass = QuarnDeclareClassRaw(image, "System", "Void", &QuarnClassOf<void>, kQuarnShapeValue, 0);
    c.voidClass->byvalType.kind = c.voidClass->byrefType.kind = kQuarnTypeVoid;
    c.booleanClass = Primitive<bool>(image, "Boolean", kQuarnTypeBoolean);
    // char16_t is a distinct C++ type from uint16_t, which keeps Char and UInt16 apart although
    // both are 16 bits wide.
    c.charClass = Primitive<char16_t>(image, "Char", kQuarnTypeChar);
    c.sbyteClass = Primitive<int8_t>(image, "SByte", kQuarnTypeI1);
    c.byteClass = Primitive<uint8_t>(image, "Byte", kQuarnTypeU1);
    c.int16Class = Primitive<int16_t>(image, "Int16", kQuarnTypeI2);
    c.uint16Class = Primitive<uint16_t>(image, "UInt16", kQuarnTypeU2);
    c.int32Class = Primitive<int32_t>(image, "Int32", kQuarnTypeI4);
    c.uint32Class = Primitive<uint32_t>(image, "UInt32", kQuarnTypeU4);
    c.int64Class = Primitive<int64_t>(image, "Int64", kQuarnTypeI8);
    c.uint64Class = Primitive<uint64_t>(image, "UInt64", kQuarnTypeU8);
    c.singleClass = Primitive<float>(image, "Single", kQuarnTypeR4);
    c.doubleClass = Primitive<double>(image, "Double", kQuarnTypeR8);
    // The wrapper structs keep these two apart from Int64 and UInt64, and from each other,
    // although all four are eight bytes wide.
    c.intPtrClass = Primitive<QuarnIntPtr>(image, "IntPtr", kQuarnTypeI);
    c.uintPtrClass = Primitive<QuarnUIntPtr>(image, "UIntPtr", kQuarnTypeU);

    c.stringClass = QuarnDeclareClass<QuarnString>(image, "System", "String")
                        .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
                        .Method("get_Length", &String_get_Length)
                        .Virtual("GetHashCode", &String_GetHashCode);
    // Like Object and the primitives, String has its own kind, set on the by-value and the
    // by-reference record alike.
    c.stringClass->byvalType.kind = c.stringClass->byrefType.kind = kQuarnTypeString;
    c.arrayClass = QuarnDeclareClass<QuarnArray>(image, "System", "Array")
                       .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable);
    c.typeClass = QuarnDeclareClass<QuarnReflectionType>(image, "System", "Type");
    c.attributeClass = QuarnDeclareClass<QuarnAttribute>(image, "System", "Attribute")
                           .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable);
    c.threadClass = QuarnDeclareClass<QuarnThread>(image, "System.Threading", "Thread")
                        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
                        .Field("m_Name", &QuarnThread::name, kQuarnFieldPrivate)
                        .Field("m_ManagedThreadId", &QuarnThread::managedId, kQuarnFieldPrivate);

    // Message, stack trace and ToString are virtual and can be replaced by derived classes; the
    // inner exception getter is not.
    c.exceptionClass = QuarnDeclareClass<QuarnException>(image, "System", "Exception")
                           .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                           .Field("_message", &QuarnException::message, kQuarnFieldPrivate)
                           .Field("_stackTrace", &QuarnException::stackTrace, kQuarnFieldPrivate)
                           .Field("_innerException", &QuarnException::innerException, kQuarnFieldPrivate)
                           .Field("_HResult", &QuarnException::hresult, kQuarnFieldPrivate)
                           .Method(".ctor", &Exception_ctor, ctorFlags)
                           .Method(".ctor", &Exception_ctor_message, ctorFlags)
                           .Virtual("get_Message", &Exception_get_Message)
                           .Virtual("get_StackTrace", &Exception_get_StackTrace)
                           .Virtual("ToString", &Exception_ToString)
                           .Method("get_InnerException", &Exception_get_InnerException);
    // Parent of most exception classes below, so it has to be in place before the first of them.
    c.systemExceptionClass = quarn::DeclareException(image, "System", "SystemException", c.exceptionClass);
    c.nullReferenceExceptionClass =
        quarn::DeclareException(image, "System", "NullReferenceException", c.systemExceptionClass);
    // Declared from its own struct because it adds a parameter name to the fields of
    // QuarnException. The shared constructors set at most the message, so whoever wants paramName
    // filled stores it separately.
    c.argumentExceptionClass = QuarnDeclareClass<QuarnArgumentException>(image, "System", "ArgumentException")
                                   .Parent(c.systemExceptionClass)
                                   .Field("m_paramName", &QuarnArgumentException::paramName, kQuarnFieldPrivate)
                                   .Method(".ctor", &Exception_ctor, ctorFlags)
                                   .Method(".ctor", &Exception_ctor_message, ctorFlags);
    c.indexOutOfRangeExceptionClass =
        quarn::DeclareException(image, "System", "IndexOutOfRangeException", c.systemExceptionClass);
    c.invalidCastExceptionClass =
        quarn::DeclareException(image, "System", "InvalidCastException", c.systemExceptionClass);
    c.arrayTypeMismatchExceptionClass =
        quarn::DeclareException(image, "System", "ArrayTypeMismatchException", c.systemExceptionClass);
    c.notSupportedExceptionClass =
        quarn::DeclareException(image, "System", "NotSupportedException", c.systemExceptionClass);
    // Kept in a local because it is only needed as the parent of OverflowException, which gives
    // the chain OverflowException, ArithmeticException, SystemException, Exception.
    QuarnClass* arithmetic = quarn::DeclareException(image, "System", "ArithmeticException", c.systemExceptionClass);
    c.overflowExceptionClass = quarn::DeclareException(image, "System", "OverflowException", arithmetic);
    c.typeInitializationExceptionClass =
        quarn::DeclareException(image, "System", "TypeInitializationException", c.systemExceptionClass);
    // DeclareException would give objects the size of QuarnException, without room for the
    // inherited paramName; hence the raw declaration with the larger struct.
    c.argumentOutOfRangeExceptionClass =
        QuarnDeclareClassRaw(image, "System", "ArgumentOutOfRangeException", nullptr, kQuarnShapeReference,
                             sizeof(QuarnArgumentException))
            .Parent(c.argumentExceptionClass)
            .Method(".ctor", &Exception_ctor, ctorFlags)
            .Method(".ctor", &Exception_ctor_message, ctorFlags);
    c.invalidOperationExceptionClass =
        quarn::DeclareException(image, "System", "InvalidOperationException", c.systemExceptionClass);
    c.formatExceptionClass = quarn::DeclareException(image, "System", "FormatException", c.systemExceptionClass);
    c.keyNotFoundExceptionClass =
        quarn::DeclareException(image, "System.Collections.Generic", "KeyNotFoundException", c.systemExceptionClass);
    // Sized for the inherited paramName, as with ArgumentOutOfRangeException.
    c.argumentNullExceptionClass =
        QuarnDeclareClassRaw(image, "System", "ArgumentNullException", nullptr, kQuarnShapeReference,
                             sizeof(QuarnArgumentException))
            .Parent(c.argumentExceptionClass)
            .Method(".ctor", &Exception_ctor, ctorFlags)
            .Method(".ctor", &Exception_ctor_message, ctorFlags);

    // These tags are never defined; they only serve as distinct template arguments, one for each
    // interface.
    struct EnumeratorTag;
    struct EnumerableTag;
    struct DisposableTag;
    // Declared ahead of IEnumerable, whose GetEnumerator names this interface as its return type.
    c.enumeratorInterface = QuarnDeclareInterface<EnumeratorTag>(image, "System.Collections", "IEnumerator")
                                .Abstract("MoveNext", QuarnTypeRefOf<bool>(), {})
                                .Abstract("get_Current", QuarnTypeRefOf<QuarnObject*>(), {})
                                .Abstract("Reset", QuarnTypeRefOf<void>(), {});
    // Closed lists attach this interface when they are declared, so no list class may be requested
    // before this point.
    c.enumerableInterface = QuarnDeclareInterface<EnumerableTag>(image, "System.Collections", "IEnumerable")
                                .Abstract("GetEnumerator", QuarnTypeRefOfClass(c.enumeratorInterface), {});
    c.disposableInterface = QuarnDeclareInterface<DisposableTag>(image, "System", "IDisposable")
                                .Abstract("Dispose", QuarnTypeRefOf<void>(), {});
    // The open definition carries no fields; ClosedClass declares them on each closed class, where
    // the element class is known. Until this entry is set, quarn_list_class returns null.
    c.listDefinition = QuarnDeclareClassRaw(image, "System.Collections.Generic", "List`1", nullptr,
                                            kQuarnShapeReference, sizeof(QuarnList))
                           .GenericDefinition()
                           .Flags(kQuarnTypePublic | kQuarnTypeSerializable);
    // Works as for List`1: quarn_stack_class closes it over an element class and adds the fields
    // there.
    c.stackDefinition = QuarnDeclareClassRaw(image, "System.Collections.Generic", "Stack`1", nullptr,
                                             kQuarnShapeReference, sizeof(QuarnStack))
                            .GenericDefinition()
                            .Flags(kQuarnTypePublic | kQuarnTypeSerializable);
    c.dictionaryDefinition = QuarnDeclareClassRaw(image, "System.Collections.Generic", "Dictionary`2", nullptr,
                                                  kQuarnShapeReference, sizeof(QuarnDictionary))
                                 .GenericDefinition()
                                 .Flags(kQuarnTypePublic | kQuarnTypeSerializable);
    c.stringBuilderClass = QuarnDeclareClass<QuarnStringBuilder>(image, "System.Text", "StringBuilder")
                               .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
                               .Field("m_ChunkChars", &QuarnStringBuilder::chars, kQuarnFieldPrivate)
                               .Field("m_ChunkLength", &QuarnStringBuilder::length, kQuarnFieldPrivate);

    // Looked up once by name with zero parameters, as the object itself does not count as one.
    // Must follow the declaration of Object.
    c.finalizeMethod = quarn_class_method_from_name(c.objectClass, "Finalize", 0);
    // method_ptr and method are native pointers, so they are described by offset with IntPtr as
    // their type, while m_target is an ordinary object reference. This relies on intPtrClass being
    // set.
    c.delegateClass = QuarnDeclareClass<QuarnDelegate>(image, "System", "Delegate")
                          .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable)
                          .Field("method_ptr", QUARN_OFFSETOF(QuarnDelegate, methodPointer),
                                 QuarnTypeRefOfClass(c.intPtrClass), kQuarnFieldPrivate)
                          .Field("m_target", &QuarnDelegate::target, kQuarnFieldPrivate)
                          .Field("method", QUARN_OFFSETOF(QuarnDelegate, method), QuarnTypeRefOfClass(c.intPtrClass),
                                 kQuarnFieldPrivate)
                          .Method("get_Target", &Delegate_get_Target)
                          .Virtual("Equals", &Delegate_Equals)
                          .StaticMethod("Combine", &Delegate_Combine)
                          .StaticMethod("Remove", &Delegate_Remove);
    // Adds no storage, as QuarnDelegate already has room for the invocation list; only the field
    // description is new. Its type is an array of Delegate, so delegateClass has to exist first.
    c.multicastDelegateClass =
        QuarnDeclareClassRaw(image, "System", "MulticastDelegate", nullptr, kQuarnShapeReference, sizeof(QuarnDelegate))
            .Parent(c.delegateClass)
            .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable)
            .Field("delegates", QUARN_OFFSETOF(QuarnDelegate, invocationList),
                   QuarnTypeRefOfClass(quarn_array_class(c.delegateClass, 1)), kQuarnFieldPrivate);
    c.securityExceptionClass =
        quarn::DeclareException(image, "System.Security", "SecurityException", c.systemExceptionClass);
    // These groups run last so that they can use the core classes above as parents and field
    // types.
    RegisterReflectionClasses();
    RegisterLibraryClasses();
    RegisterAsyncCallClasses();
    RegisterAppDomainClasses();
    RegisterIOClasses();
    RegisterBinaryFormatterClasses();
}
} // namespace quarn
