/*
 * Registers the audio components' abstract base with the object and serialization systems, and
 * starts instances enabled.
 */
#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(AudioBehaviour, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(AudioBehaviour)

AudioBehaviour::AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Enabled = 1;
}
