#pragma once
// The realtime-GI debug view a camera gives its chance to draw after its render loop. Nothing
// in this player chooses a debug target, so there is no view.
class Camera;

class GIDebugVisualisation
{
public:
    /// Draws the chosen debug target over the camera's frame.
    void Render(Camera& camera);
};

/// Null: no debug target is ever chosen.
GIDebugVisualisation* GetGIDebugVisualisation();
