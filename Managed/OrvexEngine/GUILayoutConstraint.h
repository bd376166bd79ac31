#pragma once
// OrvexEngine.GUILayoutConstraint: one size constraint a caller attaches to a layout item.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
enum GUILayoutConstraintKind : int32_t
{
    kConstraintFixedWidth = 0,
    kConstraintFixedHeight = 1,
    kConstraintMinWidth = 2,
    kConstraintMaxWidth = 3,
    kConstraintMinHeight = 4,
    kConstraintMaxHeight = 5,
    kConstraintStretchWidth = 6,
    kConstraintStretchHeight = 7,
    kConstraintSpacing = 13,
};

struct GUILayoutConstraint : QuarnObject
{
    int32_t type;
    QuarnObject* value; ///< boxed float, or boxed int for the stretch and spacing kinds
};

GUILayoutConstraint* GUILayoutConstraint_new(int32_t type, QuarnObject* value);
GUILayoutConstraint* GUILayoutConstraint_Width(float width);
GUILayoutConstraint* GUILayoutConstraint_Height(float height);
/// The value as the float its kind takes: invalid cast for another boxed type, null reference for none.
float GUILayoutConstraint_FloatValue(GUILayoutConstraint* self);
int32_t GUILayoutConstraint_IntValue(GUILayoutConstraint* self);

void DeclareGUILayoutConstraint(QuarnImage* image);
} // namespace OrvexEngine
