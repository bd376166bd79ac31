#pragma once
// ScriptedQuad: builds a green quad from scripts. At Start it logs what a new mesh holds,
// loads the "Quad Template" renderer from Resources, instantiates it, gives it a MeshFilter
// whose mesh it fills, colours the renderer's own material green and moves the main camera;
// after the frame it reads the screen back into a new texture and logs two of its colours.
#include <cstdint>

#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct ScriptedQuad : OrvexEngine::MonoBehaviour
{
};

/// The read-back coroutine: waits for the end of the frame once, then reads and logs.
struct ScriptedQuadReadBack : QuarnObject
{
    QuarnObject* current;
    OrvexEngine::MonoBehaviour* owner; ///< the script that started it
    int32_t state; ///< 0 before the wait, 1 after it, -1 finished
};
/// Start's body for self (a ScriptedQuad or a variant) with the quad's fill given: the mesh is
/// the new filter's, still empty.
void ScriptedQuad_StartWith(OrvexEngine::MonoBehaviour* self, void (*fill)(OrvexEngine::Mesh* mesh));
} // namespace samples

void DeclareScriptedQuad(QuarnImage* image);
