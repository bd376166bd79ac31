#pragma once
// The contracts of automatic layout: size sources report minimum, preferred and flexible
// sizes (negative: no value), drivers write rect transforms, group drivers lay out their
// children, self drivers size their own rect, and ignorable components take their object
// out of the parent's layout.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// Slots: CalculateHorizontalInput, CalculateVerticalInput, get_minWidth, get_preferredWidth,
/// get_flexibleWidth, get_minHeight, get_preferredHeight, get_flexibleHeight, get_layoutPriority.
struct ILayoutSizeSource;
/// Slots: ApplyHorizontalLayout, ApplyVerticalLayout.
struct ILayoutDriver;
/// An ILayoutDriver that lays out its children; no slots of its own.
struct ILayoutGroupDriver;
/// An ILayoutDriver that sizes its own rect transform; no slots of its own.
struct ILayoutSelfDriver;
/// Slot: get_ignoreLayout.
struct ILayoutIgnorable;

enum class LayoutSize : int32_t
{
    MinWidth,
    PreferredWidth,
    FlexibleWidth,
    MinHeight,
    PreferredHeight,
    FlexibleHeight,
};

void ILayoutSizeSource_CalculateHorizontalInput(QuarnObject* source);
void ILayoutSizeSource_CalculateVerticalInput(QuarnObject* source);
/// One of the six sizes through its interface slot.
float ILayoutSizeSource_GetSize(QuarnObject* source, LayoutSize size);
int32_t ILayoutSizeSource_get_layoutPriority(QuarnObject* source);
void ILayoutDriver_ApplyHorizontalLayout(QuarnObject* driver);
void ILayoutDriver_ApplyVerticalLayout(QuarnObject* driver);
bool ILayoutIgnorable_get_ignoreLayout(QuarnObject* ignorable);

void DeclareLayoutInterfaces(QuarnImage* image);
} // namespace OrvexEngine::UI
