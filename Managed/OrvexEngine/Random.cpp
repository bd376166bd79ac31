/*
 * Draws random numbers through two internal calls, one for floats and one for integers, and
 * registers both under the managed name Range. The integer Range goes through RandomRangeInt,
 * which is registered as private.
 */
#include "Managed/OrvexEngine/Random.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
float Random_Range(float min, float max)
{
    static InternalCallSlot<float (*)(float, float)> s_Call;
    return s_Call.Get("OrvexEngine.Random::Range(System.Single,System.Single)")(min, max);
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    static InternalCallSlot<int32_t (*)(int32_t, int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Random::RandomRangeInt(System.Int32,System.Int32)")(min, max);
}

// Overload resolution picks this form only when both arguments suit int32_t; two float arguments
// select the one above.
int32_t Random_Range(int32_t min, int32_t max)
{
    return Random_RandomRangeInt(min, max);
}

namespace
{
// Separately named wrappers let each Random_Range overload be registered by address.
float Random_RangeSingle(float min, float max)
{
    return Random_Range(min, max);
}
int32_t Random_RangeInt(int32_t min, int32_t max)
{
    return Random_Range(min, max);
}
} // namespace

void DeclareRandom(QuarnImage* image)
{
    QuarnDeclareClass<Random>(image, "OrvexEngine", "Random")
        .StaticMethod("Range", &Random_RangeSingle)
        .StaticMethod("Range", &Random_RangeInt)
        .StaticMethod("RandomRangeInt", &Random_RandomRangeInt, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
