#pragma once
// How an assembly declares its classes to the runtime. Each managed C++ struct (or tag
// type) owns one class slot, QuarnClassOf<T>, filled when the class is declared; members
// name their types by C++ type, so declarations may refer to classes declared later.
//
//   QuarnDeclareClass<Foo>(image, "Game", "Foo").Parent(QuarnClassOf<Bar>)
//       .Field("count", &Foo::count)
//       .Method(".ctor", &Foo_ctor)
//       .Virtual("ToString", &Foo_ToString);
//
// C++ types map to managed types thus: a pointer to a struct derived from QuarnObject is
// that struct's class (a reference); any other pointer is a by-reference parameter of its
// pointee; everything else is a value of its own class (primitives map to the core library).
//
// Declare every managed reference a struct holds as a field: a class whose declared fields
// hold no reference is allocated in memory the collector does not scan. Native pointers
// (IntPtr fields) are no references. Declarations come after quarn_init.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Platform/Quarn/QuarnApi.h"

template <class T>
inline QuarnClass* QuarnClassOf = nullptr;

template <class X>
struct QuarnFieldValue
{
    using Type = X;
};
// A field that other threads read is held atomically; to the runtime it is its value.
template <class X>
struct QuarnFieldValue<std::atomic<X>>
{
    static_assert(sizeof(std::atomic<X>) == sizeof(X) && std::atomic<X>::is_always_lock_free);
    using Type = X;
};

template <class F>
constexpr QuarnTypeRef QuarnTypeRefOf()
{
    using X = typename QuarnFieldValue<F>::Type;
    using P = std::remove_cv_t<std::remove_pointer_t<X>>;
    if constexpr (std::is_pointer_v<X> && std::is_base_of_v<QuarnObject, P>)
        return QuarnTypeRef{&QuarnClassOf<P>, nullptr, false};
    else if constexpr (std::is_pointer_v<X>)
        return QuarnTypeRef{&QuarnClassOf<P>, nullptr, true};
    else
        return QuarnTypeRef{&QuarnClassOf<std::remove_cv_t<X>>, nullptr, false};
}

/// offsetof for managed structs: they derive from the header, so they are not standard
/// layout, and g++ would warn on every field declaration.
#define QUARN_OFFSETOF(T, member)                                                              \
    ([] {                                                                                      \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
            constexpr size_t offset = offsetof(T, member);                                     \
        _Pragma("GCC diagnostic pop") return offset;                                           \
    }())

/// A type given by its class (arrays of a given element class, interfaces, generic instances).
inline QuarnTypeRef QuarnTypeRefOfClass(QuarnClass* klass)
{
    return QuarnTypeRef{nullptr, klass, false};
}

