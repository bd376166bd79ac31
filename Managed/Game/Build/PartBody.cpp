/*
 * Gives a part its mass, its damage and its break-up, and lets a loose piece join a build. Start
 * adds the part's share to the root body once. ApplyDamage counts hit points down and at zero
 * starts BreakOff, whose MoveNext passes one child at a time to Detach, frees it after a wait and
 * in the end destroys the part. Detach tells the piece which transform to ignore; OnTriggerEnter
 * tests that first, so a piece does not rejoin the part it has just left. DeclarePartBody has to
 * run before BreakOff can allocate its routine.
 */
#include "Managed/Game/Build/PartBody.h"

#include <string>

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/WaitForSeconds.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace Game
{
namespace
{
using namespace Parts;

/// BreakOff's coroutine: the piece in its wait keeps its own body, whatever later pieces do.
struct BreakOffRoutine : QuarnObject
{
    QuarnObject* current;
    PartBody* part;
    M::Rigidbody* pieceBody;
    int32_t state; ///< 0 before the next piece, 1 waiting on pieceBody, -1 ended
};

// Reads the slot in place, so the index must be below the array's length; the callers loop up to
// quarn_array_length.
M::Collider* ColliderAt(QuarnArray* colliders, int32_t index)
{
    return *static_cast<M::Collider**>(quarn_array_element_address(colliders, sizeof(M::Collider*), index));
}

bool IsConnector(M::Component* component)
{
    return quarn_string_equals(M::Object_get_name(M::Component_get_gameObject(component)), Names().connector.Get());
}

// Recognises the root by its object's name, while FindBuildRoot looks for a tag; a build root
// needs both to be found by both.
bool IsBuildRoot(M::Component* component)
{
    return quarn_string_equals(M::Object_get_name(M::Component_get_gameObject(component)), Names().rootName.Get());
}

void PartBody_ctor(PartBody* self)
{
    // One hit point means that a single damage of 1 starts the break-up.
    self->hitPoints = 1;
    self->massContribution = 0.01f;
}

void AddMassContribution(PartBody* self)
{
    if (self->massAdded)
        return;
    // Set before the lookups, so a call that finds no body or no mesh also counts as the one time.
    self->massAdded = true;
    M::Rigidbody* body = RootBody(self);
    auto* filter = M::Component_GetComponent<M::MeshFilter>(self);
    M::Mesh* mesh = Exists(filter) ? M::MeshFilter_get_mesh(filter) : nullptr;
    if (!body || !Exists(mesh))
        return;
    Log("PartBody: adding mass");
    // The offset to the body is turned into the part's own axes because the mesh bounds it is
    // compared with are in local space.
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 toBody = M::Transform_InverseTransformDirection(
        own, M::Vector3_op_Subtraction(M::Transform_get_position(M::Component_get_transform(body)),
                                       M::Transform_get_position(own)));
    M::Bounds bounds = M::Mesh_get_bounds(mesh);
    const M::Vector3 closest = M::Bounds_ClosestPoint(&bounds, toBody);
    const M::Vector3 shift = M::Vector3_op_Multiply(M::Transform_TransformVector(own, closest), self->massContribution);
    M::Rigidbody_set_centerOfMass(body, M::Vector3_op_Addition(M::Rigidbody_get_centerOfMass(body), shift));
    // With the default share of 0.01, a root body of mass 10 becomes 10.01.
    M::Rigidbody_set_mass(body, M::Rigidbody_get_mass(body) + self->massContribution);
}

void PartBody_Start(PartBody* self)
{
    AddMassContribution(self);
}

void PartBody_ApplyDamage(PartBody* self, int32_t amount)
{
    if (IsBuildRoot(self))
        return;
    Log("PartBody: damage " + std::to_string(amount) + " to " + NameOf(self));
    self->hitPoints -= amount;
    M::Transform* own = M::Component_get_transform(self);
    if (Exists(self->damageEffect))
        M::Object_Instantiate(self->damageEffect, M::Transform_get_position(own), M::Quaternion_get_identity());
    // The flag keeps a second coroutine from starting: with 1 hit point, two hits of 1 leave 0 and
    // then -1, and both pass the first test.
    if (self->hitPoints <= 0 && !self->breaking)
    {
        self->breaking = true;
        M::MonoBehaviour_StartCoroutine(self, Names().breakOff.Get(), nullptr);
    }
}

/// Steps 1 to 3 for the child: detached, its colliders triggers that ignore the part, a
/// kinematic body of its own.
M::Rigidbody* Detach(PartBody* self, M::Transform* child)
{
    M::Transform* own = M::Component_get_transform(self);
    self->ignoredTransform = own;
    // The piece keeps its world pose and becomes its own root, which RootBody relies on when the
    // broadcast below reaches it.
    M::Transform_SetParent(child, nullptr, true);
    // Inactive colliders are included. The array is fetched anew for each piece and replaces that
    // of the piece before.
    self->looseColliders = M::Component_GetComponentsInChildren<M::Collider>(child, true);
    const int32_t count = self->looseColliders ? int32_t(quarn_array_length(self->looseColliders)) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* collider = ColliderAt(self->looseColliders, i);
        // Connectors keep their trigger setting and get no message.
        if (!Exists(collider) || IsConnector(collider))
            continue;
        M::Collider_set_isTrigger(collider, true);
        Send(collider, Names().setIgnoredTransform.Get(), own);
    }
    // The piece's own object takes the trigger messages of its body, whether or not a
    // collider sits on it: it must know the part too.
    Send(child, Names().setIgnoredTransform.Get(), own);
    Log("PartBody: breaking off " + NameOf(child));
    M::Rigidbody* body = M::GameObject_AddComponent<M::Rigidbody>(M::Component_get_gameObject(child));
    Require(body);
    // Kinematic from the start, so the piece hangs in place until MoveNext frees it.
    M::Rigidbody_set_isKinematic(body, true);
    self->looseBody = body;
    // Sent after the body is added: a SimpleFloater in the piece looks up its root body on this
    // message and would otherwise find none.
    Broadcast(child, Names().onRunStart.Get());
    return body;
}

// Each call frees the piece of the last wait, then detaches the next. With two pieces, the first
// call detaches one, the second frees it and detaches the other, and the third frees that one,
// finds no piece left and destroys the part.
bool BreakOff_MoveNext(BreakOffRoutine* self)
{
    PartBody* part = self->part;
    if (self->state == 1)
    {
        // The body can be gone by now: OnTriggerEnter destroys it when the piece joins a build
        // during the wait.
        if (Exists(self->pieceBody))
        {
            M::Rigidbody_set_isKinematic(self->pieceBody, false);
            M::Rigidbody_WakeUp(self->pieceBody);
        }
        self->state = 0;
    }
    // Tested after the release above, so a piece still waiting is freed even if the part was
    // destroyed meanwhile.
    if (self->state != 0 || !Exists(part))
        return false;
    M::Transform* own = M::Component_get_transform(part);
    const int32_t count = M::Transform_get_childCount(own);
    // A detached child has left this list, so the search starts at 0 on each call, and returning
    // right after Detach keeps the old count from being used again.
    for (int32_t i = 0; i < count; ++i)
    {
        M::Transform* child = M::Transform_GetChild(own, i);
        if (IsConnector(child))
            continue;
        self->pieceBody = Detach(part, child);
        auto* wait = static_cast<M::WaitForSeconds*>(quarn_object_new(QuarnClassOf<M::WaitForSeconds>));
        wait->m_Seconds = kBreakOffInterval;
        self->current = wait;
        self->state = 1;
        return true;
    }
    // Connectors are all that is left below the part, and they go with it.
    M::Object_Destroy(M::Component_get_gameObject(part));
    self->state = -1;
    return false;
}
QuarnObject* BreakOff_get_Current(BreakOffRoutine* self)
{
    return self->current;
}
void BreakOff_Dispose(BreakOffRoutine* self)
{
    // Any state but 0 and 1 makes MoveNext return false, so the routine detaches nothing more.
    self->state = -1;
}
void BreakOff_Reset(BreakOffRoutine*)
{
    quarn_raise_exception(quarn_not_supported_exception(nullptr));
}

QuarnObject* PartBody_BreakOff(PartBody* self)
{
    auto* routine = static_cast<BreakOffRoutine*>(quarn_object_new(QuarnClassOf<BreakOffRoutine>));
    // The state is not set here: the routine relies on a new object being zeroed, as 0 is where
    // MoveNext begins.
    routine->part = self;
    return routine;
}

void PartBody_SetIgnoredTransform(PartBody* self, M::Transform* ignored)
{
    self->ignoredTransform = ignored;
}

bool PartBody_IsDetached(PartBody* self)
{
    return !Exists(M::Transform_get_parent(M::Component_get_transform(self)));
}

void PartBody_OnTriggerEnter(PartBody* self, M::Collider* other)
{
    M::Transform* touched = M::Component_get_transform(other);
    // Nothing of the former parent counts, its colliders' objects included.
    if (Exists(self->ignoredTransform) && M::Transform_IsChildOf(touched, self->ignoredTransform))
        return;
    M::Transform* touchedRoot = M::Transform_get_root(touched);
    // A part already in that build stays where it is: its root would go under its own child.
    if (!IsBuildRoot(touchedRoot) || touchedRoot == M::Transform_get_root(M::Component_get_transform(self)))
        return;
    // An object without a body of its own skips this block, but its root is still moved below.
    auto* body = M::Component_GetComponent<M::Rigidbody>(self);
    if (Exists(body))
    {
        // As part of the build the piece moves with the build's body, so its own has to go.
        if (!IsBuildRoot(self))
            M::Object_Destroy(body);
        QuarnArray* colliders = M::Component_GetComponentsInChildren<M::Collider>(self, true);
        const int32_t count = colliders ? int32_t(quarn_array_length(colliders)) : 0;
        for (int32_t i = 0; i < count; ++i)
        {
            auto* collider = ColliderAt(colliders, i);
            // Detach made the colliders triggers, connectors aside. Those on objects with the
            // solid name block again; the others stay triggers.
            if (quarn_string_equals(M::Object_get_name(M::Component_get_gameObject(collider)), Names().solid.Get()))
                M::Collider_set_isTrigger(collider, false);
        }
    }
    // The root is moved, not this part alone, so the whole piece goes along with its world pose
    // kept. It then shares the build's root, and later touches within that build end at the root
    // test above.
    M::Transform_SetParent(M::Transform_get_root(M::Component_get_transform(self)), touched, true);
}
} // namespace

