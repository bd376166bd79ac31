/*
 * Registers a component with a single bool that Press sets and Release clears; no presses are
 * counted, so one Release undoes several. OrbitCamera reads the field directly and skips turning
 * and zooming while it is set.
 */
#include "Managed/Game/World/PressFlag.h"

namespace Game
{
namespace
{
void PressFlag_Press(PressFlag* self)
{
    self->pressed = true;
}
void PressFlag_Release(PressFlag* self)
{
    self->pressed = false;
}
void PressFlag_Update(PressFlag*)
{
}
} // namespace

void DeclarePressFlag(QuarnImage* image)
{
    QuarnDeclareClass<PressFlag>(image, "", "PressFlag")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("pressed", &PressFlag::pressed)
        .Method("Press", &PressFlag_Press)
        .Method("Release", &PressFlag_Release)
        .Method("Update", &PressFlag_Update, kQuarnMethodPrivate);
}
} // namespace Game
