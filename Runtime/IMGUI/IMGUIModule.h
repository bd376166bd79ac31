#pragma once
// The immediate-mode GUI module: the one implementation of IIMGUI, the script components'
// GUI hooks over it, and the input and repaint passes it installs in the player loop.
#include <cstdint>

#include "Runtime/Player/ModuleInterfaces.h"

/// Whether a GUI layer method takes the ints it is called with, checked for that method of
/// that lookup table.
struct IntCallCheck
{
    const void* method = nullptr;
    uint32_t generation = 0;
    bool callable = false;
};

class IMGUIModule final : public IIMGUI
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

    /// The dispatcher names the behaviour whose OnGUI it is about to run: the ID the hook then
    /// hands DoOnGUI is resolved without a lookup while no object leaves the table.
    void NoteCallTarget(int instanceID, MonoBehaviour* behaviour);

private:
    /// The behaviour of an instance ID, or null: the interface hands DoOnGUI an ID, and every
    /// OnGUI of a pass asks again for the same few.
    MonoBehaviour* ResolveBehaviour(int instanceID);

    struct ResolvedBehaviour
    {
        int instanceID; ///< 0: none (no object has it)
        MonoBehaviour* behaviour;
    };
    static constexpr int kResolvedSlots = 64;
    ResolvedBehaviour m_Resolved[kResolvedSlots] = {};
    uint32_t m_ResolvedRemovals = 0; ///< the object table's removal count the slots are of
    struct CallTarget
    {
        int instanceID; ///< 0: none
        MonoBehaviour* behaviour;
        uint32_t removals;
    };
    CallTarget m_CallTarget = {};
    IntCallCheck m_BeginGUICheck, m_EndGUICheck;
};

/// Null outside the module's life.
IMGUIModule* GetIMGUIModulePtr();
/// Publishes the module, installs its hooks and makes the dispatcher and display states.
void CreateIMGUIModule();
void DestroyIMGUIModule();

/// Adds the module's start-up and clean-up to the global callbacks.
void RegisterModule_IMGUI();
