/*
 * Delivers an event record to the components of an object that implement one receiver interface,
 * and finds or walks the parents to reach such an object. The engine first takes the set of
 * handlers; the record and functor are then judged once, and each handler is called with its
 * errors logged, not passed on. Functors, the list pool and the chain list live in one statics
 * block built on first use. The declare function at the end must run before that first use,
 * because the statics are built from the classes it registers.
 */
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"

#include <string>
#include <type_traits>

#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine::UI
{
namespace
{
// Has no instance data; its class is declared abstract and sealed, which is how a static class
// looks in metadata. It serves as the key for the statics below.
struct EventDispatch : QuarnObject
{
};
// Layout of the class's static storage. The declare function registers these members by offset, so
// a member added or retyped here needs its field declaration changed as well.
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

using CollectHandlersFunction = void (*)(GameObject*, QuarnClass*, QuarnList*);
ORVEX_INTERNAL_CALL_ACCESSOR(CollectHandlersCall,
                             "OrvexEngine.UI.EventDispatch::CollectEventHandlersInternal(OrvexEngine.GameObject,"
                             "System.IntPtr,System.Object)",
                             CollectHandlersFunction)
using SnapshotHandlersFunction = int32_t (*)(GameObject*, QuarnClass*, QuarnBoundInterfaceCall*, int32_t);
// Returns how many handlers there are, which can be more than the capacity passed. Callers rely on
// this: a count above the capacity sends the dispatch to the pooled list, and a null buffer with
// capacity 0 asks for the count alone.
ORVEX_INTERNAL_CALL_ACCESSOR(SnapshotHandlersCall,
                             "OrvexEngine.UI.EventDispatch::SnapshotEventHandlersInternal(OrvexEngine.GameObject,"
                             "System.IntPtr,System.IntPtr,System.Int32)",
                             SnapshotHandlersFunction)
using BuildChainFunction = void (*)(GameObject*, QuarnList*);
ORVEX_INTERNAL_CALL_ACCESSOR(BuildChainCall,
                             "OrvexEngine.UI.EventDispatch::BuildEventChainInternal(OrvexEngine.GameObject,"
                             "System.Object)",
                             BuildChainFunction)

QuarnStringLiteral s_WrongRecord("Invalid event data type {0}, expected {1}.");
// {0} takes the name of the interface wanted and {1} the class of the entry found.
QuarnStringLiteral s_WrongHandler("Type {0} expected {1} received.");
QuarnStringLiteral s_NoResults("CollectEventHandlers needs a result list");
QuarnStringLiteral s_ResultsName("results");

/// Each kind's operation with its record converted; selection, submit and cancel records
/// go through unchanged.
template <class I> void Execute(QuarnObject* receiver, EventRecord* record)
{
    using R = typename EventKindOf<I>::Record;
    EventRecord* passed = record;
    // The cast is compiled in only for kinds with a record type of their own. For these, a null or
    // mismatched record raises the argument error before the receiver is touched.
    if constexpr (!std::is_same_v<R, SystemEventRecord>)
        passed = CastEventData<R>(record);
    // Slot 0 is the first operation of the interface; the collected dispatch looks up the same
    // slot, so both routes reach the same method.
    quarn_call_interface<void>(0, QuarnClassOf<I>, receiver, passed);
}

EventDispatchStatics* Statics()
{
    // A function-local static runs the lambda once, even when threads arrive together, and later
    // calls only return the pointer.
    static EventDispatchStatics* s_Statics = [] {
        // Class initialisation comes before the request for the static storage that the following
        // lines fill.
        quarn_class_init(QuarnClassOf<EventDispatch>);
        auto* s = QuarnStatics<EventDispatchStatics>(QuarnClassOf<EventDispatch>);
        s->s_Functors = quarn_array_new(QuarnClassOf<EventFunctorBase>, kEventKindCount);
        EventFunctorBase** functors = s->s_Functors->Data<EventFunctorBase*>();
// Each functor is stored at its kind number, the same index FunctorOfKind reads with, so the
// numbers must stay unique and below kEventKindCount.
#define ORVEX_UI_MAKE_FUNCTOR(number, iface, operation, record, stem)                                        \
    functors[number] = static_cast<EventFunctorBase*>(quarn_delegate_new_native(                              \
        QuarnClassOf<EventFunctor<iface>>, reinterpret_cast<QuarnMethodPointer>(&Execute<iface>)));
        ORVEX_UI_EVENT_KINDS(ORVEX_UI_MAKE_FUNCTOR)
#undef ORVEX_UI_MAKE_FUNCTOR
        s->s_ReceiverListPool =
            NewRecyclePoolBase(&detail::NewListOf<IEventReceiver>, nullptr, &RecyclePool_ClearListAction);
        // The capacity covers a root with up to 29 ancestors, 30 transforms in all, before the
        // list would need more room.
        s->s_InternalTransformList = quarn_list_new(quarn_list_class(QuarnClassOf<Transform>), kChainCapacity);
        return s;
    }();
    return s_Statics;
}

// Gives the pool getter a plain object return type for registration as a managed method.
QuarnObject* ReceiverListPoolAsObject()
{
    return EventDispatch_ReceiverListPool();
}

/// The literal formatted with two texts; the result as UTF-8 for the exception helpers.
std::string FormatTwo(const QuarnStringLiteral& format, QuarnString* first, QuarnString* second)
{
    // The formatter takes its arguments as an object array, one element for each placeholder.
    QuarnArray* parts = quarn_array_new(quarn_corlib().objectClass, 2);
    parts->Data<QuarnObject*>()[0] = first;
    parts->Data<QuarnObject*>()[1] = second;
    char* text = quarn_string_to_utf8(quarn_string_format(format.Get(), parts));
    // The text is copied before its buffer is freed, so the caller owns an ordinary string; a null
    // conversion becomes an empty one.
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

// Goes through the type rather than the class name, and returns a managed string that can be
// passed straight to FormatTwo.
QuarnString* FullName(QuarnClass* klass)
{
    char* name = quarn_type_name(quarn_class_type(klass));
    QuarnString* text = quarn_string_new(name ? name : "");
    quarn_free(name);
    return text;
}

std::string Utf8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

/// An entry of a handler list that is no T: the cast error, wrapped in an exception whose
/// message names T and the entry's class, goes to the log.
void LogWrongHandler(QuarnClass* receiver, QuarnObject* entry)
{
    // A null entry has no class to report, so it is described as a plain object.
    QuarnClass* actual = entry ? quarn_object_class(entry) : quarn_corlib().objectClass;
    char* castText = quarn_invalid_cast_message(actual, receiver);
    QuarnException* cast = quarn_invalid_cast_exception(castText);
    quarn_free(castText);
    const std::string message = FormatTwo(s_WrongHandler, quarn_string_new(quarn_class_name(receiver)),
                                          quarn_string_new(quarn_class_name(actual)));
    QuarnException* wrapped = quarn_exception_from_name(quarn_corlib_image(), "System", "Exception", message.c_str());
    // The cast error is attached before logging, so the log entry carries both. Nothing is raised
    // here, which lets the caller go on to the next handler.
    wrapped->innerException = cast;
    Debug_LogException(wrapped);
}
} // namespace

namespace detail
{
void RaiseWrongRecord(EventRecord* record, QuarnClass* expected)
{
    // A null record has no class to read, so its name comes from EventRecordClassName instead.
    QuarnString* actual = record ? FullName(quarn_object_class(record)) : quarn_string_new(EventRecordClassName(record));
    const std::string message = FormatTwo(s_WrongRecord, actual, FullName(expected));
    quarn_raise_exception(quarn_argument_exception(nullptr, message.c_str()));
}

bool AcceptsEventsOf(QuarnClass* receiver, Component* component)
{
    // The interface test comes first, so the state of unrelated components is never queried.
    if (!quarn_object_is_instance(component, receiver))
        return false;
    // Only behaviours have an enabled state. Any other component that implements the interface is
    // accepted as it is, and the cast below relies on this test.
    if (quarn_class_has_parent(quarn_object_class(component), QuarnClassOf<Behaviour>))
        return Behaviour_get_isActiveAndEnabled(static_cast<Behaviour*>(component));
    return true;
}

void CollectEventHandlersOf(QuarnClass* receiver, GameObject* go, QuarnList* results)
{
    // Tested before the object, so a null list raises even when the object is null too.
    if (!results)
        quarn_raise_exception(quarn_argument_exception(Utf8(s_ResultsName.Get()).c_str(),
                                                       Utf8(s_NoResults.Get()).c_str()));
    // Leaves the list as it was: results are appended, and earlier contents are not cleared.
    if (IsNullObject(go))
        return;
    // The engine walks the components once, testing each as AcceptsEvents does, without a
    // wrapper list of every component in between.
    CollectHandlersCall()(go, receiver, results);
}

int32_t SnapshotEventHandlersOf(QuarnClass* receiver, GameObject* target, QuarnBoundInterfaceCall* out,
                                int32_t capacity)
{
    return SnapshotHandlersCall()(target, receiver, out, capacity);
}

/// One handler's call other than the in-place one: through the functor, or the record error
/// of the kind's own functor; an entry that is no receiver logs the cast error.
[[gnu::noinline]] void CallPreparedHandler(QuarnClass* receiver, bool own, QuarnClass* recordClass, bool fits,
                                           EventFunctorBase* functor, QuarnObject* entry,
                                           const QuarnVirtualInvokeData& operation, EventRecord* data)
{
    // A missing method alone does not reject the entry. Only one that also fails the instance test
    // is logged and skipped; otherwise the call goes on through the functor.
    if (!operation.method && !quarn_object_is_instance(entry, receiver))
    {
        LogWrongHandler(receiver, entry);
        return;
    }
    try
    {
        // The kind's own functor would only convert the record and call this same operation, so
        // both are done here directly. A foreign functor has to be invoked, since it may do
        // anything.
        if (own && operation.method)
        {
            // Raised inside the try, so a wrong record is logged once for each handler and does
            // not leave the dispatch. With three handlers and an unfit record there are three log
            // entries, no handler runs, and the dispatch still returns true.
            if (!fits)
                RaiseWrongRecord(data, recordClass);
            quarn_detail::CallEntry<void>(operation.methodPointer, operation.method, operation.method->unboxThis,
                                          entry, data);
        }
        else
            EventFunctor_Invoke(functor, entry, data);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        Debug_LogException(e.GetException());
    }
}

/// More handlers than the stack holds: collected into a pooled list, each operation looked up.
[[gnu::noinline]] bool DispatchPreparedCollected(QuarnClass* receiver, bool own, QuarnClass* recordClass, bool fits,
                                                 GameObject* target, EventRecord* data, EventFunctorBase* functor)
{
    PooledList handlers(Statics()->s_ReceiverListPool);
    // Collects afresh, since the caller's stack buffer is too small for the set. This happens
    // before any handler runs, so the set is still fixed ahead of the calls.
    CollectHandlersCall()(target, receiver, handlers.list);
    for (int32_t i = 0; i < handlers.list->size; ++i)
    {
        QuarnObject* entry = handlers.list->items->Data<QuarnObject*>()[i];
        CallPreparedHandler(receiver, own, recordClass, fits, functor, entry,
                            quarn_find_interface_method(0, receiver, entry), data);
    }
    // Counts the entries collected, not the successful calls: a handler that raised still makes
    // the result true.
    return handlers.list->size > 0;
}

template <class T> bool DispatchEventOf(GameObject* target, EventRecord* data, EventFunctorBase* functor)
{
    // The set is fixed before the first call: handlers that disable or destroy others do not
    // change it. Most objects have a few handlers, held here on the stack (which the collector
    // scans) with their operation; more go through a pooled list. A null or destroyed target
    // has none there.
    QuarnBoundInterfaceCall local[kLocalHandlers];
    // With 8 handlers the buffer holds them all and the loop calls them from it; with 9 the count
    // exceeds kLocalHandlers and DispatchTaken switches to the pooled list.
    const int32_t count = SnapshotHandlersCall()(target, QuarnClassOf<T>, local, kLocalHandlers);
    // Leaves before the record is tested, so a record of the wrong type sent to an object without
    // handlers causes no error.
    if (count == 0)
        return false;
    return DispatchTaken(PrepareDispatch<T>(data, functor), target, local, count);
}
// The header only declares this template, so each kind's instance must be created here for callers
// elsewhere to link.
#define ORVEX_UI_INSTANTIATE_DISPATCH(number, iface, operation, record, stem)                                \
    template bool DispatchEventOf<iface>(GameObject*, EventRecord*, EventFunctorBase*);
ORVEX_UI_EVENT_KINDS(ORVEX_UI_INSTANTIATE_DISPATCH)
#undef ORVEX_UI_INSTANTIATE_DISPATCH

GameObject* DispatchUpHierarchyOf(DispatchFunction dispatch, GameObject* root, EventRecord* data,
                                  EventFunctorBase* functor)
{
    QuarnList* chain = EventDispatch_ChainList();
    BuildEventChain(root, chain);
    // A dispatch made by a handler refills the chain; this walk ends with that handler's object.
    for (int32_t i = 0; i < chain->size; ++i)
    {
        // The chain starts at the root itself, so the nearest object with a handler wins. If the
        // root has none and its parent has one, the parent is returned and the grandparent is
        // never tried.
        GameObject* go = Component_get_gameObject(chain->items->Data<Component*>()[i]);
        if (dispatch(go, data, functor))
            return go;
    }
    return nullptr;
}

bool HandlesEventOfClass(QuarnClass* receiver, GameObject* go)
{
    // Passing no buffer and capacity 0 makes this a pure count, so no handler is called and no
    // list is filled.
    return !IsNullObject(go) && SnapshotHandlersCall()(go, receiver, nullptr, 0) > 0;
}

GameObject* FindEventHandlerOf(QuarnClass* receiver, GameObject* root)
{
    if (IsNullObject(root))
        return nullptr;
    // Follows the parent links directly instead of using the shared chain list, so a handler can
    // search from inside a hierarchy dispatch without disturbing that walk.
    for (Transform* t = GameObject_get_transform(root); t; t = Transform_get_parent(t))
    {
        GameObject* go = Component_get_gameObject(t);
        if (HandlesEventOfClass(receiver, go))
            return go;
    }
    return nullptr;
}

EventFunctorBase* FunctorOfKind(int32_t kind)
{
    // The index is used as given, so kind must lie from 0 to kEventKindCount - 1.
    return Statics()->s_Functors->Data<EventFunctorBase*>()[kind];
}
} // namespace detail

RecyclePoolBase* EventDispatch_ReceiverListPool()
{
    return Statics()->s_ReceiverListPool;
}

// Every caller gets the same list, so its contents hold only until the next BuildEventChain on it.
QuarnList* EventDispatch_ChainList()
{
    return Statics()->s_InternalTransformList;
}

void BuildEventChain(GameObject* root, QuarnList* chain)
{
    if (!chain)
        quarn_throw_null_reference();
    // One engine call walks the parents instead of one call a link; a null or destroyed
    // root gives an empty chain there.
    BuildChainCall()(root, chain);
}

void DeclareEventDispatch(QuarnImage* image)
{
    // The literals are declared first so that the error paths above can fetch their text.
    for (QuarnStringLiteral* literal : {&s_WrongRecord, &s_WrongHandler, &s_NoResults, &s_ResultsName})
        literal->Declare();
    const QuarnCorlib& c = quarn_corlib();
    // The open generic definition, registered under a tag type because no C++ instance stands for
    // it. Each closed functor below is inflated from it.
    QuarnClass* definition = QuarnDeclareClassRaw(image, "OrvexEngine.UI", "EventDispatch/EventFunctor`1",
                                                  &QuarnClassOf<EventFunctorDefinitionTag>, kQuarnShapeReference,
                                                  sizeof(QuarnDelegate))
                                 .Parent(c.multicastDelegateClass)
                                 .Flags(kQuarnTypePublic | kQuarnTypeSealed)
                                 .GenericDefinition();
    // A common base for all closed functors, which lets one array hold every kind. It must be
    // declared before them, since they name it as their parent.
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "EventDispatch/EventFunctorBase",
                         &QuarnClassOf<EventFunctorBase>, kQuarnShapeReference, sizeof(QuarnDelegate))
        .Parent(c.multicastDelegateClass)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract);
// Reads the class of each receiver interface, so those interfaces have to be declared before this
// runs.
#define ORVEX_UI_DECLARE_FUNCTOR(number, iface, operation, record, stem)                                     \
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "EventDispatch/EventFunctor`1",                             \
                         &QuarnClassOf<EventFunctor<iface>>, kQuarnShapeReference, sizeof(QuarnDelegate))      \
        .Parent(QuarnClassOf<EventFunctorBase>)                                                              \
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)                                                          \
        .Inflated(definition, {QuarnClassOf<iface>});
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_DECLARE_FUNCTOR)
#undef ORVEX_UI_DECLARE_FUNCTOR
    QuarnClassBuilder dispatch = QuarnDeclareClass<EventDispatch>(image, "OrvexEngine.UI", "EventDispatch");
    // The array and the lists are untyped in C++, so their fields and the chain parameter are
    // given explicit element types here.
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
// Builds the managed getter name from the kind's stem and binds it to the inline accessor the
// header generates from the same table.
#define ORVEX_UI_DECLARE_ACCESSOR(number, iface, operation, record, stem)                                    \
    dispatch.StaticMethod("get_" #stem "Functor", &EventDispatch_get_##stem##Functor);
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_DECLARE_ACCESSOR)
#undef ORVEX_UI_DECLARE_ACCESSOR
}
} // namespace OrvexEngine::UI
