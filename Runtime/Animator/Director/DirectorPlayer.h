#pragma once
// The abstract behaviour that plays one playable tree. Graphs, their clock and binding
// come with the animator; the base player stops what it plays.
#include "Runtime/Objects/Behaviour.h"

class Playable;
struct DirectorGraph;

class DirectorPlayer : public Behaviour
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(DirectorPlayer, Behaviour)

    DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    /// Releases the graph being played, if any, and forgets it.
    virtual void Stop();

    DirectorGraph* GetGraph() const { return m_Graph; }

protected:
    DirectorGraph* m_Graph = nullptr;
};

void RegisterClass_DirectorPlayer();
