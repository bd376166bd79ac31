/*
 * Registers the four settings classes with the object registry and finishes the set-up that
 * depends on them. It can be called before every test, because classes already present are left
 * alone.
 */
#include "Runtime/Player/Tests/SettingsTestSupport.h"

#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"

namespace settingstest
{
void EnsureSettingsClasses()
{
    InitializeObjectStatics();
    struct Class
    {
        ClassIDType classID;
        void (*registerClass)();
    };
    bool added = false;
    for (Class c : {Class{ClassID(BuildSettings), RegisterClass_BuildSettings},
                    {ClassID(PlayerSettings), RegisterClass_PlayerSettings},
                    {ClassID(QualitySettings), RegisterClass_QualitySettings},
                    {ClassID(InputManager), RegisterClass_InputManager}})
        if (!Object::GetClassRTTI(c.classID))
        {
            c.registerClass();
            added = true;
        }
    // Runs once after the loop, so the derivation table is built with all the new classes in
    // place, and is skipped when nothing was added.
    if (added)
    {
        Object::BuildDerivationTable();
        InitializeClass_PlayerSettings();
        InitializeKeyNames();
    }
}
} // namespace settingstest
