/*
 * Implements the float instance of a generic script base and registers it as two classes: the open
 * definition and the closed class inflated from it with the single type. Derived scripts call
 * Remember to grow the history.
 */
#include "samples/Scripts/GenericBehaviour.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
// Holds no data; it gives the open definition a class slot apart from that of
// GenericFloatBehaviour.
struct GenericDefinitionTag : QuarnObject
{
};

} // namespace

void samples::GenericFloatBehaviour_Remember(GenericFloatBehaviour* self)
{
    // The list is made with the same element class that the history field is declared with below.
    if (!self->history)
        self->history = quarn_list_new(quarn_list_class(quarn_corlib().singleClass), 0);
    QuarnListAdd(self->history, self->value);
}

void DeclareGenericBehaviour(QuarnImage* image)
{
    using samples::GenericFloatBehaviour;
    // Declared first, because the closed class needs this pointer to be inflated from it.
    QuarnClass* definition = QuarnDeclareClassRaw(image, "", "GenericBehaviour`1", &QuarnClassOf<GenericDefinitionTag>,
                                                  kQuarnShapeReference, sizeof(GenericFloatBehaviour))
                                 .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
                                 .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
                                 .GenericDefinition();
    QuarnDeclareClass<GenericFloatBehaviour>(image, "", "GenericBehaviour`1")
        .Inflated(definition, {quarn_corlib().singleClass})
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Field("value", &GenericFloatBehaviour::value)
        .Field("history", QUARN_OFFSETOF(GenericFloatBehaviour, history),
               QuarnTypeRefOfClass(quarn_list_class(quarn_corlib().singleClass)))
        .Method("Remember", &samples::GenericFloatBehaviour_Remember, kQuarnMethodFamily);
}
