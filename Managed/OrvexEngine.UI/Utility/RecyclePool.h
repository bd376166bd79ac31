#pragma once
// RecyclePool`1 and ListRecycler`1: pools of reusable instances that keep per-frame UI work
// free of allocation. Converted code shares one instance of a generic class over every
// reference type; RecyclePool<T> is the typed face of that shared body.
#include <cstdint>

#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
typedef QuarnObject* (*PoolCreateFunction)();
typedef void (*PoolActionFunction)(QuarnObject* item);

struct RecyclePoolBase : QuarnObject
{
    QuarnStack* m_Stack;      ///< the released, reusable instances; a second release is refused
    QuarnIntPtr m_Create;     ///< PoolCreateFunction: a new default instance
    QuarnIntPtr m_ActionOnGet;     ///< PoolActionFunction, may be null
    QuarnIntPtr m_ActionOnRelease; ///< PoolActionFunction, may be null
    int32_t m_CreatedCount; ///< instances ever created
};

template <class T> struct RecyclePool : RecyclePoolBase
{
};

RecyclePoolBase* NewRecyclePoolBase(PoolCreateFunction create, PoolActionFunction onGet,
                                    PoolActionFunction onRelease);
/// The release action of list pools: empties the list.
void RecyclePool_ClearListAction(QuarnObject* list);
namespace detail
{
QuarnObject* RecyclePool_Create(RecyclePoolBase* self);
/// The logged error of a null or second release.
void RecyclePool_Refuse(QuarnObject* item);
void RecyclePool_PushGrowing(RecyclePoolBase* self, QuarnObject* item);
} // namespace detail

/// Pops a released instance or creates one; runs the get action on it.
inline QuarnObject* RecyclePool_Get(RecyclePoolBase* self)
{
    QuarnStack* stack = self->m_Stack;
    QuarnObject* item;
    if (__builtin_expect(stack->size == 0, 0))
        item = detail::RecyclePool_Create(self);
    else
    {
        // Stack.Pop inlined: the pool's stack holds references only.
        QuarnObject** slots = stack->array->Data<QuarnObject*>();
        item = slots[--stack->size];
        slots[stack->size] = nullptr;
        ++stack->version;
    }
    if (self->m_ActionOnGet.value)
        reinterpret_cast<PoolActionFunction>(self->m_ActionOnGet.value)(item);
    return item;
}

/// Runs the release action and keeps the instance for the next Get. An instance that is
/// already in the pool (or null) is refused with an error, so no two users ever share one.
inline void RecyclePool_Release(RecyclePoolBase* self, QuarnObject* item)
{
    QuarnStack* stack = self->m_Stack;
    // A pool holds about as many as were in use at once, a handful: a scan of the idle ones
    // beats hashing on every get and release.
    bool refused = !item;
    for (int32_t i = stack->size - 1; i >= 0 && !refused; --i)
        refused = stack->array->Data<QuarnObject*>()[i] == item;
    if (__builtin_expect(refused, 0))
    {
        detail::RecyclePool_Refuse(item);
        return;
    }
    if (self->m_ActionOnRelease.value)
        reinterpret_cast<PoolActionFunction>(self->m_ActionOnRelease.value)(item);
    if (__builtin_expect(stack->size < stack->array->length, 1))
    {
        stack->array->Data<QuarnObject*>()[stack->size++] = item;
        ++stack->version;
    }
    else
        detail::RecyclePool_PushGrowing(self, item);
}
int32_t RecyclePool_get_createdCount(RecyclePoolBase* self);
int32_t RecyclePool_get_idleCount(RecyclePoolBase* self);
int32_t RecyclePool_get_inUseCount(RecyclePoolBase* self);

/// A pool of T whose new instances come from create (default: a constructed T).
template <class T>
RecyclePool<T>* NewRecyclePool(void (*onGet)(T*), void (*onRelease)(T*), PoolCreateFunction create = nullptr)
{
    if (!create)
        create = [] {
            QuarnObject* item = quarn_object_new(QuarnClassOf<T>);
            quarn_object_init(item);
            return item;
        };
    return static_cast<RecyclePool<T>*>(NewRecyclePoolBase(create, reinterpret_cast<PoolActionFunction>(onGet),
                                                           reinterpret_cast<PoolActionFunction>(onRelease)));
}
template <class T> T* RecyclePool_Get(RecyclePool<T>* self)
{
    return static_cast<T*>(RecyclePool_Get(static_cast<RecyclePoolBase*>(self)));
}
template <class T> void RecyclePool_Release(RecyclePool<T>* self, T* item)
{
    RecyclePool_Release(static_cast<RecyclePoolBase*>(self), reinterpret_cast<QuarnObject*>(item));
}

namespace detail
{
/// A pool of lists made by create, emptied on release, held for the program.
RecyclePoolBase* NewHeldListPool(PoolCreateFunction create);
template <class E> QuarnObject* NewListOf()
{
    return quarn_list_new(quarn_list_class(QuarnClassOf<E>), 0);
}
} // namespace detail

/// ListRecycler<E>: lists of E (the element class QuarnClassOf<E>: a reference, interface
/// or value class), empty when handed out; released lists are emptied.
template <class E> struct ListRecycler
{
    static QuarnList* Get()
    {
        return static_cast<QuarnList*>(RecyclePool_Get(Pool()));
    }
    static void Release(QuarnList* list)
    {
        RecyclePool_Release(Pool(), list);
    }
    static RecyclePoolBase* Pool()
    {
        static RecyclePoolBase* s_Pool = detail::NewHeldListPool(&detail::NewListOf<E>);
        return s_Pool;
    }
};

/// A list taken from a pool goes back however the work on it ends.
struct PooledList
{
    RecyclePoolBase* pool;
    QuarnList* list;
    explicit PooledList(RecyclePoolBase* from) : pool(from), list(static_cast<QuarnList*>(RecyclePool_Get(from))) {}
    ~PooledList() { RecyclePool_Release(pool, list); }
    PooledList(const PooledList&) = delete;
    PooledList& operator=(const PooledList&) = delete;
};

void DeclareRecyclePool(QuarnImage* image);
} // namespace OrvexEngine::UI
