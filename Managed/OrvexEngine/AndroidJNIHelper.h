/*
 * Declares an empty managed type and the function that registers it.
 */
#pragma once
// OrvexEngine.AndroidJNIHelper
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AndroidJNIHelper : QuarnObject
{
};

void DeclareAndroidJNIHelper(QuarnImage* image);
} // namespace OrvexEngine
