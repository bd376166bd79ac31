/*
 * Projects world points to pixels through the camera's own matrices, and tests whether a reference
 * still has its native object.
 */
#include "samples/Scripts/ProbeScreen.h"

#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Vector4.h"

namespace M = OrvexEngine;

bool ProbeAlive(M::Object* object)
{
    return object && object->m_CachedPtr.value != nullptr;
}

M::Vector3 ProbeScreenPoint(M::Camera* camera, M::Vector3 world)
{
    const M::Matrix4x4 clip =
        M::Matrix4x4_op_Multiply(M::Camera_get_projectionMatrix(camera), M::Camera_get_worldToCameraMatrix(camera));
    const M::Vector4 p = M::Matrix4x4_op_Multiply(clip, M::Vector4{world.x, world.y, world.z, 1.0f});
    // Points behind the camera have a negative w yet still get finite pixels, so callers must rule
    // them out first.
    const float w = p.w != 0.0f ? p.w : 1.0f;
    return M::Vector3{(p.x / w + 1.0f) * 0.5f * float(M::Camera_get_pixelWidth(camera)),
                      (p.y / w + 1.0f) * 0.5f * float(M::Camera_get_pixelHeight(camera)), 0.0f};
}
