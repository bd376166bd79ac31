// Object creation, constructors, boxing, casts, virtual and interface dispatch, static
// constructors and reflection type objects.
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Threads/Thread.h"

// Creates managed objects and answers what is asked of them afterwards: their size, boxed value,
// casts, the method a call reaches and their reflection type. Nearly all of it hangs on the klass
// pointer stored at creation. EnsureSetup runs before instance sizes, vtables or interface offsets
// are read. Failures are raised as managed exceptions, which the null-returning and catching
// variants turn into results. Static constructors go through a per-class state guarded by one
// shared mutex, while type objects are cached on their class under the registry lock.
QuarnObject* quarn_object_new(QuarnClass* klass)
{
    if (!klass)
        quarn_throw_null_reference();
    // Arrays are refused because their size depends on a length that this function does not take.
    if ((klass->flags & kQuarnTypeInterface) || klass->isGenericDefinition || klass->rank > 0)
        quarn::RaiseCorlib(quarn_corlib().notSupportedExceptionClass,
                           ("Cannot create an instance of " + quarn::ClassFullName(klass)).c_str());
    // Must come before instanceSize and hasReferences are read for the allocation.
    quarn::EnsureSetup(klass);
    auto* obj = static_cast<QuarnObject*>(quarn_gc_alloc(klass->instanceSize, klass->hasReferences));
    if (!obj)
        quarn::RaiseCorlib(quarn_corlib().notSupportedExceptionClass, "Out of managed memory");
    obj->klass = klass;
    if (klass->finalizer)
        quarn::RegisterFinalizer(obj);
    return obj;
}

// Turns only managed exceptions into null; any other C++ exception passes through.
QuarnObject* quarn_object_new_or_null(QuarnClass* klass)
{
    try
    {
        return quarn_object_new(klass);
    }
    catch (const QuarnExceptionWrapper&)
    {
        return nullptr;
    }
}

void quarn_object_init(QuarnObject* obj)
{
    if (!obj)
        quarn_throw_null_reference();
    const QuarnMethod* ctor = quarn_class_method_from_name(obj->klass, ".ctor", 0);
    // A class without a parameterless constructor, or with one that has no code, is not an error:
    // the object stays as allocated.
    if (ctor && ctor->methodPointer)
        quarn_invoke(ctor, obj, nullptr, nullptr);
}

void quarn_object_init_catch(QuarnObject* obj, QuarnException** exception)
{
    // Cleared first, so a null afterwards means the constructor succeeded. A caller passing no
    // pointer gets no word of a failure.
    if (exception)
        *exception = nullptr;
    try
    {
        quarn_object_init(obj);
    }
    catch (const QuarnExceptionWrapper& w)
    {
        if (exception)
            *exception = w.GetException();
    }
}

uint32_t quarn_object_size(QuarnObject* obj)
{
    if (!obj)
        return 0;
    QuarnClass* k = obj->klass;
    // Strings and arrays vary in length, so instanceSize does not describe them. A string of 5
    // units gives 20 + 2 * 6 = 32 bytes; an array of 10 four-byte elements gives 32 + 40 = 72.
    if (k == quarn_corlib().stringClass)
        return 20 + 2 * (static_cast<QuarnString*>(obj)->length + 1);
    if (k->rank > 0)
        return 32 + static_cast<uint32_t>(static_cast<QuarnArray*>(obj)->length) * k->elementSize;
    return k->instanceSize;
}

QuarnObject* quarn_value_box(QuarnClass* klass, const void* value)
{
    if (!klass || !value)
        return nullptr;
    // For a reference class, value points at a reference, and that reference is returned as it is,
    // with no allocation.
    if (!klass->valueType)
        return *static_cast<QuarnObject* const*>(value);
    QuarnObject* box = quarn_object_new(klass);
    // The value starts 16 bytes into the box. The unbox functions add the same 16, so the two must
    // change together.
    std::memcpy(reinterpret_cast<char*>(box) + 16, value, klass->valueSize);
    return box;
}

void* quarn_object_unbox(QuarnObject* obj) { return obj ? reinterpret_cast<char*>(obj) + 16 : nullptr; }

namespace
{
// The class an unbox compares: an enum and its underlying integer unbox as each other.
QuarnClass* UnboxClass(QuarnClass* k) { return k->isEnum ? k->elementClass : k; }

[[noreturn]] void RaiseInvalidCast(QuarnClass* source, QuarnClass* target)
{
    char* message = quarn_invalid_cast_message(source, target);
    QuarnException* ex = quarn_invalid_cast_exception(message);
    // Released before the raise, since control does not come back from it.
    quarn_free(message);
    quarn_raise_exception(ex);
}
} // namespace

