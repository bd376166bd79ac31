/*
 * Lays out the managed object as the base object plus one pointer-sized field, registered as
 * private to the class.
 */
#pragma once
// OrvexEngine.iOS.RemoteNotification
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
struct RemoteNotification : QuarnObject
{
    QuarnIntPtr notificationWrapper;
};

void DeclareRemoteNotification(QuarnImage* image);
} // namespace OrvexEngine::iOS
