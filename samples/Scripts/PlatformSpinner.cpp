/*
 * Turns a transform about the world's vertical axis at a steady rate, whatever the frame rate.
 */
#include "samples/Scripts/PlatformSpinner.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace M = OrvexEngine;

namespace
{
void PlatformSpinner_Update(PlatformSpinner* self)
{
    // Scaled by the frame time: 90 degrees a second over 0.02 s turns it 1.8 degrees. World space
    // keeps the axis upright even when the platform is tilted.
    M::Transform_Rotate(M::Component_get_transform(self),
                        M::Vector3{0, self->degreesPerSecond * M::Time_get_deltaTime(), 0}, M::kSpaceWorld);
}
} // namespace

void DeclarePlatformSpinner(QuarnImage* image)
{
    QuarnDeclareClass<PlatformSpinner>(image, "", "PlatformSpinner")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("degreesPerSecond", &PlatformSpinner::degreesPerSecond)
        .Method("Update", &PlatformSpinner_Update, kQuarnMethodPrivate);
}