void* quarn_object_unbox_checked(QuarnObject* obj, QuarnClass* expected)
{
    if (!obj)
        quarn_throw_null_reference();
    // The classes must match exactly once enums are reduced to their underlying type; inheritance
    // does not count. A boxed enum over a 32-bit integer can therefore be read as that integer.
    if (!expected || UnboxClass(obj->klass) != UnboxClass(expected))
        RaiseInvalidCast(obj->klass, expected);
    return quarn_object_unbox(obj);
}

// Null is an instance of nothing, so it gives null just as a failed test does.
QuarnObject* quarn_object_is_instance(QuarnObject* obj, QuarnClass* klass)
{
    return obj && quarn_class_is_assignable_from(klass, obj->klass) ? obj : nullptr;
}

QuarnObject* quarn_object_cast_checked(QuarnObject* obj, QuarnClass* klass)
{
    // A null reference passes a cast to any class.
    if (obj && !quarn_class_is_assignable_from(klass, obj->klass))
        RaiseInvalidCast(obj->klass, klass);
    return obj;
}

const QuarnMethod* quarn_object_virtual_method(QuarnObject* obj, const QuarnMethod* method)
{
    // Calls that need no dispatch get their own method back, and so does a null object.
    if (!obj || !method || !(method->flags & kQuarnMethodVirtual) || method->slot < 0)
        return method;
    QuarnClass* k = obj->klass;
    quarn::EnsureSetup(k);
    QuarnClass* declaring = method->klass;
    if (declaring->flags & kQuarnTypeInterface)
    {
        // An interface method's slot counts from where that interface begins in the vtable: offset
        // 8 and slot 2 reach entry 10. A class that does not list the interface yields null.
        for (const QuarnInterfaceOffset& io : k->interfaceOffsets)
            if (io.interfaceClass == declaring)
                return k->vtable[io.offset + method->slot];
        return nullptr;
    }
    quarn::EnsureSetup(declaring);
    // The slot means something only within the declaring class's own hierarchy, so for an
    // unrelated object the method is returned unchanged.
    if (method->slot < k->virtualSlotCount && quarn_class_has_parent(k, declaring))
        return k->vtable[method->slot];
    return method;
}

QuarnVirtualInvokeData quarn_virtual_method(int32_t slot, QuarnObject* obj)
{
    if (!obj)
        quarn_throw_null_reference();
    QuarnClass* k = obj->klass;
    quarn::EnsureSetup(k);
    if (slot < 0 || slot >= k->virtualSlotCount)
        quarn::RaiseCorlib(quarn_corlib().notSupportedExceptionClass, "Virtual slot out of range");
    const QuarnMethod* m = k->vtable[slot];
    // The code pointer and its method travel together, so the caller can pass the method along
    // with the call.
    return {m->methodPointer, m};
}

QuarnVirtualInvokeData quarn_interface_method(int32_t slot, QuarnClass* interfaceClass, QuarnObject* obj)
{
    if (!obj)
        quarn_throw_null_reference();
    QuarnClass* k = obj->klass;
    quarn::EnsureSetup(k);
    for (const QuarnInterfaceOffset& io : k->interfaceOffsets)
        if (io.interfaceClass == interfaceClass)
        {
            const QuarnMethod* m = k->vtable[io.offset + slot];
            // An empty vtable entry comes back as a pair of nulls rather than being dereferenced.
            return {m ? m->methodPointer : nullptr, m};
        }
    RaiseInvalidCast(k, interfaceClass);
}

// ---- Static constructors --------------------------------------------------------------------

namespace
{
// One mutex and one condition serve all classes, so a wake-up may concern another class and
// waiters must check their own state again.
std::mutex g_CctorMutex;
std::condition_variable g_CctorDone;
// A class goes from none to running and then to done or failed; nothing here leaves those last
// two.
enum CctorState
{
    kCctorNone = 0,
    kCctorRunning = 1,
    kCctorDone = 2,
    kCctorFailed = 3,
};
} // namespace

namespace
{
[[noreturn]] void RaiseTypeInitialization(QuarnClass* klass, QuarnException* inner)
{
    const std::string text = "The type initializer for '" + quarn::ClassFullName(klass) + "' threw an exception.";
    QuarnException* ex = quarn_exception_from_name(quarn_corlib_image(), "System", "TypeInitializationException",
                                                   text.c_str());
    // If the wrapping exception cannot be made, the original one is raised rather than lost.
    if (!ex)
        quarn_raise_exception(inner);
    ex->innerException = inner;
    quarn_raise_exception(ex);
}
} // namespace

