#pragma once
// Asynchronous delegate calls: BeginInvoke queues the call for a small pool of attached
// worker threads, EndInvoke waits for it and returns its result or raises what it raised.
#include <type_traits>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnRegistration.h"

/// System.Runtime.Remoting.Messaging.AsyncResult, the IAsyncResult of one call.
struct QuarnAsyncResult : QuarnObject
{
    QuarnDelegate* target;   ///< the delegate called
    QuarnArray* args;        ///< boxed arguments
    QuarnDelegate* callback; ///< System.AsyncCallback, called on the worker once the call ended
    QuarnObject* state;
    QuarnObject* result;
    QuarnException* exception;
    int32_t completed;
    int32_t endCalled;
};

/// Queues d with boxedArgs (an object[]; null for none). Raises argument "The delegate must
/// have only one target." for a combined delegate, argument exceptions for arguments the
/// method cannot take.
QuarnAsyncResult* quarn_delegate_begin_invoke(QuarnDelegate* d, QuarnArray* boxedArgs, QuarnDelegate* callback,
                                              QuarnObject* state);
/// Waits for the call; its result (boxed for value types, null for void), or raises what the
/// call raised. Raises for a result of another delegate and for a second EndInvoke.
QuarnObject* quarn_delegate_end_invoke(QuarnDelegate* d, QuarnAsyncResult* result);
bool quarn_async_result_is_completed(QuarnAsyncResult* result);

namespace quarn_detail
{
template <class A>
QuarnObject* BoxArgument(A value)
{
    if constexpr (std::is_pointer_v<A>)
        return static_cast<QuarnObject*>(value);
    else
        return quarn_value_box(QuarnClassOf<A>, &value);
}
} // namespace quarn_detail

/// A delegate type's BeginInvoke: boxes its arguments by their C++ types.
template <class... A>
QuarnAsyncResult* QuarnDelegateBeginInvoke(QuarnDelegate* d, QuarnDelegate* callback, QuarnObject* state, A... args)
{
    QuarnArray* boxed = quarn_array_new(quarn_corlib().objectClass, int32_t(sizeof...(A)));
    int32_t i = 0;
    ((boxed->Data<QuarnObject*>()[i++] = quarn_detail::BoxArgument(args)), ...);
    return quarn_delegate_begin_invoke(d, boxed, callback, state);
}
