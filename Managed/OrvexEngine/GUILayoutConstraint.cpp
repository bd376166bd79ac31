/*
 * Packs a layout constraint as a kind number and a boxed value, and unpacks it again. Width and
 * Height box a float under the fixed kinds; the two value readers unbox with a type check, so the
 * reader must match the boxed type that the kind uses.
 */
#include "Managed/OrvexEngine/GUILayoutConstraint.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
void Construct(GUILayoutConstraint* self, int32_t type, QuarnObject* value)
{
    self->type = type;
    self->value = value;
}
} // namespace

// Kind and value are stored without a check that they fit together. A mismatch shows only when a
// value reader runs.
GUILayoutConstraint* GUILayoutConstraint_new(int32_t type, QuarnObject* value)
{
    auto* self = static_cast<GUILayoutConstraint*>(quarn_object_new(QuarnClassOf<GUILayoutConstraint>));
    Construct(self, type, value);
    return self;
}
GUILayoutConstraint* GUILayoutConstraint_Width(float width)
{
    // A width of 120 becomes kind 0 with a boxed single of 120. FloatValue can read it; IntValue
    // would fail its cast.
    return GUILayoutConstraint_new(kConstraintFixedWidth, quarn_value_box(quarn_corlib().singleClass, &width));
}
GUILayoutConstraint* GUILayoutConstraint_Height(float height)
{
    return GUILayoutConstraint_new(kConstraintFixedHeight, quarn_value_box(quarn_corlib().singleClass, &height));
}
float GUILayoutConstraint_FloatValue(GUILayoutConstraint* self)
{
    return *static_cast<float*>(quarn_object_unbox_checked(self->value, quarn_corlib().singleClass));
}
int32_t GUILayoutConstraint_IntValue(GUILayoutConstraint* self)
{
    return *static_cast<int32_t*>(quarn_object_unbox_checked(self->value, quarn_corlib().int32Class));
}

void DeclareGUILayoutConstraint(QuarnImage* image)
{
    QuarnDeclareClass<GUILayoutConstraint>(image, "OrvexEngine", "GUILayoutConstraint")
        .Field("type", &GUILayoutConstraint::type, kQuarnFieldPrivate)
        .Field("value", &GUILayoutConstraint::value, kQuarnFieldPrivate)
        .Method(".ctor", &Construct, kQuarnMethodAssembly)
        .StaticMethod("Width", &GUILayoutConstraint_Width)
        .StaticMethod("Height", &GUILayoutConstraint_Height);
}
} // namespace OrvexEngine
