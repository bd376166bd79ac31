#pragma once
// The abstract behaviour that plays one playable tree: Play binds the root into a new graph
// of its own and registers it with the director manager, which then advances, prepares and
// (through the phase callbacks the player asks for) processes it every frame.
#include <cstdint>

#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Objects/Behaviour.h"

class Playable;

class DirectorPlayer : public Behaviour
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(DirectorPlayer, Behaviour)

    DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Leaves the manager's lists, then releases the graph.
    void CleanupBeforeDestroy() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Align();
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // ---- added operations, in table order ----
    /// Appends the callbacks this player wants called, each at its phase.
    virtual void CollectPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests);
    /// The tree under a bound root changed since the last prepare walk.
    virtual void OnGraphTopologyChanged(DirectorFrameInfo& info, Playable* root, int32_t outputPort) {}
    virtual int32_t GetTimeMode() const { return kDirectorTimeModeGame; }
    virtual void SetTime(double time);
    virtual double GetTime() const;
    /// Releases any earlier graph and plays the root in a new one.
    virtual void Play(Playable* root, ScriptingObjectPtr userObject);
    /// Releases the graph being played, if any, and forgets it.
    virtual void Stop();
    /// Chooses the new graph's update phase before it is registered.
    virtual void ApplyUpdatePhase();

    /// The base player's phase-2 callback: the process walk of every bound root.
    static void ProcessGraphs(dynamic_array<DirectorBinding>& bindings);

    DirectorGraph* GetGraph() const { return m_Graph; }

protected:
    DirectorGraph* m_Graph = nullptr;
};

void RegisterClass_DirectorPlayer();
