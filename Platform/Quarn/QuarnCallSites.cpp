/*
 * Looks up a virtual method's slot by name, after class set-up, which is what assigns the slots.
 */
#include "Platform/Quarn/QuarnCallSites.h"

int32_t quarn_virtual_slot(QuarnClass* klass, const char* name, int paramCount)
{
    if (!klass)
        return -1;
    quarn_class_init(klass);
    const QuarnMethod* method = quarn_class_method_from_name(klass, name, paramCount);
    return method && (method->flags & kQuarnMethodVirtual) ? method->slot : -1;
}
