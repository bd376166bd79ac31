#pragma once
// A managed string as UTF-8, for the texts native code and the logs take.
#include <string>

#include "Platform/Quarn/QuarnApi.h"

namespace OrvexEngine
{
/// The empty string for null.
inline std::string ToUtf8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string result = text ? text : "";
    quarn_free(text);
    return result;
}
} // namespace OrvexEngine
