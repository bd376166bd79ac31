#pragma once
// OrvexEngine.StringFormat: the engine API's string formatting.
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct StringFormat : QuarnObject
{
};

/// Composite formatting of format with the argument array.
QuarnString* StringFormat_Format(QuarnString* format, QuarnArray* args);

void DeclareStringFormat(QuarnImage* image);
} // namespace OrvexEngine
