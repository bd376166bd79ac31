// The arc zapper: every few seconds it picks the first zap target in range, flashes an arc at
// it for a moment and zaps it; the arc is a random walk redrawn each frame while it flashes.
#include <vector>

#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/Game/World/WeaponsShared.h"
#include "Managed/OrvexEngine/Random.h"

namespace Game::Weapons
{
namespace
{
// State of the zap coroutine. The inherited step tells ZapLoop_MoveNext where to resume: 0 looks
// for a target and may begin a flash, 1 ends the flash and delivers the zap.
struct ZapLoopRoutine : ScriptRoutine
{
    ArcZapper* owner;
};

QuarnStringLiteral s_ZapLoop("ZapLoop");

void ArcZapper_ctor(ArcZapper* self)
{
    self->zapRange = 10;
    self->segmentLength = 2;
    self->segmentFactor = 2;
    self->jitter = 1;
}

void ArcZapper_Start(ArcZapper* self)
{
    self->zapAudio = M::Component_GetComponent<M::AudioSource>(self);
    self->arcLine = M::Component_GetComponent<M::LineRenderer>(self);
    // The routine is started by name, so this literal has to match the name given to
    // DeclareNamedRoutine below.
    M::MonoBehaviour_StartCoroutine(self, s_ZapLoop.Get(), nullptr);
}

/// The first candidate closer than the range, in the order the tag search gives them; the
/// previous target stays when none is.
void SelectTarget(ArcZapper* self)
{
    self->zapCandidates = M::GameObject_FindGameObjectsWithTag(Names().zapTargetTag.Get());
    const M::Vector3 own = PositionOf(self);
    for (int32_t i = 0; i < LengthOf(self->zapCandidates); ++i)
    {
        M::GameObject* candidate = ElementAt<M::GameObject>(self->zapCandidates, i);
        if (!Exists(candidate))
            continue;
        // The comparison is strict: with the constructor's range of 10, a candidate exactly 10
        // away is passed over.
        if (M::Vector3_Distance(M::Transform_get_position(M::GameObject_get_transform(candidate)), own) <
            self->zapRange)
        {
            self->zapTarget = candidate;
            return;
        }
    }
}

// Alternates between two steps. Step 0 selects, raises arcing and waits kZapFlash while
// ArcZapper_Update draws; step 1 lowers arcing, zaps and waits kZapIdleWait before step 0 again.
// With no target, step 0 repeats after the idle wait.
bool ZapLoop_MoveNext(ZapLoopRoutine* self)
{
    ArcZapper* zapper = self->owner;
    if (self->step < 0 || !Exists(zapper))
        return EndRoutine(self);
    if (self->step == 1)
    {
        zapper->arcing = false;
        // The target may have been destroyed during the flash, so it is checked again before the
        // message goes out.
        if (Exists(zapper->zapTarget))
            SendTo(zapper->zapTarget, Names().dieWithEffectE.Get());
        Require(zapper->arcLine);
        // A line with a single vertex has no segment to draw, which makes the arc vanish.
        M::LineRenderer_SetVertexCount(zapper->arcLine, 1);
        return YieldWait(self, kZapIdleWait, 0);
    }
    SelectTarget(zapper);
    if (!Exists(zapper->zapTarget))
        return YieldWait(self, kZapIdleWait, 0);
    zapper->arcing = true;
    Require(zapper->zapAudio);
    M::AudioSource_Play(zapper->zapAudio);
    return YieldWait(self, kZapFlash, 1);
}

// Bends a unit direction by a random offset of up to jitter on each axis. Normalizing again leaves
// the step length to the caller. With jitter 1, toward (0, 0, 1) and offset (0.5, 0, -0.5) the sum
// (0.5, 0, 0.5) becomes about (0.71, 0, 0.71).
M::Vector3 Jittered(M::Vector3 toward, float jitter)
{
    M::Vector3 offset{M::Random_Range(-1.0f, 1.0f), M::Random_Range(-1.0f, 1.0f), M::Random_Range(-1.0f, 1.0f)};
    return M::Vector3_Normalize(M::Vector3_op_Addition(toward, M::Vector3_op_Multiply(offset, jitter)));
}

void ArcZapper_Update(ArcZapper* self)
{
    // If the target disappears in mid-flash, the last arc stays as drawn until the routine's step
    // 1 clears it.
    if (!self->arcing || !Exists(self->zapTarget))
        return;
    Require(self->arcLine);
    const M::Vector3 goal =
        M::Vector3_op_Addition(M::Transform_get_position(M::GameObject_get_transform(self->zapTarget)),
                               M::Vector3_op_Multiply(M::Vector3_get_up(), kArcGoalHeight));
    std::vector<M::Vector3> points{PositionOf(self)};
    // Jitter can carry the walk past the goal or away from it, so nearness alone might not end the
    // loop; the vertex cap bounds it.
    while (points.size() < size_t(kArcMaxVertices) && M::Vector3_Distance(points.back(), goal) > kArcReach)
    {
        const M::Vector3 current = points.back();
        const M::Vector3 direction =
            Jittered(M::Vector3_Normalize(M::Vector3_op_Subtraction(goal, current)), self->jitter);
        // With the constructor's values the bounds are 2 * 2 = 4 and 2, so a segment is between 2
        // and 4 long.
        const float length = M::Random_Range(self->segmentLength * self->segmentFactor, self->segmentLength);
        points.push_back(M::Vector3_op_Addition(current, M::Vector3_op_Multiply(direction, length)));
    }
    // The count is set first because the positions below are written by index into that many
    // vertices.
    M::LineRenderer_SetVertexCount(self->arcLine, int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        M::LineRenderer_SetPosition(self->arcLine, int32_t(i), points[i]);
}
} // namespace

void DeclareArcZapper(QuarnImage* image)
{
    s_ZapLoop.Declare();
    QuarnClass* zapper =
        QuarnDeclareClass<ArcZapper>(image, "", "ArcZapper")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("zapCandidates", QUARN_OFFSETOF(ArcZapper, zapCandidates),
                   QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::GameObject>, 1)))
            .Field("zapRange", &ArcZapper::zapRange)
            .Field("zapTarget", &ArcZapper::zapTarget)
            .Field("arcLine", &ArcZapper::arcLine)
            .Field("segmentLength", &ArcZapper::segmentLength)
            .Field("segmentFactor", &ArcZapper::segmentFactor)
            .Field("jitter", &ArcZapper::jitter)
            .Field("arcing", &ArcZapper::arcing)
            .Field("zapAudio", &ArcZapper::zapAudio)
            .Method(".ctor", &ArcZapper_ctor, Parts::kCtorFlags)
            .Method("Start", &ArcZapper_Start, kQuarnMethodPrivate)
            .Method("Update", &ArcZapper_Update, kQuarnMethodPrivate);
    DeclareNamedRoutine<ZapLoopRoutine, ArcZapper>(image, zapper, "ZapLoop", "<ZapLoop>c__Iterator0",
                                                   &ZapLoop_MoveNext);
}
} // namespace Game::Weapons
