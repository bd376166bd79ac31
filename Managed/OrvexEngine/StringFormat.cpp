/*
 * Passes a format string and its argument array straight to the runtime's formatter, and registers
 * that as an assembly-level method on a static class.
 */
#include "Managed/OrvexEngine/StringFormat.h"

#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine
{
QuarnString* StringFormat_Format(QuarnString* format, QuarnArray* args)
{
    return quarn_string_format(format, args);
}

void DeclareStringFormat(QuarnImage* image)
{
    QuarnDeclareClass<StringFormat>(image, "OrvexEngine", "StringFormat")
        .Flags(kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("Format", &StringFormat_Format, kQuarnMethodAssembly);
}
} // namespace OrvexEngine
