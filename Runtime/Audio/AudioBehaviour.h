#pragma once
// The abstract base of the audio components (sources and listeners): a Behaviour with no
// data of its own, enabled at construction.
#include "Runtime/Objects/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(AudioBehaviour, Behaviour)

    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()
};

void RegisterClass_AudioBehaviour();
