#pragma once
// The note of a retired member: [Obsolete(text)] filled from a declared string literal.
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
template <const QuarnStringLiteral& Text> void ObsoleteNote(QuarnObject* attribute)
{
    auto* a = static_cast<QuarnObsoleteAttribute*>(attribute);
    a->message = Text.Get();
    a->error = false;
}
} // namespace OrvexEngine::UI