namespace quarn_detail
{
// Invoker thunks are instantiated per canonical signature, not per method: every managed
// pointer is the same word, so all of them share one instantiation.
template <class X>
using Canonical = std::conditional_t<std::is_pointer_v<X>, void*, X>;

template <class X>
inline X TakeArgument(void* arg)
{
    if constexpr (std::is_pointer_v<X>)
        return static_cast<X>(arg);
    else
        return *static_cast<X*>(arg);
}

QuarnObject* BoxResult(const QuarnMethod* method, const void* value);

template <class R, class... A>
struct Invoker
{
    template <size_t... I>
    static QuarnObject* CallStatic(QuarnMethodPointer fn, const QuarnMethod* m, void** args, std::index_sequence<I...>)
    {
        auto f = reinterpret_cast<R (*)(A...)>(fn);
        if constexpr (std::is_void_v<R>)
        {
            f(TakeArgument<A>(args[I])...);
            return nullptr;
        }
        else if constexpr (std::is_pointer_v<R>)
            return static_cast<QuarnObject*>(f(TakeArgument<A>(args[I])...));
        else
        {
            R r = f(TakeArgument<A>(args[I])...);
            return BoxResult(m, &r);
        }
    }
    template <size_t... I>
    static QuarnObject* CallInstance(QuarnMethodPointer fn, const QuarnMethod* m, void* self, void** args,
                                     std::index_sequence<I...>)
    {
        auto f = reinterpret_cast<R (*)(void*, A...)>(fn);
        if constexpr (std::is_void_v<R>)
        {
            f(self, TakeArgument<A>(args[I])...);
            return nullptr;
        }
        else if constexpr (std::is_pointer_v<R>)
            return static_cast<QuarnObject*>(f(self, TakeArgument<A>(args[I])...));
        else
        {
            R r = f(self, TakeArgument<A>(args[I])...);
            return BoxResult(m, &r);
        }
    }
    static QuarnObject* Static(QuarnMethodPointer fn, const QuarnMethod* m, void*, void** args)
    {
        return CallStatic(fn, m, args, std::index_sequence_for<A...>{});
    }
    static QuarnObject* Instance(QuarnMethodPointer fn, const QuarnMethod* m, void* self, void** args)
    {
        return CallInstance(fn, m, self, args, std::index_sequence_for<A...>{});
    }
};

struct MethodSignature
{
    QuarnMethodPointer fn;
    QuarnInvoker invoker;
    QuarnTypeRef returnType;
    const QuarnTypeRef* params;
    size_t paramCount;
};

template <class R, class... A>
struct ParamTable
{
    static constexpr QuarnTypeRef kParams[sizeof...(A) + 1] = {QuarnTypeRefOf<A>()..., QuarnTypeRef{}};
};

template <class R, class... A>
MethodSignature StaticSignature(R (*fn)(A...))
{
    return {reinterpret_cast<QuarnMethodPointer>(fn), &Invoker<Canonical<R>, Canonical<A>...>::Static,
            QuarnTypeRefOf<R>(), ParamTable<R, A...>::kParams, sizeof...(A)};
}

template <class R, class S, class... A>
MethodSignature InstanceSignature(R (*fn)(S, A...))
{
    static_assert(std::is_pointer_v<S>, "an instance method takes its object (or value address) first");
    return {reinterpret_cast<QuarnMethodPointer>(fn), &Invoker<Canonical<R>, Canonical<A>...>::Instance,
            QuarnTypeRefOf<R>(), ParamTable<R, A...>::kParams, sizeof...(A)};
}

template <class T, class F>
int32_t MemberOffset(F T::*member)
{
    // Under the Itanium C++ ABI (g++ and clang on Linux) a data member pointer holds the
    // member's byte offset, so no object and no storage is needed to read it.
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "data member pointers are offsets");
    ptrdiff_t offset;
    std::memcpy(&offset, &member, sizeof offset);
    return static_cast<int32_t>(offset);
}
} // namespace quarn_detail

/// Fluent declaration of one class; every call applies at once.
class QuarnClassBuilder
{
public:
    explicit QuarnClassBuilder(QuarnClass* klass) : m_Class(klass) {}

    QuarnClassBuilder& Parent(QuarnClass* parent);
    QuarnClassBuilder& Flags(uint32_t typeAttributes);
    QuarnClassBuilder& Interface(QuarnClass* interfaceClass);
    /// A custom attribute; init fills its arguments. The core library's SerializableAttribute
    /// sets the type's serializable flag instead.
    QuarnClassBuilder& Attribute(QuarnClass* attributeClass, QuarnAttributeInit init = nullptr);
    /// Nested class: looked up as "Outer/Inner" in the outer class's namespace.
    QuarnClassBuilder& DeclaringClass(QuarnClass* outer);
    QuarnClassBuilder& GenericDefinition();
    QuarnClassBuilder& Inflated(QuarnClass* definition, std::initializer_list<QuarnClass*> arguments);
    QuarnClassBuilder& StaticConstructor(void (*fn)());
    /// Attribute of the last declared field or method.
    QuarnClassBuilder& MemberAttribute(QuarnClass* attributeClass, QuarnAttributeInit init = nullptr);
    /// The last declared method is an open generic method.
    QuarnClassBuilder& OpenGeneric();

    template <class T, class F>
    QuarnClassBuilder& Field(const char* name, F T::*member, uint32_t flags = kQuarnFieldPublic)
    {
        return AddField(name, quarn_detail::MemberOffset(member), QuarnTypeRefOf<F>(), flags);
    }
    /// A field of an explicit type at an offset (offsetof of the managed struct).
    QuarnClassBuilder& Field(const char* name, size_t offset, QuarnTypeRef type, uint32_t flags = kQuarnFieldPublic)
    {
        return AddField(name, static_cast<int32_t>(offset), type, flags);
    }
    /// A static field inside the class's static data struct S.
    template <class S, class F>
    QuarnClassBuilder& StaticField(const char* name, F S::*member, uint32_t flags = kQuarnFieldPublic)
    {
        GrowStatics(sizeof(S));
        return AddField(name, quarn_detail::MemberOffset(member), QuarnTypeRefOf<F>(), flags | kQuarnFieldStatic);
    }

