/*
 * Declares an empty managed object type and the function that registers it.
 */
#pragma once
// OrvexEngine._AndroidJNIHelper
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct _AndroidJNIHelper : QuarnObject
{
};

void Declare_AndroidJNIHelper(QuarnImage* image);
} // namespace OrvexEngine
