/*
 * Plays a playable tree by building a graph around its root and handing that graph to the director
 * manager. The player owns one graph at a time: Play stops the old one before it makes the next,
 * and SetTime and GetTime work on the current one. Later the manager passes the phase's bindings
 * to the static ProcessGraphs, which walks each bound root.
 */
#include "Runtime/Animator/Director/DirectorPlayer.h"

#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(DirectorPlayer, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(DirectorPlayer)

DirectorPlayer::DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void DirectorPlayer::CleanupBeforeDestroy()
{
    GetDirectorManager().RemovePlayer(this);
    Stop();
    Super::CleanupBeforeDestroy();
}

void DirectorPlayer::CollectPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests)
{
    requests.push_back(DirectorPhaseRequest{&DirectorPlayer::ProcessGraphs, kDirectorPhaseUpdate});
}

void DirectorPlayer::SetTime(double time)
{
    if (m_Graph)
        m_Graph->SetTime(time);
}

double DirectorPlayer::GetTime() const
{
    return m_Graph ? m_Graph->GetTime() : 0.0;
}

void DirectorPlayer::Play(Playable* root, ScriptingObjectPtr userObject)
{
    Stop();
    m_Graph = NewDirectorGraph();
    // Time mode and phase come before Register, which files the graph in the manager's lists by
    // them.
    m_Graph->SetTimeMode(GetTimeMode());
    ApplyUpdatePhase();
    m_Graph->Bind(root, this, -1, userObject);
    m_Graph->Register();
}

void DirectorPlayer::Stop()
{
    if (!m_Graph)
        return;
    m_Graph->Release();
    m_Graph = nullptr;
}

void DirectorPlayer::ApplyUpdatePhase()
{
    if (m_Graph)
        m_Graph->SetUpdatePhase(kDirectorPhaseUpdate);
}

void DirectorPlayer::ProcessGraphs(dynamic_array<DirectorBinding>& bindings)
{
    // By index: a script callback may register another graph into this very list.
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        PrefetchBindingsAhead(bindings.data(), i, bindings.size());
        // A copy, not a reference: if a callback grows the list during Visit, its storage may
        // move.
        const DirectorBinding binding = bindings[i];
        GraphVisitor visitor = GraphVisitor::Process();
        visitor.Visit(binding.graph->frameInfo, binding.root, nullptr, binding.player,
                      reinterpret_cast<void*>(intptr_t(binding.outputPort)), nullptr, 1.0f);
    }
}