void quarn_run_class_constructor(QuarnClass* klass)
{
    // The path without a lock. The acquire pairs with the release in finish, so a thread that sees
    // done also sees the statics the constructor wrote.
    if (!klass || klass->cctorState.load(std::memory_order_acquire) == kCctorDone)
        return;
    quarn::EnsureSetup(klass);
    const uint64_t self = static_cast<uint64_t>(Thread::CurrentThreadId());
    {
        std::unique_lock<std::mutex> lock(g_CctorMutex);
        for (;;)
        {
            const int state = klass->cctorState.load(std::memory_order_acquire);
            if (state == kCctorDone)
                return;
            if (state == kCctorFailed)
            {
                // A class whose initialiser failed stays unusable: every later use raises again.
                QuarnException* inner = static_cast<QuarnException*>(quarn_gc_handle_target(klass->cctorException));
                // The exception is built outside the lock, so other classes' initialisation is not
                // held up by it.
                lock.unlock();
                RaiseTypeInitialization(klass, inner);
            }
            if (state == kCctorRunning)
            {
                // The running thread re-entering its own constructor sees the class as ready.
                if (klass->cctorOwner == self)
                    return;
                // Waiting gives up the mutex, which lets the running thread get into finish.
                g_CctorDone.wait(lock);
                continue;
            }
            // Claimed under the mutex, so only one thread gets past the loop. Leaving the block
            // unlocks it, and the constructor can then trigger other classes' constructors, which
            // need the same mutex.
            klass->cctorState.store(kCctorRunning, std::memory_order_release);
            klass->cctorOwner = self;
            break;
        }
    }
    auto finish = [klass](int state, QuarnException* failure) {
        // Changing the state under the mutex means a thread that has just seen running cannot miss
        // the notification.
        std::lock_guard<std::mutex> lock(g_CctorMutex);
        // Stored before the state changes, because whoever reads failed goes straight to this
        // handle.
        if (failure)
            klass->cctorException = quarn_gc_handle_new(failure, false);
        klass->cctorOwner = 0;
        klass->cctorState.store(state, std::memory_order_release);
        g_CctorDone.notify_all();
    };
    try
    {
        // The parent is initialised first. A managed exception from it lands in the catch below,
        // so this class is marked failed as well.
        if (klass->parent)
            quarn_run_class_constructor(klass->parent);
        if (klass->staticConstructor)
            reinterpret_cast<void (*)()>(klass->staticConstructor)();
    }
    catch (const QuarnExceptionWrapper& w)
    {
        QuarnException* inner = w.GetException();
        // Must precede the raise, or the waiting threads would never be woken.
        finish(kCctorFailed, inner);
        RaiseTypeInitialization(klass, inner);
    }
    finish(kCctorDone, nullptr);
}

// ---- Reflection type objects ------------------------------------------------------------------

QuarnObject* quarn_type_reflection_object_make(const QuarnType* type)
{
    if (!type || !type->klass || !quarn_corlib().typeClass)
        return nullptr;
    QuarnClass* k = type->klass;
    if (type->byref)
    {
        // By-reference types are rare; they get a fresh object each time.
        auto* t = static_cast<QuarnReflectionType*>(quarn_object_new_or_null(quarn_corlib().typeClass));
        if (t)
            t->type = type;
        return t;
    }
    // Held from the lookup to the store, so two threads cannot each make an object for one class.
    // Type objects can then be compared by reference.
    AutoLock lock(quarn::RegistryMutex());
    if (QuarnObject* cached = quarn_gc_handle_target(k->typeObjectHandle))
        return cached;
    auto* t = static_cast<QuarnReflectionType*>(quarn_object_new_or_null(quarn_corlib().typeClass));
    if (!t)
        return nullptr;
    // Points at the class's own type, not the argument, so the cached object does not depend on
    // which caller came first.
    t->type = &k->byvalType;
    k->typeObjectHandle = quarn_gc_handle_new(t, false);
    // Published last, with release order, so a reader that loads the pointer with acquire finds
    // the type field filled in.
    k->typeObject.store(t, std::memory_order_release);
    return t;
}

const QuarnType* quarn_reflection_type_type(QuarnObject* reflectionType)
{
    // The class is checked before the cast, so null or an object of another kind gives null
    // instead of a misread field.
    if (!reflectionType || !quarn_class_has_parent(reflectionType->klass, quarn_corlib().typeClass))
        return nullptr;
    return static_cast<QuarnReflectionType*>(reflectionType)->type;
}

QuarnClass* quarn_class_from_reflection_type(QuarnObject* reflectionType)
{
    const QuarnType* t = quarn_reflection_type_type(reflectionType);
    // The by-reference mark is dropped here: such a type gives the same class as its by-value
    // form.
    return t ? t->klass : nullptr;
}
