#include "Managed/OrvexEngine/Camera.h"

namespace OrvexEngine
{
namespace
{
void Camera_FireOnPostRender(Camera*) {}
void Camera_FireOnPreCull(Camera*) {}
void Camera_FireOnPreRender(Camera*) {}
} // namespace

void DeclareCamera(QuarnImage* image)
{
    QuarnDeclareClass<Camera>(image, "OrvexEngine", "Camera")
        .Parent(QuarnClassOf<Behaviour>)
        .StaticMethod("FireOnPostRender", &Camera_FireOnPostRender)
        .StaticMethod("FireOnPreCull", &Camera_FireOnPreCull)
        .StaticMethod("FireOnPreRender", &Camera_FireOnPreRender);
}
} // namespace OrvexEngine
