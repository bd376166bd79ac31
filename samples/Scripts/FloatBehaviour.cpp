#include "samples/Scripts/FloatBehaviour.h"

#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
void FloatBehaviour_Update(samples::FloatBehaviour* self)
{
    self->value *= self->scale;
    const QuarnMethod* remember =
        quarn_class_method_from_name(QuarnClassOf<samples::GenericFloatBehaviour>, "Remember", 0);
    quarn_invoke(remember, self, nullptr, nullptr);
}
} // namespace

void DeclareFloatBehaviour(QuarnImage* image)
{
    QuarnDeclareClass<samples::FloatBehaviour>(image, "", "FloatBehaviour")
        .Parent(QuarnClassOf<samples::GenericFloatBehaviour>)
        .Field("scale", &samples::FloatBehaviour::scale)
        .Method("Update", &FloatBehaviour_Update, kQuarnMethodPrivate);
}
