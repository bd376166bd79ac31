#pragma once
// The seventeen UI event kinds and their receiver interfaces. A component answers a kind by
// implementing its interface; every receiver interface extends the marker IEventReceiver.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// Interfaces have no instances; each type only names its class slot.
struct IEventReceiver;

// X(number, interface, operation, record type passed to the operation, accessor stem)
#define ORVEX_UI_EVENT_KINDS(X)                                                                              \
    X(0, IPointerEnterReceiver, OnPointerEntered, PointerEventRecord, pointerEnter)                          \
    X(1, IPointerExitReceiver, OnPointerExited, PointerEventRecord, pointerExit)                             \
    X(2, IPointerDownReceiver, OnPointerPressed, PointerEventRecord, pointerDown)                            \
    X(3, IPointerUpReceiver, OnPointerReleased, PointerEventRecord, pointerUp)                               \
    X(4, IPointerClickReceiver, OnPointerClicked, PointerEventRecord, pointerClick)                          \
    X(5, IPotentialDragReceiver, OnPotentialDrag, PointerEventRecord, potentialDrag)                         \
    X(6, IDragBeginReceiver, OnDragBegun, PointerEventRecord, dragBegin)                                     \
    X(7, IDragReceiver, OnDragged, PointerEventRecord, drag)                                                 \
    X(8, IDragEndReceiver, OnDragEnded, PointerEventRecord, dragEnd)                                         \
    X(9, IDropReceiver, OnDropped, PointerEventRecord, drop)                                                 \
    X(10, IScrollReceiver, OnScrolled, PointerEventRecord, scroll)                                           \
    X(11, ISelectedUpdateReceiver, OnSelectedUpdate, SystemEventRecord, selectedUpdate)                      \
    X(12, ISelectReceiver, OnSelected, SystemEventRecord, select)                                            \
    X(13, IDeselectReceiver, OnDeselected, SystemEventRecord, deselect)                                      \
    X(14, IMoveReceiver, OnMoved, MoveEventRecord, move)                                                     \
    X(15, ISubmitReceiver, OnSubmitted, SystemEventRecord, submit)                                           \
    X(16, ICancelReceiver, OnCancelled, SystemEventRecord, cancel)

#define ORVEX_UI_DECLARE_RECEIVER(number, iface, operation, record, stem) struct iface;
ORVEX_UI_EVENT_KINDS(ORVEX_UI_DECLARE_RECEIVER)
#undef ORVEX_UI_DECLARE_RECEIVER

/// EventTriggerKind: the kind numbers, in the order of the kind table.
enum class EventTriggerKind : int32_t
{
#define ORVEX_UI_KIND_ENUM(number, iface, operation, record, stem) stem = number,
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_KIND_ENUM)
#undef ORVEX_UI_KIND_ENUM
};
constexpr int32_t kEventKindCount = 17;

/// What one kind is, for code that is generic over the receiver interface.
template <class I> struct EventKindOf;
#define ORVEX_UI_KIND_TRAITS(number, iface, operation, record, stem)                                         \
    template <> struct EventKindOf<iface>                                                                    \
    {                                                                                                        \
        static constexpr int32_t kNumber = number;                                                           \
        using Record = record;                                                                               \
        static constexpr const char* kInterfaceName = #iface;                                                \
        static constexpr const char* kOperation = #operation;                                                \
    };
ORVEX_UI_EVENT_KINDS(ORVEX_UI_KIND_TRAITS)
#undef ORVEX_UI_KIND_TRAITS

/// The interface class of a kind by its number; null outside 0 to 16.
QuarnClass* EventReceiverInterface(int32_t kind);

void DeclareEventReceivers(QuarnImage* image);
} // namespace OrvexEngine::UI
