#pragma once
// TaggedValueSender: keeps an integer (a palette button's index) and, when its button is
// clicked, sends it as SelectPartType to the object with the controller tag.
#include <cstdint>

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct TaggedValueSender : OrvexEngine::MonoBehaviour
{
    int32_t value;
    OrvexEngine::GameObject* receiver;
};

void DeclareTaggedValueSender(QuarnImage* image);
} // namespace Game
