#include "Managed/OrvexEngine.UI/Events/InputModule.h"

#include <cmath>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
int32_t Slot(const char* name, int params = 0)
{
    return quarn_virtual_slot(QuarnClassOf<InputModule>, name, params);
}

using HoverStepFunction = GameObject* (*)(GameObject*, GameObject*, QuarnClass*, QuarnBoundInterfaceCall*, int32_t,
                                          int32_t*);
ORVEX_INTERNAL_CALL_ACCESSOR(HoverStepCall,
                             "OrvexEngine.UI.InputModule::HoverStepInternal(OrvexEngine.GameObject,"
                             "OrvexEngine.GameObject,System.IntPtr,System.IntPtr,System.Int32,System.IntPtr)",
                             HoverStepFunction)
using HoverChainFunction = int32_t (*)(GameObject*, GameObject*, QuarnClass*, GameObject**, int32_t*, int32_t,
                                      QuarnBoundInterfaceCall*, int32_t, uint64_t*);
ORVEX_INTERNAL_CALL_ACCESSOR(HoverChainCall,
                             "OrvexEngine.UI.InputModule::HoverChainInternal(OrvexEngine.GameObject,"
                             "OrvexEngine.GameObject,System.IntPtr,System.IntPtr,System.IntPtr,System.Int32,"
                             "System.IntPtr,System.Int32,System.IntPtr)",
                             HoverChainFunction)
using ShapeVersionFunction = uint64_t (*)();
ORVEX_INTERNAL_CALL_ACCESSOR(HoverShapeVersionCall, "OrvexEngine.UI.InputModule::HoverShapeVersionInternal()",
                             ShapeVersionFunction)
using HoverMoveFunction = void (*)(GameObject*, GameObject*, QuarnClass*, QuarnClass*, GameObject**, int32_t*,
                                   QuarnBoundInterfaceCall*, int32_t*, GameObject**, uint64_t*);
ORVEX_INTERNAL_CALL_ACCESSOR(HoverMoveCall,
                             "OrvexEngine.UI.InputModule::HoverMoveInternal(OrvexEngine.GameObject,"
                             "OrvexEngine.GameObject,System.IntPtr,System.IntPtr,System.IntPtr,System.IntPtr,"
                             "System.IntPtr,System.IntPtr,System.IntPtr,System.IntPtr)",
                             HoverMoveFunction)
using SharedAncestorFunction = GameObject* (*)(GameObject*, GameObject*);
ORVEX_INTERNAL_CALL_ACCESSOR(SharedAncestorCall,
                             "OrvexEngine.UI.InputModule::NearestSharedAncestorInternal(OrvexEngine.GameObject,"
                             "OrvexEngine.GameObject)",
                             SharedAncestorFunction)

QuarnClass* HitListClass()
{
    return quarn_list_class(QuarnClassOf<UIRaycastHit>);
}

[[gnu::always_inline]] inline void RemoveFirst(QuarnList* list, GameObject* go)
{
    const int32_t size = list->size;
    if (size <= 0)
        return;
    GameObject* const* items = list->items->Data<GameObject*>();
    for (int32_t i = 0; i < size; ++i)
        if (items[i] == go)
        {
            ListRemoveAt<GameObject*>(list, i);
            return;
        }
}

void SendExit(GameObject* go, PointerEventRecord* record)
{
    DispatchEvent<IPointerExitReceiver>(go, record, EventDispatch_get_pointerExitFunctor());
}

/// The hovered list's side of one level: the object taken out (exit) or added (enter).
void NoteHovered(PointerEventRecord* record, GameObject* go, bool exit)
{
    if (exit)
        RemoveFirst(record->hoveredObjects, go);
    else
        ListAppend(record->hoveredObjects, go);
}

