#pragma once
// OrvexEngine.TooltipAttribute: the inspector's hint text of a serialized field.
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct TooltipAttribute : QuarnAttribute
{
    QuarnString* tooltip;
};

/// The attribute initialiser of a field whose hint is Text.
template <const char* Text> void TooltipOf(QuarnObject* attribute)
{
    static_cast<TooltipAttribute*>(attribute)->tooltip = quarn_string_new(Text);
}

void DeclareTooltipAttribute(QuarnImage* image);
} // namespace OrvexEngine
