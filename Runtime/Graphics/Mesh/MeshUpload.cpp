// The device side of a mesh. The upload itself belongs to the buffer code; until it lands
// an awakened mesh only drops its derived skin data.
#include "Runtime/Graphics/Mesh/Mesh.h"

void Mesh::UploadAndReleaseCPUData()
{
    ClearSkinCache();
}
