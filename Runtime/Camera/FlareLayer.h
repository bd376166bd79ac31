#pragma once
// FlareLayer: the camera component whose presence makes the camera draw lens flares; while
// added it keeps the camera's brightness per flare in the FlareManager.
#include "Runtime/Objects/Behaviour.h"

class FlareLayer : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)

    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;
};

void RegisterClass_FlareLayer();
