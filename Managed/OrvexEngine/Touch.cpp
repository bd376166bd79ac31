/*
 * Registers the touch record as a value type and supplies getters for eight of its fourteen
 * fields. Each getter receives a pointer to the record and returns one member unchanged. The other
 * six fields are registered without a getter, so the runtime still learns the whole layout.
 */
#include "Managed/OrvexEngine/Touch.h"

namespace OrvexEngine
{
namespace
{
int32_t Touch_get_fingerId(Touch* self)
{
    return self->m_FingerId;
}
Vector2 Touch_get_position(Touch* self)
{
    return self->m_Position;
}
Vector2 Touch_get_deltaPosition(Touch* self)
{
    return self->m_PositionDelta;
}
float Touch_get_deltaTime(Touch* self)
{
    return self->m_TimeDelta;
}
int32_t Touch_get_tapCount(Touch* self)
{
    return self->m_TapCount;
}
// Returns the plain number and not an enum type, for example 3 for a touch that has ended.
int32_t Touch_get_phase(Touch* self)
{
    return self->m_Phase;
}
int32_t Touch_get_type(Touch* self)
{
    return self->m_Type;
}
float Touch_get_pressure(Touch* self)
{
    return self->m_Pressure;
}
} // namespace

void DeclareTouch(QuarnImage* image)
{
    // The fields are listed in the order of the struct. A field added there needs an entry here,
    // and new figures in the header's size and offset assertions.
    QuarnDeclareValueType<Touch>(image, "OrvexEngine", "Touch")
        .Field("m_FingerId", &Touch::m_FingerId, kQuarnFieldPrivate)
        .Field("m_Position", &Touch::m_Position, kQuarnFieldPrivate)
        .Field("m_RawPosition", &Touch::m_RawPosition, kQuarnFieldPrivate)
        .Field("m_PositionDelta", &Touch::m_PositionDelta, kQuarnFieldPrivate)
        .Field("m_TimeDelta", &Touch::m_TimeDelta, kQuarnFieldPrivate)
        .Field("m_TapCount", &Touch::m_TapCount, kQuarnFieldPrivate)
        .Field("m_Phase", &Touch::m_Phase, kQuarnFieldPrivate)
        .Field("m_Type", &Touch::m_Type, kQuarnFieldPrivate)
        .Field("m_Pressure", &Touch::m_Pressure, kQuarnFieldPrivate)
        .Field("m_maximumPossiblePressure", &Touch::m_maximumPossiblePressure, kQuarnFieldPrivate)
        .Field("m_Radius", &Touch::m_Radius, kQuarnFieldPrivate)
        .Field("m_RadiusVariance", &Touch::m_RadiusVariance, kQuarnFieldPrivate)
        .Field("m_AltitudeAngle", &Touch::m_AltitudeAngle, kQuarnFieldPrivate)
        .Field("m_AzimuthAngle", &Touch::m_AzimuthAngle, kQuarnFieldPrivate)
        .Method("get_fingerId", &Touch_get_fingerId)
        .Method("get_position", &Touch_get_position)
        .Method("get_deltaPosition", &Touch_get_deltaPosition)
        .Method("get_deltaTime", &Touch_get_deltaTime)
        .Method("get_tapCount", &Touch_get_tapCount)
        .Method("get_phase", &Touch_get_phase)
        .Method("get_type", &Touch_get_type)
        .Method("get_pressure", &Touch_get_pressure);
}
} // namespace OrvexEngine
