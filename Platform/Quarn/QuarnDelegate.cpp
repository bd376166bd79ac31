// Delegate creation, combination, removal and the boxed invoke.
#include "Platform/Quarn/QuarnDelegate.h"

#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnInternal.h"

namespace
{
// The parts live in malloc'd vectors the collector does not scan; the delegates that hold
// them must stay visible on the stack until the new delegate holds them itself.
inline void KeepAlive(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// Every delegate object made in this file comes from here. The size check matters as much as the
// parent check: the callers write all the fields of QuarnDelegate, which would run past the end of
// a smaller object.
QuarnDelegate* NewDelegateObject(QuarnClass* delegateClass)
{
    const QuarnCorlib& core = quarn_corlib();
    if (!delegateClass || !quarn_class_has_parent(delegateClass, core.delegateClass) ||
        delegateClass->instanceSize < static_cast<int32_t>(sizeof(QuarnDelegate)))
        quarn_raise_exception(quarn_argument_exception("type", "Type must derive from Delegate."));
    return static_cast<QuarnDelegate*>(quarn_object_new(delegateClass));
}

// The single delegates a delegate stands for, in call order.
void Flatten(QuarnDelegate* d, std::vector<QuarnDelegate*>& out)
{
    if (!d)
        return;
    // A null invocation list marks a single delegate, which stands for itself.
    if (!d->invocationList)
    {
        out.push_back(d);
        return;
    }
    // One level is enough: FromParts stores only parts that came out of Flatten, so a list never
    // holds another combination.
    QuarnDelegate** parts = d->invocationList->Data<QuarnDelegate*>();
    out.insert(out.end(), parts, parts + d->invocationList->length);
}

// Targets are compared by identity, without calling their Equals. Comparing the function pointer
// as well tells native delegates apart, since their method and target are both null.
bool SamePart(QuarnDelegate* a, QuarnDelegate* b)
{
    return a->klass == b->klass && a->target == b->target && a->method == b->method &&
           a->methodPointer == b->methodPointer;
}

// Turns a part list back into a delegate: null for no parts, the part itself for one, and a new
// combination of class klass only for two or more.
QuarnDelegate* FromParts(QuarnClass* klass, const std::vector<QuarnDelegate*>& parts)
{
    if (parts.empty())
        return nullptr;
    if (parts.size() == 1)
        return parts[0];
    // This allocation and the next can start a collection while parts is invisible to the
    // collector, so callers keep the source delegates alive until this function returns.
    QuarnDelegate* d = NewDelegateObject(klass);
    QuarnArray* list = quarn_array_new(quarn_corlib().delegateClass, static_cast<int32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
        list->Data<QuarnDelegate*>()[i] = parts[i];
    // The combination answers for its last part (its target and method).
    const QuarnDelegate* last = parts.back();
    d->methodPointer = last->methodPointer;
    d->target = last->target;
    d->method = last->method;
    d->callKind = last->callKind;
    d->invocationList = list;
    return d;
}
} // namespace

// Tells apart a method without compiled code, which is named in the message, and a delegate that
// has no method at all.
void quarn_detail::RaiseNoBody(const QuarnMethod* method)
{
    quarn_raise_exception(quarn_not_supported_exception(
        method ? ("Method has no compiled body: " + quarn::FormatMethod(method)).c_str()
               : "Delegate has no function"));
}

// Returns only if the method has a function to call; otherwise it raises not-supported.
void quarn_require_aot_code(const QuarnMethod* method)
{
    if (!method || !method->methodPointer)
        quarn_detail::RaiseNoBody(method);
}

QuarnDelegate* quarn_delegate_new(QuarnClass* delegateClass, QuarnObject* target, const QuarnMethod* method)
{
    if (!method)
        quarn_raise_exception(quarn_argument_exception("method", "Value cannot be null."));
    const bool instance = quarn_method_is_instance(method);
    // A static method may have a target: it is then passed as the first argument, and a null
    // target means an ordinary static call.
    if (instance && !target)
        quarn_raise_exception(
            quarn_argument_exception("target", "Delegate to an instance method cannot have null 'this'."));
    QuarnDelegate* d = NewDelegateObject(delegateClass);
    // Virtual dispatch happens once, here, against the target's class. A delegate to a base method
    // thus stores the override, and calls need no further lookup.
    const QuarnMethod* bound = instance ? quarn_object_virtual_method(target, method) : method;
    if (!bound)
        quarn_raise_exception(quarn_argument_exception("target", "Target does not implement the method."));
    d->method = bound;
    d->methodPointer = bound->methodPointer;
    d->target = target;
    // The stored function decides how the target is passed: unboxed when the method expects the
    // bare value, otherwise as the object.
    if (instance)
        d->callKind = bound->unboxThis ? kQuarnDelegateCallUnboxed : kQuarnDelegateCallTarget;
    else
        d->callKind = target ? kQuarnDelegateCallTarget : kQuarnDelegateCallUnbound;
    return d;
}

QuarnDelegate* quarn_delegate_new_native(QuarnClass* delegateClass, QuarnMethodPointer function)
{
    // Checked here because the pointer is all a native delegate has: method and target stay null,
    // so a boxed invoke of it raises not-supported.
    if (!function)
        quarn_raise_exception(quarn_argument_exception("function", "Value cannot be null."));
    QuarnDelegate* d = NewDelegateObject(delegateClass);
    d->methodPointer = function;
    d->callKind = kQuarnDelegateCallUnbound;
    return d;
}

// Neither input is changed. Combining [A, B] with [C] gives a new delegate [A, B, C], and
// duplicates are kept. If one side is null the other is returned as it is, without an allocation.
QuarnDelegate* quarn_delegate_combine(QuarnDelegate* a, QuarnDelegate* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->klass != b->klass)
        quarn_raise_exception(quarn_argument_exception(nullptr, "Delegates must be of the same type."));
    std::vector<QuarnDelegate*> parts;
    Flatten(a, parts);
    Flatten(b, parts);
    QuarnDelegate* d = FromParts(a->klass, parts);
    KeepAlive(a);
    KeepAlive(b);
    return d;
}

// Removes one run of parts equal to those of value and leaves both inputs unchanged. Taking [A, B]
// from [A, B, A, B, C] gives [A, B, C]. Without a match source itself comes back, and null if
// every part goes.
QuarnDelegate* quarn_delegate_remove(QuarnDelegate* source, QuarnDelegate* value)
{
    if (!source || !value || source->klass != value->klass)
        return source;
    std::vector<QuarnDelegate*> parts, removed;
    Flatten(source, parts);
    Flatten(value, removed);
    // Needed before the loop, whose start is an unsigned difference that would wrap if removed
    // were longer. With five parts and two removed, start runs from 3 down to 0.
    if (removed.size() > parts.size())
        return source;
    // The last occurrence goes, as the latest subscription is the one undone first.
    for (size_t start = parts.size() - removed.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t i = 0; i < removed.size() && match; ++i)
            match = SamePart(parts[start + i], removed[i]);
        if (!match)
            continue;
        parts.erase(parts.begin() + static_cast<ptrdiff_t>(start),
                    parts.begin() + static_cast<ptrdiff_t>(start + removed.size()));
        QuarnDelegate* d = FromParts(source->klass, parts);
        KeepAlive(source);
        KeepAlive(value);
        return d;
    }
    return source;
}