/// The walk one level at a time from go, whose handlers are in local: its event, then one
/// engine call steps to the parent and takes its handlers, up to root.
void StepWalk(const detail::PreparedDispatch& p, GameObject* go, GameObject* root, PointerEventRecord* record,
              bool exit, QuarnBoundInterfaceCall* local, int32_t count)
{
    const HoverStepFunction step = HoverStepCall();
    do
    {
        detail::DispatchTaken(p, go, local, count);
        NoteHovered(record, go, exit);
        go = step(go, root, p.receiver, local, detail::kLocalHandlers, &count);
    } while (go && go != root);
}

/// The levels one hover chain call holds, and their handlers in all. HoverMoveInternal takes
/// no capacities: it fills two chains of exactly these sizes, so the engine's own pair
/// (ScriptingHoverMove) must change with them.
constexpr int32_t kChainLevels = 16;
constexpr int32_t kChainHandlers = 32;

/// The prepared event to go and each parent up to root, not root itself, each level then
/// taken out of the hovered list (exit) or added to it (enter), over the chain one engine call
/// took (taken as the chain call answers, version as it was read). A level's parent is read
/// after its event, so a handler that moves an object in the hierarchy is seen: each level past
/// the first stands only while no component list, behaviour state, parent or activity has
/// changed since; otherwise, and past what the call holds, the walk steps on from the last
/// level sent.
template <bool kExit>
void WalkChain(const detail::PreparedDispatch& p, GameObject* go, GameObject* root,
               PointerEventRecord* record, GameObject* const* objects, const int32_t* counts,
               const QuarnBoundInterfaceCall* calls, int32_t taken, uint64_t version)
{
    if (taken == 0) // no transform to walk from
        return;
    const int32_t levels = taken < 0 ? ~taken : taken;
    QuarnBoundInterfaceCall local[detail::kLocalHandlers];
    if (levels == 0)
    {
        StepWalk(p, go, root, record, kExit, local,
                 detail::SnapshotEventHandlersOf(p.receiver, go, local, detail::kLocalHandlers));
        return;
    }
    // The walk's own copy: no call can change it, so the loop keeps it across the handlers.
    const detail::PreparedDispatch prepared = p;
    const ShapeVersionFunction shapeVersion = HoverShapeVersionCall();
    const QuarnBoundInterfaceCall* handlers = calls;
    GameObject* const* const last = objects + (levels - 1);
    for (GameObject* const* level = objects;; ++level, ++counts)
    {
        go = *level;
        const int32_t count = *counts;
        // Most objects have one handler of a kind.
        if (__builtin_expect(count == 1 && prepared.inPlace && handlers->operation.method, 1))
            detail::CallTakenInPlace(*handlers, prepared.data);
        else
            detail::DispatchTaken(prepared, go, handlers, count);
        handlers += count;
        NoteHovered(record, go, kExit);
        if (level == last)
        {
            if (taken >= 0)
                return;
            break;
        }
        if (shapeVersion() != version)
            break;
    }
    int32_t count = 0;
    go = HoverStepCall()(go, root, p.receiver, local, detail::kLocalHandlers, &count);
    if (go && go != root)
        StepWalk(p, go, root, record, kExit, local, count);
}

/// The enter walk from go up to root, its chain and handlers taken in one engine call.
void HoverEnterWalk(const detail::PreparedDispatch& p, GameObject* go, GameObject* root,
                    PointerEventRecord* record)
{
    if (!go || go == root)
        return;
    GameObject* objects[kChainLevels];
    int32_t counts[kChainLevels];
    QuarnBoundInterfaceCall calls[kChainHandlers];
    uint64_t version = 0;
    const int32_t taken = HoverChainCall()(go, root, p.receiver, objects, counts, kChainLevels, calls,
                                           kChainHandlers, &version);
    WalkChain<false>(p, go, root, record, objects, counts, calls, taken, version);
}

/// A move's walks as the engine answered them: the shared ancestor, and the exit chain and
/// then the enter chain, each as HoverChainInternal takes it; both read under version.
struct HoverPlan
{
    GameObject* root;
    uint64_t version;
    int32_t taken[2];
    GameObject* objects[2 * kChainLevels];
    int32_t counts[2 * kChainLevels];
    QuarnBoundInterfaceCall calls[2 * kChainHandlers];
};

