#pragma once
// SceneLoader: at Start loads "Level1" additively through SceneManager.LoadSceneAsync and
// polls the operation each Update; once it is done and the other scripts have had their
// frames, loads it again in place of every open scene. Keeps its own GameObject through
// that load and logs each step, the frames a load took and the active scene's name.
#include <cstdint>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct SceneLoader : OrvexEngine::MonoBehaviour
{
    OrvexEngine::AsyncOperation* m_Loading;
    int32_t m_Stage;
    int32_t m_Frames;      ///< Updates since Start
    int32_t m_LoadStarted; ///< m_Frames when the running load began
};

void DeclareSceneLoader(QuarnImage* image);
