/*
 * Registers a serializable value type with two fields; having no object header, it sits directly
 * inside its holder.
 */
#include "samples/Scripts/ItemStats.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

void DeclareItemStats(QuarnImage* image)
{
    QuarnDeclareValueType<samples::ItemStats>(image, "", "ItemStats")
        .Attribute(quarn_corlib().serializableAttributeClass)
        .Field("attack", &samples::ItemStats::attack)
        .Field("speed", &samples::ItemStats::speed);
}
