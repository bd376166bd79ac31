// GhostOverlapCheck: a ghost that moved or turned waits SettleDelay, then tells the
// controller whether anything but a connector overlaps it, painted red while it does. Its
// trigger handler runs on every stay, so a ghost moved into a lasting overlap is caught again.
#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/BuildEditorShared.h"
#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace Game
{
namespace
{
using namespace Editor;

// The dot product of two unit quaternions is the cosine of half the angle between them, so this
// limit ignores turns of less than about 0.16 degrees. Positions are compared exactly.
constexpr float kSameRotation = 0.999999f;
const M::Color kOverlapColour{1, 0, 0, 1};

// State of one settle wait. The inherited step tells where to go on: 0 before the wait, 1 after
// it, -1 when finished.
struct SettleDelayRoutine : ScriptRoutine
{
    GhostOverlapCheck* owner;
};

bool SettleDelay_MoveNext(SettleDelayRoutine* self)
{
    if (self->step == 0)
    {
        self->step = 1;
        self->current = WaitSeconds(kGhostSettleDelay);
        return true;
    }
    // The ghost may have been destroyed during the wait, so it is checked before its flag is
    // raised. The verdict itself is left to the next Update.
    if (self->step == 1 && Exists(self->owner))
        self->owner->settled = true;
    self->step = -1;
    return false;
}

void GhostOverlapCheck_ctor(GhostOverlapCheck* self)
{
    // Starts as blocked; the first move seen by Update clears it.
    self->overlapping = true;
}

void Paint(GhostOverlapCheck* self, M::Color colour)
{
    // A ghost without visuals still gives its verdict.
    if (!Exists(self->ghostRenderer))
        return;
    M::Material_set_color(M::Renderer_get_material(self->ghostRenderer), colour);
}

// Sends the verdict by message name, with the bool boxed as an object. A missing controller raises
// a null reference instead of losing the verdict silently.
void Tell(GhostOverlapCheck* self, bool allowed)
{
    if (!Exists(self->controllerObject))
        quarn_throw_null_reference();
    M::GameObject_SendMessage(self->controllerObject, Names().setPlacementAllowed.Get(),
                              quarn_value_box(quarn_corlib().booleanClass, &allowed), 1);
}

void GhostOverlapCheck_Awake(GhostOverlapCheck* self)
{
    self->controllerObject = M::GameObject_FindGameObjectWithTag(Names().tagController.Get());
    self->ghostRenderer = M::Component_GetComponentInChildren<M::Renderer>(self);
    // Read before Paint can have changed the material, so that Update can put this colour back
    // when the ghost is free again.
    if (Exists(self->ghostRenderer))
        self->restColour = M::Material_get_color(M::Renderer_get_material(self->ghostRenderer));
}
} // namespace

void GhostOverlapCheck_Update(GhostOverlapCheck* self)
{
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 position = M::Transform_get_position(own);
    const M::Quaternion rotation = M::Transform_get_rotation(own);
    const bool moved = position.x != self->lastPosition.x || position.y != self->lastPosition.y ||
                       position.z != self->lastPosition.z;
    if (moved || M::Quaternion_Dot(rotation, self->lastRotation) <= kSameRotation)
    {
        self->lastPosition = position;
        self->lastRotation = rotation;
        Log("GhostOverlapCheck: moved");
        // Whatever was overlapped at the old place no longer counts. The trigger handler sets the
        // flag again if the new place is occupied, and the wait gives it time to do so.
        self->overlapping = false;
        auto* routine = static_cast<SettleDelayRoutine*>(quarn_object_new(QuarnClassOf<SettleDelayRoutine>));
        routine->owner = self;
        M::MonoBehaviour_StartCoroutine(self, routine);
    }
    if (!self->settled)
        return;
    // Taken down before the verdict is given, so a raised flag leads to one verdict and not to one
    // in each frame.
    self->settled = false;
    if (self->overlapping)
    {
        Paint(self, kOverlapColour);
        Tell(self, false);
    }
    else
    {
        Tell(self, true);
        Paint(self, self->restColour);
    }
}

// Only ever raises the flag; clearing it is left to a move in Update. An obstacle that goes away
// therefore does not free the ghost until the ghost itself is moved. Connectors are told apart by
// the name of their object, so renaming them would make them block.
void GhostOverlapCheck_OnTriggerStay(GhostOverlapCheck* self, M::Collider* other)
{
    if (!quarn_string_equals(M::Object_get_name(M::Component_get_gameObject(other)), Parts::Names().connector.Get()))
        self->overlapping = true;
}

void DeclareGhostOverlapCheck(QuarnImage* image)
{
    QuarnClass* klass =
        QuarnDeclareClass<GhostOverlapCheck>(image, "", "GhostOverlapCheck")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("controllerObject", &GhostOverlapCheck::controllerObject)
            .Field("restColour", &GhostOverlapCheck::restColour)
            .Field("ghostRenderer", &GhostOverlapCheck::ghostRenderer)
            .Field("overlapping", &GhostOverlapCheck::overlapping)
            .Field("lastPosition", &GhostOverlapCheck::lastPosition)
            .Field("settled", &GhostOverlapCheck::settled)
            .Field("lastRotation", &GhostOverlapCheck::lastRotation)
            .Method(".ctor", &GhostOverlapCheck_ctor,
                    kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
            .Method("Awake", &GhostOverlapCheck_Awake, kQuarnMethodPrivate)
            .Method("Update", &GhostOverlapCheck_Update, kQuarnMethodPrivate)
            .Method("OnTriggerStay", &GhostOverlapCheck_OnTriggerStay, kQuarnMethodPrivate)
            .Get();
    // Declared after the check itself, because the routine's declaration takes that class as an
    // argument.
    DeclareScriptRoutine<SettleDelayRoutine>(image, "<SettleDelay>c__Iterator0", klass, &SettleDelay_MoveNext)
        .Field("<>f__this", &SettleDelayRoutine::owner, kQuarnFieldPrivate);
}
} // namespace Game
