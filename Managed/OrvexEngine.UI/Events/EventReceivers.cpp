/*
 * Maps the event kind numbers 0 to 16 to their receiver interface classes and registers those
 * interfaces with the Quarn runtime. Both functions expand the kind table from the header, so a
 * new row there reaches the lookup and the registration together.
 */
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"

namespace OrvexEngine::UI
{
QuarnClass* EventReceiverInterface(int32_t kind)
{
    switch (kind)
    {
#define ORVEX_UI_KIND_CLASS(number, iface, operation, record, stem)                                          \
    case number:                                                                                             \
        return QuarnClassOf<iface>;
        ORVEX_UI_EVENT_KINDS(ORVEX_UI_KIND_CLASS)
#undef ORVEX_UI_KIND_CLASS
    default:
        return nullptr;
    }
}

void DeclareEventReceivers(QuarnImage* image)
{
    // The marker comes first because each declaration below names its class slot as a parent
    // interface.
    QuarnDeclareInterface<IEventReceiver>(image, "OrvexEngine.UI", "IEventReceiver");
#define ORVEX_UI_DECLARE_INTERFACE(number, iface, operation, record, stem)                                   \
    QuarnDeclareInterface<iface>(image, "OrvexEngine.UI", #iface)                                            \
        .Interface(QuarnClassOf<IEventReceiver>)                                                             \
        .Abstract(#operation, QuarnTypeRefOf<void>(), {QuarnTypeRefOf<record*>()});
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_DECLARE_INTERFACE)
#undef ORVEX_UI_DECLARE_INTERFACE
}
} // namespace OrvexEngine::UI
