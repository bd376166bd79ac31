/*
 * Stores a number and passes it on by message to an object found by tag. Start looks the receiver
 * up once, SetValue only stores, and SendValue delivers whatever was stored last, so Start must
 * have run before a send.
 */
#include "Managed/Game/World/TaggedValueSender.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Component.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_ControllerTag(GameLiterals::kTagController);
QuarnStringLiteral s_SelectPartType(GameLiterals::kMessageSelectPartType);

void TaggedValueSender_Start(TaggedValueSender* self)
{
    // If no object has the tag, nothing fails here; the null receiver raises its exception in
    // SendValue.
    self->receiver = M::GameObject_FindGameObjectWithTag(s_ControllerTag.Get());
}

void TaggedValueSender_SetValue(TaggedValueSender* self, int32_t value)
{
    self->value = value;
}

void TaggedValueSender_SendValue(TaggedValueSender* self)
{
    if (!self->receiver)
        quarn_throw_null_reference();
    // The message argument is an object, so the integer has to be boxed.
    QuarnObject* boxed = quarn_value_box(quarn_corlib().int32Class, &self->value);
    // With this option, a receiver that has no method for the message is not an error.
    M::GameObject_SendMessage(self->receiver, s_SelectPartType.Get(), boxed,
                              M::kSendMessageDontRequireReceiver);
}
} // namespace

void DeclareTaggedValueSender(QuarnImage* image)
{
    s_ControllerTag.Declare();
    s_SelectPartType.Declare();
    QuarnDeclareClass<TaggedValueSender>(image, "", "TaggedValueSender")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("value", &TaggedValueSender::value)
        .Field("receiver", &TaggedValueSender::receiver)
        .Method("Start", &TaggedValueSender_Start, kQuarnMethodPrivate)
        .Method("SetValue", &TaggedValueSender_SetValue)
        .Method("SendValue", &TaggedValueSender_SendValue);
}
} // namespace Game
