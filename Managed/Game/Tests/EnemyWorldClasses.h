#pragma once
// The classes an enemy stands on beside the script managers' and the physics world's: its
// renderers, emitter, agent with its navigation mesh, legacy animation and audio; and their
// message handlers, registered before the handlers resolve. Shared by the enemy tests and the
// chase benchmark.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"

inline void RegisterEnemyWorldClasses()
{
    RegisterClass_MeshFilter();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
    RegisterClass_ParticleEmitter();
    RegisterClass_EllipsoidParticleEmitter();
    RegisterClass_NavMeshData();
    RegisterClass_NavMeshAgent();
    RegisterClass_AnimationClip();
    RegisterClass_Animation();
    RegisterClass_AudioClip();
    RegisterClass_AudioSource();
}

/// The Animation class's initialisation also makes its manager: CleanupClass_Animation ends it.
inline void InitializeEnemyWorldClasses()
{
    InitializeClass_NavMeshAgent();
    InitializeClass_Renderer();
    InitializeClass_MeshFilter();
    InitializeClass_MeshRenderer();
    InitializeClass_Animation();
}