    template <class F>
    QuarnClassBuilder& Method(const char* name, F fn, uint32_t flags = kQuarnMethodPublic)
    {
        return AddMethod(name, quarn_detail::InstanceSignature(fn), flags);
    }
    template <class F>
    QuarnClassBuilder& StaticMethod(const char* name, F fn, uint32_t flags = kQuarnMethodPublic)
    {
        return AddMethod(name, quarn_detail::StaticSignature(fn), flags | kQuarnMethodStatic);
    }
    /// A virtual method: overrides the base's method of that name and parameter count, or
    /// opens a new slot when there is none (or when flags hold kQuarnMethodNewSlot).
    template <class F>
    QuarnClassBuilder& Virtual(const char* name, F fn, uint32_t flags = kQuarnMethodPublic)
    {
        return AddMethod(name, quarn_detail::InstanceSignature(fn), flags | kQuarnMethodVirtual);
    }
    /// An abstract slot without a body (interface methods, abstract methods).
    QuarnClassBuilder& Abstract(const char* name, QuarnTypeRef returnType, std::initializer_list<QuarnTypeRef> params,
                                uint32_t flags = kQuarnMethodPublic);

    QuarnClass* Get() const { return m_Class; }
    operator QuarnClass*() const { return m_Class; }

    QuarnClassBuilder& AddField(const char* name, int32_t offset, QuarnTypeRef type, uint32_t flags);
    QuarnClassBuilder& AddMethod(const char* name, const quarn_detail::MethodSignature& signature, uint32_t flags);

private:
    void GrowStatics(size_t size);

    QuarnClass* m_Class;
    QuarnField* m_LastField = nullptr;
    QuarnMethod* m_LastMethod = nullptr;
};

enum QuarnClassShape
{
    kQuarnShapeReference,
    kQuarnShapeValue,
    kQuarnShapeEnum,
    kQuarnShapeInterface,
};

/// Creates the class in the image and fills slot. Reference types: size counts the header;
/// value types: size of the value alone. The parent defaults to Object, ValueType or Enum.
QuarnClassBuilder QuarnDeclareClassRaw(QuarnImage* image, const char* namespaceName, const char* name,
                                       QuarnClass** slot, QuarnClassShape shape, int32_t size,
                                       QuarnClass* enumBase = nullptr);

template <class T>
QuarnClassBuilder QuarnDeclareClass(QuarnImage* image, const char* namespaceName, const char* name)
{
    static_assert(std::is_base_of_v<QuarnObject, T>, "reference types derive from QuarnObject");
    return QuarnDeclareClassRaw(image, namespaceName, name, &QuarnClassOf<T>, kQuarnShapeReference, sizeof(T));
}

template <class T>
QuarnClassBuilder QuarnDeclareValueType(QuarnImage* image, const char* namespaceName, const char* name)
{
    static_assert(!std::is_base_of_v<QuarnObject, T>, "value types carry no header");
    return QuarnDeclareClassRaw(image, namespaceName, name, &QuarnClassOf<T>, kQuarnShapeValue, sizeof(T));
}

/// An enum of C++ type E whose values are stored as its underlying integer.
template <class E>
QuarnClassBuilder QuarnDeclareEnum(QuarnImage* image, const char* namespaceName, const char* name)
{
    using U = std::underlying_type_t<E>;
    return QuarnDeclareClassRaw(image, namespaceName, name, &QuarnClassOf<E>, kQuarnShapeEnum, sizeof(U),
                                QuarnClassOf<U>);
}

/// Interfaces have no instances; Tag is any (possibly incomplete) type naming the slot.
template <class Tag>
QuarnClassBuilder QuarnDeclareInterface(QuarnImage* image, const char* namespaceName, const char* name)
{
    return QuarnDeclareClassRaw(image, namespaceName, name, &QuarnClassOf<Tag>, kQuarnShapeInterface, 16);
}

/// Static data of a class as its C++ struct.
template <class S>
S* QuarnStatics(QuarnClass* klass)
{
    return static_cast<S*>(quarn_class_static_data(klass));
}
