#pragma once
// OrvexEngine.Gradient: holds the address of its native record in its first field; made by
// the constructor, freed by the finaliser.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Gradient : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

/// A gradient as it crosses to native code: its handle alone.
struct Gradient_marshaled
{
    QuarnIntPtr m_Ptr;
};

/// new Gradient(): a default native gradient behind the new object.
Gradient* Gradient_ctor();
void Gradient_MarshalToNative(const Gradient* managed, Gradient_marshaled* native);
void Gradient_MarshalFromNative(const Gradient_marshaled* native, Gradient* managed);
/// Nothing to free: the handle is not owned by the copy.
void Gradient_MarshalCleanup(Gradient_marshaled* native);

void DeclareGradient(QuarnImage* image);
} // namespace OrvexEngine
