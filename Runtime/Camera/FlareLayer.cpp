/*
 * Ties a camera's brightness record in the flare manager to the time this component is added; a
 * game object without a camera is ignored.
 */
#include "Runtime/Camera/FlareLayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Objects/GameObject.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(FlareLayer, Behaviour)

FlareLayer::FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

void FlareLayer::AddToManager()
{
    if (Camera* camera = FindCameraOfGameObject(*this))
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    // The pointer form avoids creating a manager just to remove from it.
    if (Camera* camera = FindCameraOfGameObject(*this))
        if (FlareManager* manager = GetFlareManagerPtr())
            manager->RemoveCamera(*camera);
}
