/*
 * Registers three static values that a class constructor fills; FloatLimits_Statics runs that
 * constructor before handing them out.
 */
#include "Managed/OrvexEngine/FloatLimits.h"

#include <bit>

namespace OrvexEngine
{
namespace
{
void FloatLimits_cctor()
{
    FloatLimitsStatics* s = QuarnStatics<FloatLimitsStatics>(QuarnClassOf<FloatLimits>);
    // Exponent field 1 with a zero fraction: 2^-126, about 1.18e-38.
    s->FloatMinNormal = std::bit_cast<float>(0x00800000u);
    // The barriers keep the three writes in order for other threads.
    quarn_memory_barrier();
    // Lowest fraction bit alone: 2^-149, about 1.4e-45.
    s->FloatMinDenormal = std::bit_cast<float>(0x00000001u);
    quarn_memory_barrier();
    s->IsFlushToZeroEnabled = true;
}
} // namespace

FloatLimitsStatics* FloatLimits_Statics()
{
    quarn_run_class_constructor(QuarnClassOf<FloatLimits>);
    return QuarnStatics<FloatLimitsStatics>(QuarnClassOf<FloatLimits>);
}

void DeclareFloatLimits(QuarnImage* image)
{
    QuarnDeclareClass<FloatLimits>(image, "OrvexEngine", "FloatLimits")
        .StaticField("FloatMinNormal", &FloatLimitsStatics::FloatMinNormal)
        .StaticField("FloatMinDenormal", &FloatLimitsStatics::FloatMinDenormal)
        .StaticField("IsFlushToZeroEnabled", &FloatLimitsStatics::IsFlushToZeroEnabled)
        .StaticConstructor(&FloatLimits_cctor);
}
} // namespace OrvexEngine
