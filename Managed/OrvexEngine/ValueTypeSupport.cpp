/*
 * Backs the value types' shared helpers with runtime calls: raising the index exception, boxing
 * primitives, and formatting text from an object array. Both formatters fill that array in list
 * order.
 */
#include "Managed/OrvexEngine/ValueTypeSupport.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine
{
// Must not return: ComponentAt would otherwise go on to index outside its components.
void RaiseIndexOutOfRange()
{
    quarn_raise_exception(quarn_index_out_of_range_exception());
}

QuarnObject* BoxSingle(float value)
{
    return quarn_value_box(quarn_corlib().singleClass, &value);
}

QuarnObject* BoxByte(uint8_t value)
{
    return quarn_value_box(quarn_corlib().byteClass, &value);
}

QuarnString* FormatBoxed(const char* format, std::initializer_list<QuarnObject*> arguments)
{
    QuarnArray* args = quarn_array_new(quarn_corlib().objectClass, static_cast<int32_t>(arguments.size()));
    int32_t i = 0;
    for (QuarnObject* argument : arguments)
        args->Data<QuarnObject*>()[i++] = argument;
    return quarn_string_format(quarn_string_new(format), args);
}

QuarnString* FormatFloats(const char* format, std::initializer_list<float> values)
{
    // The array holds object references, so each float is boxed first. Values {1.5, 2} become
    // elements 0 and 1, which the format names as {0} and {1}.
    QuarnArray* args = quarn_array_new(quarn_corlib().objectClass, static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (float value : values)
        args->Data<QuarnObject*>()[i++] = BoxSingle(value);
    return quarn_string_format(quarn_string_new(format), args);
}
} // namespace OrvexEngine