/// The last few moves' plans, each kept for its two objects while the counts it was read under
/// stand: a pointer going back and forth asks the engine only whether anything changed. A plan
/// is read in place by its walks, so while one is walked nothing here is replaced: a move made
/// from inside a handler takes its own plan from the engine.
class KeptHoverPlans
{
public:
    HoverPlan* Find(GameObject* previous, GameObject* entered, uint64_t version)
    {
        if (m_Walking == 0)
            for (Kept& kept : m_Kept)
                if (kept.previous == previous && kept.entered == entered && kept.plan.version == version)
                    return &kept.plan;
        return nullptr;
    }
    /// A plan to fill for the move, kept for it when nothing is being walked; otherwise own.
    HoverPlan* Claim(GameObject* previous, GameObject* entered, HoverPlan* own)
    {
        if (m_Walking != 0)
            return own;
        Kept& kept = m_Kept[m_Next];
        m_Next = (m_Next + 1) % kPlans;
        kept.previous = previous;
        kept.entered = entered;
        return &kept.plan;
    }
    /// Held for the length of a move's walks.
    struct Walking
    {
        explicit Walking(KeptHoverPlans& plans) : m_Plans(plans) { ++m_Plans.m_Walking; }
        ~Walking() { --m_Plans.m_Walking; }
        Walking(const Walking&) = delete;
        Walking& operator=(const Walking&) = delete;

    private:
        KeptHoverPlans& m_Plans;
    };

private:
    struct Kept
    {
        GameObject *previous = nullptr, *entered = nullptr;
        HoverPlan plan{};
    };
    static constexpr int32_t kPlans = 4;
    Kept m_Kept[kPlans];
    int32_t m_Next = 0;
    int32_t m_Walking = 0;
};

KeptHoverPlans& HoverPlans()
{
    // Static memory, which the collector scans: a kept plan keeps its wrappers alive until it
    // is replaced, and a destroyed object moves the counts, so no plan is used past that.
    static KeptHoverPlans s_Plans;
    return s_Plans;
}

/// The hover moving from previous to entered, both alive: their shared ancestor and both walks'
/// chains come from one engine call, made before the first exit, or from the plan kept for the
/// move while nothing has changed. The enter chain stands only while the exits changed no
/// component list, behaviour state, parent or activity; otherwise it is taken again after them.
void HoverMove(PointerEventRecord* record, GameObject* previous, GameObject* entered)
{
    const detail::PreparedDispatch exitDispatch =
        detail::PrepareDispatch<IPointerExitReceiver>(record, EventDispatch_get_pointerExitFunctor());
    const detail::PreparedDispatch enterDispatch =
        detail::PrepareDispatch<IPointerEnterReceiver>(record, EventDispatch_get_pointerEnterFunctor());
    const ShapeVersionFunction shapeVersion = HoverShapeVersionCall();
    KeptHoverPlans& plans = HoverPlans();
    HoverPlan own;
    HoverPlan* plan = plans.Find(previous, entered, shapeVersion());
    if (!plan)
    {
        plan = plans.Claim(previous, entered, &own);
        HoverMoveCall()(previous, entered, exitDispatch.receiver, enterDispatch.receiver, plan->objects,
                        plan->counts, plan->calls, plan->taken, &plan->root, &plan->version);
    }
    const KeptHoverPlans::Walking walking(plans);
    GameObject* const root = plan->root;
    if (previous != root)
        WalkChain<true>(exitDispatch, previous, root, record, plan->objects, plan->counts, plan->calls,
                        plan->taken[0], plan->version);
    record->enteredObject = entered;
    if (entered == root)
        return;
    if (shapeVersion() == plan->version)
        WalkChain<false>(enterDispatch, entered, root, record, plan->objects + kChainLevels,
                         plan->counts + kChainLevels, plan->calls + kChainHandlers, plan->taken[1],
                         plan->version);
    else
        HoverEnterWalk(enterDispatch, entered, root, record);
}

