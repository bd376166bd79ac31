#pragma once
// MessageRelayButton: a button's press forwarded to the controller's object as the skip
// message, with no receiver required.
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct MessageRelayButton : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* target;
};

void DeclareMessageRelayButton(QuarnImage* image);
} // namespace Game
