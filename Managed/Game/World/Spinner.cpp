/*
 * Turns the object a little in each Update, scaled by the frame's duration so that the speed does
 * not depend on the frame rate.
 */
#include "Managed/Game/World/Spinner.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
namespace M = OrvexEngine;

void Spinner_Update(Spinner* self)
{
    // At 90 degrees per second, a frame of 0.02 seconds turns the object by 1.8 degrees.
    M::Transform_Rotate(M::Component_get_transform(self), M::Vector3_op_Multiply(self->spinRate, M::Time_get_deltaTime()),
                        M::kSpaceSelf);
}

void DeclareSpinner(QuarnImage* image)
{
    QuarnDeclareClass<Spinner>(image, "", "Spinner")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("spinRate", &Spinner::spinRate)
        .Method("Update", &Spinner_Update, kQuarnMethodPrivate);
}
} // namespace Game
