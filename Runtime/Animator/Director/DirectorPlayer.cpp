#include "Runtime/Animator/Director/DirectorPlayer.h"

#include "Runtime/Animator/Director/DirectorGraph.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(DirectorPlayer, Behaviour)

DirectorPlayer::DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void DirectorPlayer::Stop()
{
    ReleaseDirectorGraph(m_Graph);
    m_Graph = nullptr;
}
