#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"


#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_AlreadyReleased("Internal error. Trying to destroy object that is already released to pool.");
QuarnStringLiteral s_NullReleased("Internal error. Trying to release a null object to the pool.");

struct RecyclePoolDefinitionTag
{
};

/// Whether item is one of the released instances. A pool holds about as many as were in use
/// at once, a handful: a scan of the stack beats hashing on every get and release.
bool IsIdle(RecyclePoolBase* pool, QuarnObject* item)
{
    QuarnObject* const* idle = pool->m_Stack->array->Data<QuarnObject*>();
    for (int32_t i = pool->m_Stack->size - 1; i >= 0; --i)
        if (idle[i] == item)
            return true;
    return false;
}
} // namespace

void RecyclePool_ClearListAction(QuarnObject* list)
{
    quarn_list_clear(static_cast<QuarnList*>(list));
}

RecyclePoolBase* NewRecyclePoolBase(PoolCreateFunction create, PoolActionFunction onGet,
                                    PoolActionFunction onRelease)
{
    auto* pool = static_cast<RecyclePoolBase*>(quarn_object_new(QuarnClassOf<RecyclePoolBase>));
    pool->m_Stack = quarn_stack_new(quarn_stack_class(quarn_corlib().objectClass));
    pool->m_Create.value = reinterpret_cast<void*>(create);
    pool->m_ActionOnGet.value = reinterpret_cast<void*>(onGet);
    pool->m_ActionOnRelease.value = reinterpret_cast<void*>(onRelease);
    return pool;
}

QuarnObject* RecyclePool_Get(RecyclePoolBase* self)
{
    QuarnObject* item;
    if (self->m_Stack->size == 0)
    {
        item = reinterpret_cast<PoolCreateFunction>(self->m_Create.value)();
        ++self->m_CreatedCount;
    }
    else
        item = QuarnStackPop<QuarnObject*>(self->m_Stack);
    if (self->m_ActionOnGet.value)
        reinterpret_cast<PoolActionFunction>(self->m_ActionOnGet.value)(item);
    return item;
}

void RecyclePool_Release(RecyclePoolBase* self, QuarnObject* item)
{
    if (!item)
    {
        Debug_LogError(s_NullReleased.Get());
        return;
    }
    if (IsIdle(self, item))
    {
        Debug_LogError(s_AlreadyReleased.Get());
        return;
    }
    if (self->m_ActionOnRelease.value)
        reinterpret_cast<PoolActionFunction>(self->m_ActionOnRelease.value)(item);
    QuarnStackPush(self->m_Stack, item);
}

int32_t RecyclePool_get_createdCount(RecyclePoolBase* self)
{
    return self->m_CreatedCount;
}
int32_t RecyclePool_get_idleCount(RecyclePoolBase* self)
{
    return self->m_Stack->size;
}
int32_t RecyclePool_get_inUseCount(RecyclePoolBase* self)
{
    return self->m_CreatedCount - self->m_Stack->size;
}

namespace detail
{
RecyclePoolBase* NewHeldListPool(PoolCreateFunction create)
{
    // A GC handle keeps the pool (and every list in it) alive for the program.
    RecyclePoolBase* pool = NewRecyclePoolBase(create, nullptr, &RecyclePool_ClearListAction);
    quarn_gc_handle_new(pool, false);
    return pool;
}
} // namespace detail

void DeclareRecyclePool(QuarnImage* image)
{
    s_AlreadyReleased.Declare();
    s_NullReleased.Declare();
    QuarnClass* definition =
        QuarnDeclareClassRaw(image, "OrvexEngine.UI", "RecyclePool`1", &QuarnClassOf<RecyclePoolDefinitionTag>,
                             kQuarnShapeReference, sizeof(RecyclePoolBase))
            .GenericDefinition();
    QuarnDeclareClass<RecyclePoolBase>(image, "OrvexEngine.UI", "RecyclePool`1")
        .Inflated(definition, {quarn_corlib().objectClass})
        .Field("m_Stack", QUARN_OFFSETOF(RecyclePoolBase, m_Stack),
               QuarnTypeRefOfClass(quarn_stack_class(quarn_corlib().objectClass)), kQuarnFieldPrivate)
        .Field("m_ActionOnGet", &RecyclePoolBase::m_ActionOnGet, kQuarnFieldPrivate)
        .Field("m_ActionOnRelease", &RecyclePoolBase::m_ActionOnRelease, kQuarnFieldPrivate)
        .Field("m_Create", &RecyclePoolBase::m_Create, kQuarnFieldPrivate)
        .Field("m_CreatedCount", &RecyclePoolBase::m_CreatedCount, kQuarnFieldPrivate)
        .Method("Get", static_cast<QuarnObject* (*)(RecyclePoolBase*)>(&RecyclePool_Get))
        .Method("Release", static_cast<void (*)(RecyclePoolBase*, QuarnObject*)>(&RecyclePool_Release))
        .Method("get_createdCount", &RecyclePool_get_createdCount)
        .Method("get_inUseCount", &RecyclePool_get_inUseCount)
        .Method("get_idleCount", &RecyclePool_get_idleCount);
}
} // namespace OrvexEngine::UI
