/*
 * Stretches a rod between two points every frame and, at run start, turns the slider child into a
 * separate physics body jointed to the body RootBody returns. Start finds both children once, and
 * Update and Slider_Rig work from those stored pointers. Slider_Rig takes the slider out of the
 * part's hierarchy, so from then on Update also ties the part's lifetime to the slider's.
 */
#include "Managed/Game/Build/SliderSpringPart.h"

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/SoftJointLimit.h"

namespace Game
{
namespace
{
using namespace Parts;

// Update writes only z, so the x and y set here go into each scale it applies; left at zero they
// would flatten the rod.
void Slider_ctor(SliderSpringPart* self)
{
    self->rodScale = M::Vector3{1, 1, 1};
}

void Slider_Start(SliderSpringPart* self)
{
    self->rod = FindChild(self, Names().rod);
    self->slider = FindChild(self, Names().slider);
}

void Slider_Update(SliderSpringPart* self)
{
    // After rigging, the slider is no longer a child and can be destroyed alone; the part then
    // removes itself, and the return keeps the code below from reading a missing transform.
    if (!Exists(self->slider))
    {
        M::Object_Destroy(M::Component_get_gameObject(self));
        return;
    }
    Require(self->rod);
    // Positions 1.0 apart give a z scale of 0.8; the fixed 0.2 is taken off whatever the distance.
    self->rodScale.z =
        M::Vector3_Distance(M::Transform_get_position(self->rod), M::Transform_get_position(self->slider)) - 0.2f;
    M::Transform_set_localScale(self->rod, self->rodScale);
}

void Slider_Rig(SliderSpringPart* self)
{
    Require(self->slider);
    M::Rigidbody* body = AddBody(self->slider);
    M::Transform_SetParent(self->slider, nullptr, true);
    // Kinematic until the joint is complete and both broadcasts are done, so the half-configured
    // body is not moved by forces meanwhile.
    M::Rigidbody_set_isKinematic(body, true);
    auto* joint = M::GameObject_AddComponent<M::ConfigurableJoint>(M::Component_get_gameObject(body));
    Require(joint);
    M::Joint_set_connectedBody(joint, RootBody(self));
    M::ConfigurableJoint_set_zMotion(joint, M::ConfigurableJointMotion_Limited);
    M::ConfigurableJoint_set_xMotion(joint, M::ConfigurableJointMotion_Locked);
    M::ConfigurableJoint_set_yMotion(joint, M::ConfigurableJointMotion_Locked);
    M::ConfigurableJoint_set_angularXMotion(joint, M::ConfigurableJointMotion_Locked);
    M::ConfigurableJoint_set_angularYMotion(joint, M::ConfigurableJointMotion_Locked);
    M::ConfigurableJoint_set_angularZMotion(joint, M::ConfigurableJointMotion_Locked);
    M::ConfigurableJoint_set_linearLimitSpring(joint, M::SoftJointLimitSpring{kSliderSpring, kSliderDamper});
    M::ConfigurableJoint_set_linearLimit(joint, M::SoftJointLimit{kSliderLimit, 0, 0});
    Broadcast(body, Names().onBodyAdded.Get());
    Broadcast(body, Names().onRunStart.Get());
    M::Rigidbody_set_isKinematic(body, false);
    M::Rigidbody_WakeUp(body);
}
} // namespace

void DeclareSliderSpringPart(QuarnImage* image)
{
    QuarnDeclareClass<SliderSpringPart>(image, "", "SliderSpringPart")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("rod", &SliderSpringPart::rod)
        .Field("rodScale", &SliderSpringPart::rodScale)
        .Field("slider", &SliderSpringPart::slider)
        .Method(".ctor", &Slider_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Start", &Slider_Start, kQuarnMethodPrivate)
        .Method("Update", &Slider_Update, kQuarnMethodPrivate)
        .Method("OnRunStart", &Slider_Rig);
}
} // namespace Game
