/*
 * Holds the parts of the instance pool that Get and Release call outside their inline paths:
 * creation, refusal and growth, along with the counters and registration. Idle instances sit on a
 * stack; Get pops one or creates and counts a new one, and Release runs the release action before
 * pushing. List pools use ClearListAction for that step, so their lists are already empty when
 * next handed out.
 */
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
} // namespace

void RecyclePool_ClearListAction(QuarnObject* item)
{
    // List.Clear, with the few references of a pooled list cleared in place.
    auto* list = static_cast<QuarnList*>(item);
    // The size test comes before items is read, so an empty list never has its array examined.
    // Elements of any width other than a pointer's go to the runtime's clear, because the loop
    // below writes pointer-sized slots.
    if (!list || list->size <= 0 || list->items->klass->elementSize != int32_t(sizeof(void*)))
        return quarn_list_clear(list);
    QuarnObject** slots = list->items->Data<QuarnObject*>();
    // Only the used slots are nulled, so an idle list does not keep its former elements alive; the
    // array stays for reuse.
    for (int32_t i = 0; i < list->size; ++i)
        slots[i] = nullptr;
    list->size = 0;
    ++list->version;
}

// create must not be null, since RecyclePool_Create calls it untested. Either action may be null:
// Get and Release test the stored value before calling it.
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

namespace detail
{
QuarnObject* RecyclePool_Create(RecyclePoolBase* self)
{
    QuarnObject* item = reinterpret_cast<PoolCreateFunction>(self->m_Create.value)();
    // Counted after the call, so a creator that raises adds nothing to the total.
    ++self->m_CreatedCount;
    return item;
}

// Only logs. Release returns right after this, so the item is neither passed to the release action
// nor pushed.
void RecyclePool_Refuse(QuarnObject* item)
{
    Debug_LogError(item ? s_AlreadyReleased.Get() : s_NullReleased.Get());
}

void RecyclePool_PushGrowing(RecyclePoolBase* self, QuarnObject* item)
{
    // Reached when the stack's array is full; the release action has already run on the item by
    // then.
    QuarnStackPush(self->m_Stack, item);
}
} // namespace detail

int32_t RecyclePool_get_createdCount(RecyclePoolBase* self)
{
    return self->m_CreatedCount;
}
int32_t RecyclePool_get_idleCount(RecyclePoolBase* self)
{
    return self->m_Stack->size;
}
// Derived rather than tracked: 5 created and 2 idle give 3 in use. An instance that is dropped
// without Release stays in this count.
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
    // The handle is not stored, so nothing here can free it later.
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
    // The casts on Get and Release pick the untyped overloads, because the header also declares
    // templates with those names. The stack's type is passed explicitly to match the class that
    // NewRecyclePoolBase creates.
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
