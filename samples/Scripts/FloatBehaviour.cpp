/*
 * Multiplies the inherited value by scale at each update, then appends the result to the base's
 * history: value 2 with scale 3 records 6, then 18.
 */
#include "samples/Scripts/FloatBehaviour.h"

#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
void FloatBehaviour_Update(samples::FloatBehaviour* self)
{
    self->value *= self->scale;
    samples::GenericFloatBehaviour_Remember(self);
}
} // namespace

void DeclareFloatBehaviour(QuarnImage* image)
{
    QuarnDeclareClass<samples::FloatBehaviour>(image, "", "FloatBehaviour")
        .Parent(QuarnClassOf<samples::GenericFloatBehaviour>)
        .Field("scale", &samples::FloatBehaviour::scale)
        .Method("Update", &FloatBehaviour_Update, kQuarnMethodPrivate);
}