void DeclarePartBody(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    // The field is a bare QuarnArray pointer in C++, so its element type has to be spelled out.
    const QuarnTypeRef colliders = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Collider>, 1));
    QuarnClass* klass =
        QuarnDeclareClass<PartBody>(image, "", "PartBody")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("looseBody", &PartBody::looseBody)
            .Field("hitPoints", &PartBody::hitPoints)
            .Field("looseColliders", QUARN_OFFSETOF(PartBody, looseColliders), colliders)
            .Field("ignoredTransform", &PartBody::ignoredTransform)
            .Field("damageEffect", &PartBody::damageEffect)
            .Field("massContribution", &PartBody::massContribution)
            .Field("massAdded", &PartBody::massAdded, kQuarnFieldPrivate)
            .Field("breaking", &PartBody::breaking, kQuarnFieldPrivate)
            .Method(".ctor", &PartBody_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
            .Method("Start", &PartBody_Start, kQuarnMethodPrivate)
            .Method("AddMassContribution", &AddMassContribution)
            .Method("ApplyDamage", &PartBody_ApplyDamage)
            .Method("SetIgnoredTransform", &PartBody_SetIgnoredTransform)
            .Method("IsDetached", &PartBody_IsDetached)
            .Method("OnTriggerEnter", &PartBody_OnTriggerEnter, kQuarnMethodPrivate)
            .Get();
    // The C++ function returns a plain object, so the declared return type is replaced by the
    // enumerator interface. The method's name must match the breakOff literal that ApplyDamage
    // passes to StartCoroutine.
    quarn_detail::MethodSignature breakOff = quarn_detail::InstanceSignature(&PartBody_BreakOff);
    breakOff.returnType = QuarnTypeRefOfClass(c.enumeratorInterface);
    QuarnClassBuilder(klass).AddMethod("BreakOff", breakOff, kQuarnMethodPublic);
    const uint32_t hidden = kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    QuarnDeclareClass<BreakOffRoutine>(image, "", "<BreakOff>c__Iterator0")
        .DeclaringClass(klass)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &BreakOffRoutine::current, kQuarnFieldPrivate)
        .Field("<>f__this", &BreakOffRoutine::part, kQuarnFieldPrivate)
        .Field("<pieceBody>__0", &BreakOffRoutine::pieceBody, kQuarnFieldPrivate)
        .Field("$PC", &BreakOffRoutine::state, kQuarnFieldPrivate)
        .Virtual("MoveNext", &BreakOff_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &BreakOff_get_Current, hidden)
        .Virtual("Dispose", &BreakOff_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &BreakOff_Reset, kQuarnMethodPublic | kQuarnMethodFinal);
}
} // namespace Game
