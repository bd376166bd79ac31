/*
 * Turns the object a little each frame, scaling the rate by the frame's length so that the speed
 * does not depend on the frame rate: 90 degrees per second over 0.02 s gives 1.8 degrees.
 */
#include "samples/Scripts/Spinner.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace M = OrvexEngine;

namespace
{
void Spinner_Update(Spinner* self)
{
    M::Transform_Rotate(M::Component_get_transform(self),
                        M::Vector3{0, self->degreesPerSecond * M::Time_get_deltaTime(), 0}, M::kSpaceWorld);
}
} // namespace

void DeclareSpinner(QuarnImage* image)
{
    QuarnDeclareClass<Spinner>(image, "", "Spinner")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("degreesPerSecond", &Spinner::degreesPerSecond)
        .Method("Update", &Spinner_Update, kQuarnMethodPrivate);
}
