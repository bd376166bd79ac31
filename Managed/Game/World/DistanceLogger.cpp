/*
 * Looks up two child transforms once in Start, then measures the straight-line gap between them on
 * each Update and writes it to the engine's debug log as text. Update reads the two stored
 * pointers, so it depends on Start having found both children.
 */
#include "Managed/Game/World/DistanceLogger.h"

#include <cstdio>

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_PointA(GameLiterals::kNamePointA);
QuarnStringLiteral s_PointB(GameLiterals::kNamePointB);
} // namespace

void DistanceLogger_Start(DistanceLogger* self)
{
    M::Transform* own = M::Component_get_transform(self);
    self->pointA = M::Transform_Find(own, s_PointA.Get());
    self->pointB = M::Transform_Find(own, s_PointB.Get());
}

void DistanceLogger_Update(DistanceLogger* self)
{
    // A child that was not found, or has been destroyed since, raises the null-reference error
    // before either position is read.
    if (!M::Object_op_Implicit(self->pointA) || !M::Object_op_Implicit(self->pointB))
        quarn_throw_null_reference();
    const float distance =
        M::Vector3_Distance(M::Transform_get_position(self->pointA), M::Transform_get_position(self->pointB));
    // A single's own text: seven significant digits.
    char text[32];
    // A distance of 1234567.75 prints as 1234568; even exponent forms such as 1.234567e+38 fit the
    // buffer.
    std::snprintf(text, sizeof text, "%.7g", double(distance));
    M::Debug_Log(quarn_string_new(text));
}

void DeclareDistanceLogger(QuarnImage* image)
{
    s_PointA.Declare();
    s_PointB.Declare();
    QuarnDeclareClass<DistanceLogger>(image, "", "DistanceLogger")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("pointA", &DistanceLogger::pointA)
        .Field("pointB", &DistanceLogger::pointB)
        .Method("Start", &DistanceLogger_Start, kQuarnMethodPrivate)
        .Method("Update", &DistanceLogger_Update, kQuarnMethodPrivate);
}
} // namespace Game
