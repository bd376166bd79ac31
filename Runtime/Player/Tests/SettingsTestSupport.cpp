#include "Runtime/Player/Tests/SettingsTestSupport.h"

#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"

namespace settingstest
{
void EnsureSettingsClasses()
{
    InitializeObjectStatics();
    if (Object::GetClassRTTI(ClassID(PlayerSettings)) && Object::GetClassRTTI(ClassID(BuildSettings)))
        return;
    RegisterClass_BuildSettings();
    RegisterClass_PlayerSettings();
    Object::BuildDerivationTable();
    InitializeClass_PlayerSettings();
}
} // namespace settingstest
