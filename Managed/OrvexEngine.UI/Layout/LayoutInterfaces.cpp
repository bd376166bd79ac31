/*
 * Calls the layout interfaces from native code and declares them to the runtime. Each wrapper
 * passes a slot number, the interface's class and the target object to quarn_call_interface, which
 * returns the managed method's result. The slot numbers follow the order of the abstract methods
 * in DeclareLayoutInterfaces, so the two must be changed together.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"

#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
enum SizeSourceSlot : int32_t
{
    // Counting starts at 0, which puts the sizes at slots 2 to 7 and the priority at 8, matching
    // the nine abstract methods of ILayoutSizeSource.
    kCalculateHorizontal,
    kCalculateVertical,
    kFirstSize, // the six sizes in LayoutSize order
    kPriority = kFirstSize + 6,
};
} // namespace

void ILayoutSizeSource_CalculateHorizontalInput(QuarnObject* source)
{
    quarn_call_interface<void>(kCalculateHorizontal, QuarnClassOf<ILayoutSizeSource>, source);
}
void ILayoutSizeSource_CalculateVerticalInput(QuarnObject* source)
{
    quarn_call_interface<void>(kCalculateVertical, QuarnClassOf<ILayoutSizeSource>, source);
}
float ILayoutSizeSource_GetSize(QuarnObject* source, LayoutSize size)
{
    // MinHeight, index 3 among the sizes, becomes slot 2 + 3 = 5, the sixth method declared.
    return quarn_call_interface<float>(kFirstSize + int32_t(size), QuarnClassOf<ILayoutSizeSource>, source);
}
int32_t ILayoutSizeSource_get_layoutPriority(QuarnObject* source)
{
    return quarn_call_interface<int32_t>(kPriority, QuarnClassOf<ILayoutSizeSource>, source);
}
void ILayoutDriver_ApplyHorizontalLayout(QuarnObject* driver)
{
    // Called through the base ILayoutDriver, so group drivers and self drivers are both reached
    // the same way.
    quarn_call_interface<void>(0, QuarnClassOf<ILayoutDriver>, driver);
}
void ILayoutDriver_ApplyVerticalLayout(QuarnObject* driver)
{
    quarn_call_interface<void>(1, QuarnClassOf<ILayoutDriver>, driver);
}
bool ILayoutIgnorable_get_ignoreLayout(QuarnObject* ignorable)
{
    return quarn_call_interface<bool>(0, QuarnClassOf<ILayoutIgnorable>, ignorable);
}

void DeclareLayoutInterfaces(QuarnImage* image)
{
    const QuarnTypeRef none = QuarnTypeRefOf<void>();
    const QuarnTypeRef size = QuarnTypeRefOf<float>();
    QuarnDeclareInterface<ILayoutSizeSource>(image, "OrvexEngine.UI", "ILayoutSizeSource")
        .Abstract("CalculateHorizontalInput", none, {})
        .Abstract("CalculateVerticalInput", none, {})
        .Abstract("get_minWidth", size, {})
        .Abstract("get_preferredWidth", size, {})
        .Abstract("get_flexibleWidth", size, {})
        .Abstract("get_minHeight", size, {})
        .Abstract("get_preferredHeight", size, {})
        .Abstract("get_flexibleHeight", size, {})
        .Abstract("get_layoutPriority", QuarnTypeRefOf<int32_t>(), {});
    QuarnDeclareInterface<ILayoutDriver>(image, "OrvexEngine.UI", "ILayoutDriver")
        .Abstract("ApplyHorizontalLayout", none, {})
        .Abstract("ApplyVerticalLayout", none, {});
    // This interface and the next add no methods; they only tell the two kinds of driver apart, as
    // when a layout group looks for a group driver on its parent.
    QuarnDeclareInterface<ILayoutGroupDriver>(image, "OrvexEngine.UI", "ILayoutGroupDriver")
        .Interface(QuarnClassOf<ILayoutDriver>);
    QuarnDeclareInterface<ILayoutSelfDriver>(image, "OrvexEngine.UI", "ILayoutSelfDriver")
        .Interface(QuarnClassOf<ILayoutDriver>);
    QuarnDeclareInterface<ILayoutIgnorable>(image, "OrvexEngine.UI", "ILayoutIgnorable")
        .Abstract("get_ignoreLayout", QuarnTypeRefOf<bool>(), {});
}
} // namespace OrvexEngine::UI
