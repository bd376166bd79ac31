#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"

#include <string>

#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
struct EventDispatch : QuarnObject
{
};
struct EventDispatchStatics
{
    QuarnArray* s_Functors; ///< EventFunctor[17], by kind number
    RecyclePoolBase* s_ReceiverListPool;
    QuarnList* s_InternalTransformList;
};
struct EventFunctorDefinitionTag
{
};

constexpr int32_t kChainCapacity = 30;

/// Each kind's operation with its record converted; selection, submit and cancel records
/// go through unchanged.
template <class I> void Execute(QuarnObject* receiver, EventRecord* record)
{
    using R = typename EventKindOf<I>::Record;
    EventRecord* passed = record;
    if constexpr (!std::is_same_v<R, SystemEventRecord>)
        passed = CastEventData<R>(record);
    quarn_call_interface<void>(0, QuarnClassOf<I>, receiver, passed);
}

EventDispatchStatics* Statics()
{
    static EventDispatchStatics* s_Statics = [] {
        quarn_class_init(QuarnClassOf<EventDispatch>);
        auto* s = QuarnStatics<EventDispatchStatics>(QuarnClassOf<EventDispatch>);
        s->s_Functors = quarn_array_new(QuarnClassOf<EventFunctorBase>, kEventKindCount);
        EventFunctorBase** functors = s->s_Functors->Data<EventFunctorBase*>();
#define ORVEX_UI_MAKE_FUNCTOR(number, iface, operation, record, stem)                                        \
    functors[number] = static_cast<EventFunctorBase*>(quarn_delegate_new_native(                              \
        QuarnClassOf<EventFunctor<iface>>, reinterpret_cast<QuarnMethodPointer>(&Execute<iface>)));
        ORVEX_UI_EVENT_KINDS(ORVEX_UI_MAKE_FUNCTOR)
#undef ORVEX_UI_MAKE_FUNCTOR
        s->s_ReceiverListPool =
            NewRecyclePoolBase(&detail::NewListOf<IEventReceiver>, nullptr, &RecyclePool_ClearListAction);
        s->s_InternalTransformList = quarn_list_new(quarn_list_class(QuarnClassOf<Transform>), kChainCapacity);
        return s;
    }();
    return s_Statics;
}

QuarnObject* ReceiverListPoolAsObject()
{
    return EventDispatch_ReceiverListPool();
}
} // namespace

namespace detail
{
void RaiseWrongRecord(EventRecord* record, QuarnClass* expected)
{
    const std::string message = std::string("Invalid type: ") + EventRecordClassName(record) +
                                " passed to event expecting " + quarn_class_name(expected);
    quarn_raise_exception(quarn_argument_exception(nullptr, message.c_str()));
}

EventFunctorBase* FunctorOfKind(int32_t kind)
{
    return Statics()->s_Functors->Data<EventFunctorBase*>()[kind];
}
} // namespace detail

RecyclePoolBase* EventDispatch_ReceiverListPool()
{
    return Statics()->s_ReceiverListPool;
}

QuarnList* EventDispatch_ChainList()
{
    return Statics()->s_InternalTransformList;
}

void BuildEventChain(GameObject* root, QuarnList* chain)
{
    quarn_list_clear(chain);
    if (IsNullObject(root))
        return;
    for (Transform* t = GameObject_get_transform(root); t; t = Transform_get_parent(t))
    {
        // List.Add's inline path: the backing array has room in every steady-state call.
        QuarnArray* items = chain->items;
        if (__builtin_expect(items && chain->size < items->length, 1))
        {
            items->Data<Transform*>()[chain->size++] = t;
            ++chain->version;
        }
        else
            QuarnListAdd(chain, t);
    }
}

void DeclareEventDispatch(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    QuarnClass* definition = QuarnDeclareClassRaw(image, "OrvexEngine.UI", "EventDispatch/EventFunctor`1",
                                                  &QuarnClassOf<EventFunctorDefinitionTag>, kQuarnShapeReference,
                                                  sizeof(QuarnDelegate))
                                 .Parent(c.multicastDelegateClass)
                                 .Flags(kQuarnTypePublic | kQuarnTypeSealed)
                                 .GenericDefinition();
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "EventDispatch/EventFunctorBase",
                         &QuarnClassOf<EventFunctorBase>, kQuarnShapeReference, sizeof(QuarnDelegate))
        .Parent(c.multicastDelegateClass)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract);
#define ORVEX_UI_DECLARE_FUNCTOR(number, iface, operation, record, stem)                                     \
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "EventDispatch/EventFunctor`1",                             \
                         &QuarnClassOf<EventFunctor<iface>>, kQuarnShapeReference, sizeof(QuarnDelegate))      \
        .Parent(QuarnClassOf<EventFunctorBase>)                                                              \
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)                                                          \
        .Inflated(definition, {QuarnClassOf<iface>});
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_DECLARE_FUNCTOR)
#undef ORVEX_UI_DECLARE_FUNCTOR
    QuarnClassBuilder dispatch = QuarnDeclareClass<EventDispatch>(image, "OrvexEngine.UI", "EventDispatch");
    dispatch.Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticField("s_ReceiverListPool", &EventDispatchStatics::s_ReceiverListPool, kQuarnFieldPrivate)
        .AddField("s_Functors", QUARN_OFFSETOF(EventDispatchStatics, s_Functors),
                  QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<EventFunctorBase>, 1)),
                  kQuarnFieldPrivate | kQuarnFieldStatic)
        .AddField("s_InternalTransformList", QUARN_OFFSETOF(EventDispatchStatics, s_InternalTransformList),
                  QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<Transform>)), kQuarnFieldPrivate | kQuarnFieldStatic)
        .AddMethod("BuildEventChain",
                   ClosedTypeSignature(&BuildEventChain, false, QuarnTypeRef{},
                                       {QuarnTypeRefOf<GameObject*>(),
                                        QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<Transform>))}),
                   kQuarnMethodPublic | kQuarnMethodStatic)
        .StaticMethod("get_receiverListPool", &ReceiverListPoolAsObject, kQuarnMethodPrivate);
#define ORVEX_UI_DECLARE_ACCESSOR(number, iface, operation, record, stem)                                    \
    dispatch.StaticMethod("get_" #stem "Functor", &EventDispatch_get_##stem##Functor);
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_DECLARE_ACCESSOR)
#undef ORVEX_UI_DECLARE_ACCESSOR
}
} // namespace OrvexEngine::UI
