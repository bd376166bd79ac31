#pragma once
// The note of a retired member: [Obsolete(text)] or, with Error, [Obsolete(text, true)],
// filled from a declared string literal.
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
template <const QuarnStringLiteral& Text, bool Error = false> void ObsoleteNote(QuarnObject* attribute)
{
    auto* a = static_cast<QuarnObsoleteAttribute*>(attribute);
    a->message = Text.Get();
    a->error = Error;
}
} // namespace OrvexEngine::UI
