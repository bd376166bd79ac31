#pragma once
// The graph a director player owns while it plays: only its release so far; the clock,
// binding and registration come with the animator.
struct DirectorGraph
{
    bool registered = false;
    bool released = false;
};

/// Marks the graph released and frees it (label Director): nothing is registered yet that
/// would hold it until the next phase.
void ReleaseDirectorGraph(DirectorGraph* graph);