// Two delegates are equal if their class matches and their parts match pairwise in call order, so
// [A, B] differs from [B, A]. Two nulls are equal; null and a delegate are not.
bool quarn_delegate_equals(QuarnDelegate* a, QuarnDelegate* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->klass != b->klass)
        return false;
    std::vector<QuarnDelegate*> pa, pb;
    Flatten(a, pa);
    Flatten(b, pb);
    if (pa.size() != pb.size())
        return false;
    for (size_t i = 0; i < pa.size(); ++i)
        if (!SamePart(pa[i], pb[i]))
            return false;
    return true;
}

// Calls the parts in order and returns the result of the last one. A part that throws ends the
// loop, so later parts do not run. With an exception pointer the error is stored there and the
// result is null; without one it is thrown on to the caller.
QuarnObject* quarn_delegate_invoke(QuarnDelegate* d, void** args, QuarnException** exception)
{
    if (exception)
        *exception = nullptr;
    try
    {
        if (!d)
            quarn_throw_null_reference();
        std::vector<QuarnDelegate*> parts;
        Flatten(d, parts);
        QuarnObject* result = nullptr;
        for (QuarnDelegate* part : parts)
        {
            // Checked part by part, so parts ahead of a native one have already run when this
            // raises.
            if (!part->method)
                quarn_raise_exception(quarn_not_supported_exception("A native delegate takes no boxed arguments"));
            quarn_require_aot_code(part->method);
            const uint32_t count = quarn_method_param_count(part->method);
            if (!quarn_method_is_instance(part->method) && part->target)
            {
                // A static method closed over its first argument.
                std::vector<void*> bound(count);
                bound[0] = part->target;
                // The caller's arguments shift by one to make room for the target: with three
                // parameters, args[0] and args[1] become bound[1] and bound[2].
                for (uint32_t i = 1; i < count; ++i)
                    bound[i] = args[i - 1];
                result = quarn_invoke(part->method, nullptr, bound.data(), nullptr);
            }
            else
                result = quarn_invoke(part->method, part->target, args, nullptr);
        }
        KeepAlive(d);
        return result;
    }
    catch (const QuarnExceptionWrapper& w)
    {
        if (!exception)
            throw;
        *exception = w.GetException();
        return nullptr;
    }
}
