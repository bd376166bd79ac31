#pragma once
// What converted code's call sites use: virtual calls through the receiver's method table
// and string literals out of the metadata's literal table. A site resolves its slot or its
// literal index once and then dispatches or loads without any lookup by name.
#include <atomic>
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnMetadata.h"

/// The method-table slot of the virtual method klass declares under that name and parameter
/// count; the class is made ready first. -1 when it declares no such virtual method.
int32_t quarn_virtual_slot(QuarnClass* klass, const char* name, int paramCount);

namespace quarn_detail
{
template <class R, class... Args>
R CallEntry(QuarnMethodPointer methodPointer, const QuarnMethod* method, bool unboxThis, QuarnObject* self,
            Args... args)
{
    void* receiver = unboxThis ? reinterpret_cast<char*>(self) + 16 : static_cast<void*>(self);
    QuarnStackFrame frame(method);
    return reinterpret_cast<R (*)(void*, Args...)>(methodPointer)(receiver, args...);
}
} // namespace quarn_detail

/// A virtual call: the receiver's override in the slot, called with its compiled code (a
/// value type's override on the boxed value). The callee's frame is kept for stack traces;
/// a managed exception passes to the caller.
template <class R, class... Args> R quarn_call_virtual(int32_t slot, QuarnObject* self, Args... args)
{
    // A ready class's slot entry is read in place; the runtime's lookup makes the class
    // ready and raises for a null receiver or a bad slot.
    QuarnClass* k = self ? self->klass : nullptr;
    if (__builtin_expect(k && static_cast<uint32_t>(slot) <
                                  static_cast<uint32_t>(k->readyVirtualSlots.load(std::memory_order_acquire)),
                         1))
    {
        const QuarnVirtualCallEntry& e = k->virtualCalls.data()[static_cast<size_t>(slot)];
        QuarnStackFrame frame(e.method);
        return reinterpret_cast<R (*)(void*, Args...)>(e.methodPointer)(reinterpret_cast<char*>(self) + e.thisOffset,
                                                                       args...);
    }
    const QuarnVirtualInvokeData target = quarn_virtual_method(slot, self);
    return quarn_detail::CallEntry<R>(target.methodPointer, target.method, target.method->unboxThis, self, args...);
}

/// An interface call: the receiver's implementation of the interface's method in the slot
/// (its index in the interface); a receiver that does not implement it raises the
/// invalid-cast exception.
namespace quarn_detail
{
/// interfaceClass's entry among a ready class's interfaces (inherited ones included), or null.
/// The table is fixed once the class is ready, so a remembered entry stays valid; any thread's
/// last find is a correct answer for its interface.
inline const QuarnInterfaceOffset* FindInterfaceOffset(QuarnClass* k, QuarnClass* interfaceClass)
{
    const QuarnInterfaceOffset* last = k->lastInterfaceFound.load(std::memory_order_relaxed);
    if (last && last->interfaceClass == interfaceClass)
        return last;
    for (const QuarnInterfaceOffset& io : k->interfaceOffsets)
        if (io.interfaceClass == interfaceClass)
        {
            k->lastInterfaceFound.store(&io, std::memory_order_relaxed);
            return &io;
        }
    return nullptr;
}
} // namespace quarn_detail

template <class R, class... Args>
R quarn_call_interface(int32_t slot, QuarnClass* interfaceClass, QuarnObject* self, Args... args)
{
    // A ready class's implementation is found in place; the runtime's lookup makes the class
    // ready and raises for a null receiver or a class without the interface.
    QuarnClass* k = self ? self->klass : nullptr;
    if (__builtin_expect(k && k->setupDone.load(std::memory_order_acquire), 1))
        if (const QuarnInterfaceOffset* io = quarn_detail::FindInterfaceOffset(k, interfaceClass))
            if (const QuarnMethod* m = k->vtable[static_cast<size_t>(io->offset + slot)])
                return quarn_detail::CallEntry<R>(m->methodPointer, m, m->unboxThis, self, args...);
    const QuarnVirtualInvokeData target = quarn_interface_method(slot, interfaceClass, self);
    return quarn_detail::CallEntry<R>(target.methodPointer, target.method, target.method->unboxThis, self, args...);
}

/// quarn_object_is_instance for an interface class, scanned in place when the object's
/// class is ready.
inline bool quarn_object_implements(QuarnObject* self, QuarnClass* interfaceClass)
{
    QuarnClass* k = self ? self->klass : nullptr;
    if (__builtin_expect(k && k->setupDone.load(std::memory_order_acquire) &&
                             (interfaceClass->flags & kQuarnTypeInterface) && !(k->flags & kQuarnTypeInterface),
                         1))
        return quarn_detail::FindInterfaceOffset(k, interfaceClass) != nullptr;
    return quarn_object_is_instance(self, interfaceClass) != nullptr;
}

/// The receiver's implementation of the interface's method in the slot, or a null method
/// when the receiver is null or its class does not implement the interface: a cast test and
/// the lookup of the call in one scan.
inline QuarnVirtualInvokeData quarn_find_interface_method(int32_t slot, QuarnClass* interfaceClass, QuarnObject* self)
{
    QuarnClass* k = self ? self->klass : nullptr;
    if (!k)
        return {nullptr, nullptr};
    if (__builtin_expect(!k->setupDone.load(std::memory_order_acquire), 0))
        return quarn_class_is_assignable_from(interfaceClass, k) ? quarn_interface_method(slot, interfaceClass, self)
                                                                 : QuarnVirtualInvokeData{nullptr, nullptr};
    if (const QuarnInterfaceOffset* io = quarn_detail::FindInterfaceOffset(k, interfaceClass))
    {
        const QuarnMethod* m = k->vtable[static_cast<size_t>(io->offset + slot)];
        return {m ? m->methodPointer : nullptr, m};
    }
    return {nullptr, nullptr};
}

/// One string literal of converted code. Declared by its assembly's registration, so that
/// the metadata the build writes holds it; its string is the literal table's, one object
/// per literal for the life of the process (null while no metadata is loaded).
class QuarnStringLiteral
{
public:
    explicit constexpr QuarnStringLiteral(const char* text) : m_Text(text) {}
    void Declare() { m_Index = quarn_register_string_literal(m_Text); }
    QuarnString* Get() const { return quarn_string_literal(m_Index); }

private:
    const char* m_Text;
    uint32_t m_Index = UINT32_MAX;
};
