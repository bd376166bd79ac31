/*
 * Sends the skip message to the tagged object when Relay is called. Start looks the object up once
 * and keeps it in target, so it has to exist by then and Start must come before the first press.
 */
#include "Managed/Game/World/MessageRelayButton.h"

#include "Managed/Game/GameLiterals.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

constexpr int32_t kRelayWithoutReceiver = 1;
QuarnStringLiteral s_RelayTarget(GameLiterals::kTagController);
QuarnStringLiteral s_SkipIntro(GameLiterals::kMessageSkipIntro);

void MessageRelayButton_Start(MessageRelayButton* self)
{
    self->target = M::GameObject_FindGameObjectWithTag(s_RelayTarget.Get());
}

void MessageRelayButton_Relay(MessageRelayButton* self)
{
    // Raises when Start found no tagged object; an object that is there but has no handler is
    // accepted.
    if (!self->target)
        quarn_throw_null_reference();
    M::GameObject_SendMessage(self->target, s_SkipIntro.Get(), nullptr, kRelayWithoutReceiver);
}
} // namespace

void DeclareMessageRelayButton(QuarnImage* image)
{
    s_RelayTarget.Declare();
    s_SkipIntro.Declare();
    QuarnDeclareClass<MessageRelayButton>(image, "", "MessageRelayButton")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("target", &MessageRelayButton::target)
        .Method("Start", &MessageRelayButton_Start, kQuarnMethodPrivate)
        .Method("Relay", &MessageRelayButton_Relay);
}
} // namespace Game