void OnEnable(InputModule* self)
{
    self->eventSystem = Component_GetComponent<EventSystem>(self);
    EventSystem_RefreshModules(self->eventSystem);
}
void OnDisable(InputModule* self)
{
    EventSystem_RefreshModules(self->eventSystem);
}

MoveEventRecord* MoveRecordOf(InputModule* self, float x, float y, float deadZone)
{
    if (!self->moveRecord)
        self->moveRecord = NewMoveEventRecord(self->eventSystem);
    EventRecord_Reset(self->moveRecord);
    self->moveRecord->vector = Vector2{x, y};
    self->moveRecord->direction = InputModule_MoveDirectionOf(x, y, deadZone);
    return self->moveRecord;
}
SystemEventRecord* SystemRecordOf(InputModule* self)
{
    if (!self->systemRecord)
        self->systemRecord = NewSystemEventRecord(self->eventSystem);
    EventRecord_Reset(self->systemRecord);
    return self->systemRecord;
}
bool NeverOver(InputModule*, int32_t)
{
    return false;
}
void Nothing(InputModule*) {}
bool Always(InputModule*)
{
    return true;
}
MoveDirection DirectionWithDefaultDeadZone(float x, float y)
{
    return InputModule_MoveDirectionOf(x, y);
}
MoveDirection DirectionWithDeadZone(float x, float y, float deadZone)
{
    return InputModule_MoveDirectionOf(x, y, deadZone);
}
} // namespace

void InputModule_ctor(InputModule* self)
{
    self->hitCache = quarn_list_new(HitListClass(), 0);
}

bool InputModule_BaseShouldActivate(InputModule* self)
{
    return Behaviour_get_enabled(self) && GameObject_get_activeInHierarchy(Component_get_gameObject(self));
}

EventSystem* InputModule_get_eventSystem(InputModule* self)
{
    return self->eventSystem;
}

UIRaycastHit InputModule_FirstHit(QuarnList* hits)
{
    for (int32_t i = 0; i < hits->size; ++i)
    {
        const UIRaycastHit& hit = hits->items->Data<UIRaycastHit>()[i];
        if (!IsNullObject(hit.m_GameObject))
            return hit;
    }
    return UIRaycastHit{};
}

MoveDirection InputModule_MoveDirectionOf(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return MoveDirection::None;
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
    return y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
}

GameObject* InputModule_NearestSharedAncestor(GameObject* a, GameObject* b)
{
    if (IsNullObject(a) || IsNullObject(b))
        return nullptr;
    // The engine walks both parent chains in one call.
    return SharedAncestorCall()(a, b);
}

void InputModule_UpdateHover(InputModule*, PointerEventRecord* record, GameObject* entered)
{
    const bool noNew = IsNullObject(entered);
    if (noNew || IsNullObject(record->enteredObject))
    {
        QuarnList* hovered = record->hoveredObjects;
        for (int32_t i = 0; i < hovered->size; ++i)
            SendExit(hovered->items->Data<GameObject*>()[i], record);
        quarn_list_clear(hovered);
        if (noNew)
        {
            record->enteredObject = nullptr;
            return;
        }
    }
    if (Object_op_Equality(record->enteredObject, entered))
        return;
    // Each transform of a walk is its game object's: the walks step from object to parent
    // object, read after that level's event, and stop at the nearest shared ancestor. An
    // object without a transform has no walk, which the engine's chain calls answer.
    if (!IsNullObject(record->enteredObject))
        return HoverMove(record, record->enteredObject, entered);
    record->enteredObject = entered; // nothing shared with no object: the walk goes to the top
    HoverEnterWalk(
        detail::PrepareDispatch<IPointerEnterReceiver>(record, EventDispatch_get_pointerEnterFunctor()),
        entered, nullptr, record);
}

