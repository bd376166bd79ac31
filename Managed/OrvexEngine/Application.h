#pragma once
// OrvexEngine.Application: the play state and platform, screenshots, the persistent data
// folder, opening URLs and the system language, all through internal calls.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Application : QuarnObject
{
};

bool Application_get_isPlaying();
bool Application_get_isEditor();
int32_t Application_get_platform();
QuarnString* Application_get_persistentDataPath();
int32_t Application_get_systemLanguage();
/// The file name is taken inside the documents folder; the factor is clamped to 0..16.
void Application_CaptureScreenshot(QuarnString* filename, int32_t superSize);
/// Factor 0.
void Application_CaptureScreenshot(QuarnString* filename);
void Application_OpenURL(QuarnString* url);

void DeclareApplication(QuarnImage* image);
} // namespace OrvexEngine
