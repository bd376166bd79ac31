#pragma once
// ControlRoot: the root of a build. At the first touch that begins it invokes its control
// event, as a UI control does; the event's stored listener calls Broadcast with the command
// "OnControl", which goes down the build with a pressed flag (boxed true), asking for no
// receiver. It logs before and after.
#include <cstdint>

#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ControlRoot : OrvexEngine::MonoBehaviour
{
    bool m_Sent;
    OrvexEngine::Events::SerializableEvent<>* m_OnControl; ///< stored with the level
};

void DeclareControlRoot(QuarnImage* image);
