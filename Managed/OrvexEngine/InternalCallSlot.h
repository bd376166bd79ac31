#pragma once
// The binding slot of one internal call: resolved by name the first time managed code
// runs it, then read without a lookup. Names may carry the parameter list in parentheses;
// the runtime also finds a function registered under the name without it.
#include <atomic>
#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"

template <class F> class InternalCallSlot
{
public:
    /// The bound function; raises MissingMethodException when nothing is registered under name.
    F Get(const char* name)
    {
        const void* fn = m_Function.load(std::memory_order_acquire);
        if (!fn) [[unlikely]]
            fn = Bind(name);
        // The slot stores a const pointer for the atomic; a function pointer cannot be
        // cast from one without dropping the qualifier first.
        return reinterpret_cast<F>(const_cast<void*>(fn));
    }

private:
    // Out of line so that a wrapper inlined into its caller carries only the load.
    [[gnu::noinline]] const void* Bind(const char* name)
    {
        const void* fn = quarn_resolve_internal_call(name);
        if (!fn)
            RaiseMissing(name);
        m_Function.store(fn, std::memory_order_release);
        return fn;
    }
    [[noreturn]] static void RaiseMissing(const char* name)
    {
        const std::string message = std::string("Internal call not registered: ") + name;
        QuarnException* e = quarn_exception_from_name(quarn_corlib_image(), "System",
                                                      "MissingMethodException", message.c_str());
        quarn_raise_exception(e ? e : quarn_not_supported_exception(message.c_str()));
    }

    std::atomic<const void*> m_Function{nullptr};
};

/// One accessor per entry of a class's list of internal calls, X(slot, name, signature):
/// slot() is the bound function, and every wrapper (overloads, forwarders) that calls
/// slot() shares its one static.
#define ORVEX_INTERNAL_CALL_ACCESSOR(slot, name, ...)                                                        \
    [[maybe_unused]] auto slot()->__VA_ARGS__                                                                \
    {                                                                                                        \
        static InternalCallSlot<__VA_ARGS__> s_Slot;                                                         \
        return s_Slot.Get(name);                                                                             \
    }
/// The same for the calls a header's inline wrappers make: one slot for the whole program.
#define ORVEX_INTERNAL_CALL_INLINE_ACCESSOR(slot, name, ...)                                                 \
    inline auto slot()->__VA_ARGS__                                                                          \
    {                                                                                                        \
        static InternalCallSlot<__VA_ARGS__> s_Slot;                                                         \
        return s_Slot.Get(name);                                                                             \
    }
/// The names of a class's list, for the self-check that each resolves.
#define ORVEX_INTERNAL_CALL_NAME(slot, name, ...) name,
