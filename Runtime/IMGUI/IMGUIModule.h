#pragma once
// The immediate-mode GUI module: the one implementation of IIMGUI, the script components'
// GUI hooks over it, and the input and repaint passes it installs in the player loop.
#include "Runtime/Player/ModuleInterfaces.h"

class IMGUIModule : public IIMGUI
{
public:
    bool DoOnGUI(int display, ControlIDList& ids, int layoutFlag, int skinMode, ScriptingMethodPtr method,
                 int instanceID) override;
    void RegisterEntry(ListNode<MonoBehaviour>& node) override;
    ScriptingClassPtr GetGUIStyleClass() override;
    void Unused3(void*) override {}
    void Unused4(void*) override {}
    void* Unused5() override { return nullptr; }
    int GetDisplayMask(ScriptingClassPtr klass) override;
};

/// Publishes the module, installs its hooks and makes the dispatcher and display states.
void CreateIMGUIModule();
void DestroyIMGUIModule();

/// Adds the module's start-up and clean-up to the global callbacks.
void RegisterModule_IMGUI();
