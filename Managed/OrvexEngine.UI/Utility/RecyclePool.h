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
/// Pops a released instance or creates one; runs the get action on it.
QuarnObject* RecyclePool_Get(RecyclePoolBase* self);
/// Runs the release action and keeps the instance for the next Get. An instance that is
/// already in the pool (or null) is refused with an error, so no two users ever share one.
void RecyclePool_Release(RecyclePoolBase* self, QuarnObject* item);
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

void DeclareRecyclePool(QuarnImage* image);
} // namespace OrvexEngine::UI
