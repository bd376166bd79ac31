#pragma once
// ControllerProbe: logs "ControllerProbe: frame F down NAME" and "ControllerProbe: frame F up
// NAME" when the key NAME goes down or up, for the A button of the first joystick, of any
// joystick and the first joystick's pause button; F counts the probe's frames from 1.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ControllerProbe : OrvexEngine::MonoBehaviour
{
    int32_t m_Frame;
};

void DeclareControllerProbe(QuarnImage* image);
