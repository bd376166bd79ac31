#pragma once
// Delegates: a method bound to an optional target, or a native function pointer, and
// their combinations. A combined delegate holds its parts in call order; invoking it calls
// each part in turn and returns the last part's result.
//
// Delegate types are declared by their assemblies as classes deriving from
// quarn_corlib().multicastDelegateClass with the instance size of QuarnDelegate.
#include <type_traits>

#include "Platform/Quarn/QuarnApi.h"

enum QuarnDelegateCallKind : int32_t
{
    kQuarnDelegateCallUnbound = 0,  ///< fn(args...): static methods and native function pointers
    kQuarnDelegateCallTarget = 1,   ///< fn(target, args...): instance methods, statics bound to a target
    kQuarnDelegateCallUnboxed = 2,  ///< fn(&boxed value, args...): value-type instance methods
};

struct QuarnDelegate : QuarnObject
{
    QuarnMethodPointer methodPointer; ///< what a call runs: the target's override, or the native function
    QuarnObject* target;
    const QuarnMethod* method; ///< null for a native function pointer
    int32_t callKind;
    int32_t reserved;
    QuarnArray* invocationList; ///< combined delegates: the parts (single delegates) in call order
};

/// A delegate of delegateClass over method; a virtual method binds the target's override.
/// Raises an argument exception for a null method or an instance method without a target.
QuarnDelegate* quarn_delegate_new(QuarnClass* delegateClass, QuarnObject* target, const QuarnMethod* method);
/// A delegate that calls a native function directly, with the delegate's own arguments.
QuarnDelegate* quarn_delegate_new_native(QuarnClass* delegateClass, QuarnMethodPointer function);
/// a's parts then b's; null stands for the empty delegate. Raises when the classes differ.
QuarnDelegate* quarn_delegate_combine(QuarnDelegate* a, QuarnDelegate* b);
/// source without the last run of parts equal to value's parts; null when nothing is left.
QuarnDelegate* quarn_delegate_remove(QuarnDelegate* source, QuarnDelegate* value);
/// Same class and the same parts (target, method and function) in the same order.
bool quarn_delegate_equals(QuarnDelegate* a, QuarnDelegate* b);
/// Boxed call of every part (arguments as for quarn_invoke); the last part's result.
/// Native-function parts cannot be called this way and raise not-supported.
QuarnObject* quarn_delegate_invoke(QuarnDelegate* d, void** args, QuarnException** exception);
/// Raises not-supported when the method has no compiled body.
void quarn_require_aot_code(const QuarnMethod* method);

namespace quarn_detail
{
[[noreturn]] void RaiseNoBody(const QuarnMethod* method);

template <class R, class... A>
inline R InvokeDelegatePart(QuarnDelegate* d, A... args)
{
    if (__builtin_expect(!d->methodPointer, 0))
        RaiseNoBody(d->method);
    switch (d->callKind)
    {
    case kQuarnDelegateCallTarget:
        return reinterpret_cast<R (*)(QuarnObject*, A...)>(d->methodPointer)(d->target, args...);
    case kQuarnDelegateCallUnboxed:
        return reinterpret_cast<R (*)(void*, A...)>(d->methodPointer)(reinterpret_cast<char*>(d->target) + 16,
                                                                       args...);
    default:
        return reinterpret_cast<R (*)(A...)>(d->methodPointer)(args...);
    }
}
} // namespace quarn_detail

/// Typed invoke, as converted code calls a delegate's Invoke: raises null reference for a
/// null delegate; what a part raises propagates and the later parts do not run.
template <class R, class... A>
R QuarnDelegateInvoke(QuarnDelegate* d, A... args)
{
    if (!d)
        quarn_throw_null_reference();
    QuarnArray* list = d->invocationList;
    if (!list)
        return quarn_detail::InvokeDelegatePart<R, A...>(d, args...);
    QuarnDelegate** parts = list->Data<QuarnDelegate*>();
    const int32_t last = list->length - 1;
    for (int32_t i = 0; i < last; ++i)
        quarn_detail::InvokeDelegatePart<R, A...>(parts[i], args...);
    return quarn_detail::InvokeDelegatePart<R, A...>(parts[last], args...);
}
