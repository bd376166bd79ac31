#pragma once
// OrvexEngine.iOS.LocalNotification
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
struct LocalNotification : QuarnObject
{
    QuarnIntPtr notificationWrapper;
};

void DeclareLocalNotification(QuarnImage* image);
} // namespace OrvexEngine::iOS
