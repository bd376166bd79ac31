#pragma once
// What converted code's call sites use: virtual calls through the receiver's method table
// and string literals out of the metadata's literal table. A site resolves its slot or its
// literal index once and then dispatches or loads without any lookup by name.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnMetadata.h"

/// The method-table slot of the virtual method klass declares under that name and parameter
/// count; the class is made ready first. -1 when it declares no such virtual method.
int32_t quarn_virtual_slot(QuarnClass* klass, const char* name, int paramCount);

/// A virtual call: the receiver's override in the slot, called with its compiled code (a
/// value type's override on the boxed value). The callee's frame is kept for stack traces;
/// a managed exception passes to the caller.
template <class R, class... Args> R quarn_call_virtual(int32_t slot, QuarnObject* self, Args... args)
{
    const QuarnVirtualInvokeData target = quarn_virtual_method(slot, self);
    void* receiver = target.method->unboxThis ? reinterpret_cast<char*>(self) + 16 : static_cast<void*>(self);
    QuarnStackFrame frame(target.method);
    return reinterpret_cast<R (*)(void*, Args...)>(target.methodPointer)(receiver, args...);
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
