#include "Runtime/Camera/FlareLayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Objects/GameObject.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(FlareLayer, Behaviour)

namespace
{
Camera* LayerCamera(const FlareLayer& layer)
{
    GameObject* gameObject = layer.GetGameObjectPtr();
    return gameObject ? static_cast<Camera*>(gameObject->FindComponentOfExactClass(ClassID(Camera))) : nullptr;
}
} // namespace

FlareLayer::FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

void FlareLayer::AddToManager()
{
    if (Camera* camera = LayerCamera(*this))
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = LayerCamera(*this))
        if (FlareManager* manager = GetFlareManagerPtr())
            manager->RemoveCamera(*camera);
}