void InputModule_Process(InputModule* self)
{
    static const int32_t s_Slot = Slot("Process");
    quarn_call_virtual<void>(s_Slot, self);
}
MoveEventRecord* InputModule_GetMoveRecord(InputModule* self, float x, float y, float deadZone)
{
    static const int32_t s_Slot = Slot("GetMoveRecord", 3);
    return quarn_call_virtual<MoveEventRecord*>(s_Slot, self, x, y, deadZone);
}
SystemEventRecord* InputModule_GetSystemRecord(InputModule* self)
{
    static const int32_t s_Slot = Slot("GetSystemRecord");
    return quarn_call_virtual<SystemEventRecord*>(s_Slot, self);
}
bool InputModule_IsPointerOverObject(InputModule* self, int32_t pointerKey)
{
    static const int32_t s_Slot = Slot("IsPointerOverObject", 1);
    return quarn_call_virtual<bool>(s_Slot, self, pointerKey);
}
bool InputModule_ShouldActivate(InputModule* self)
{
    static const int32_t s_Slot = Slot("ShouldActivate");
    return quarn_call_virtual<bool>(s_Slot, self);
}
void InputModule_Deactivate(InputModule* self)
{
    static const int32_t s_Slot = Slot("Deactivate");
    quarn_call_virtual<void>(s_Slot, self);
}
void InputModule_Activate(InputModule* self)
{
    static const int32_t s_Slot = Slot("Activate");
    quarn_call_virtual<void>(s_Slot, self);
}
void InputModule_UpdateModule(InputModule* self)
{
    static const int32_t s_Slot = Slot("UpdateModule");
    quarn_call_virtual<void>(s_Slot, self);
}
bool InputModule_IsSupported(InputModule* self)
{
    static const int32_t s_Slot = Slot("IsSupported");
    return quarn_call_virtual<bool>(s_Slot, self);
}

void DeclareInputModule(QuarnImage* image)
{
    QuarnDeclareClass<InputModule>(image, "OrvexEngine.UI", "InputModule")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .AddField("hitCache", QUARN_OFFSETOF(InputModule, hitCache), QuarnTypeRefOfClass(HitListClass()),
                  kQuarnFieldPrivate)
        .Field("moveRecord", &InputModule::moveRecord, kQuarnFieldPrivate)
        .Field("eventSystem", &InputModule::eventSystem, kQuarnFieldPrivate)
        .Field("systemRecord", &InputModule::systemRecord, kQuarnFieldPrivate)
        .Method(".ctor", &InputModule_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName)
        .Method("get_eventSystem", &InputModule_get_eventSystem, kQuarnMethodFamily)
        .Virtual("OnEnable", &OnEnable, kQuarnMethodFamily)
        .Virtual("OnDisable", &OnDisable, kQuarnMethodFamily)
        .Abstract("Process", QuarnTypeRefOf<void>(), {})
        .Virtual("GetMoveRecord", &MoveRecordOf, kQuarnMethodFamily)
        .Virtual("GetSystemRecord", &SystemRecordOf, kQuarnMethodFamily)
        .Virtual("IsPointerOverObject", &NeverOver)
        .Virtual("ShouldActivate", &InputModule_BaseShouldActivate)
        .Virtual("Deactivate", &Nothing)
        .Virtual("Activate", &Nothing)
        .Virtual("UpdateModule", &Nothing)
        .Virtual("IsSupported", &Always)
        .AddMethod("FirstHit",
                   ClosedTypeSignature(&InputModule_FirstHit, false, QuarnTypeRef{},
                                       {QuarnTypeRefOfClass(HitListClass())}),
                   kQuarnMethodFamily | kQuarnMethodStatic)
        .StaticMethod("MoveDirectionOf", &DirectionWithDefaultDeadZone, kQuarnMethodFamily)
        .StaticMethod("MoveDirectionOf", &DirectionWithDeadZone, kQuarnMethodFamily)
        .StaticMethod("NearestSharedAncestor", &InputModule_NearestSharedAncestor, kQuarnMethodFamily)
        .Method("UpdateHover", &InputModule_UpdateHover, kQuarnMethodFamily);
}
} // namespace OrvexEngine::UI
