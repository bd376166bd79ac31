#pragma once
// OrvexEngine.OrvexException: the engine's exception class; its constructors set the
// result code kOrvexExceptionResult.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct OrvexException : QuarnException
{
};

/// E_POINTER, as a signed result code.
constexpr int32_t kOrvexExceptionResult = int32_t(0x80004003u);

OrvexException* NewOrvexException(QuarnString* message, QuarnException* innerException = nullptr);

void DeclareOrvexException(QuarnImage* image);
} // namespace OrvexEngine
