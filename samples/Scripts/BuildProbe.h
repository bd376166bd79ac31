#pragma once
// BuildProbe: watches the build editor of the game bundle's first level, in LateUpdate. At frame
// 1 it logs where the editor's camera draws each of the build root's connectors (pixels from the
// bottom left). In edit mode, whenever the build's transform count changes with no ghost out,
// it logs the build: every active transform below the root with its world position and angles.
// On the first run frame it logs whether the root is kinematic and, for each wheel part,
// whether its hinge uses its motor; on every run frame the first wheel's motor as its joint
// holds it. When the build is logged in the scene's second load it logs "BuildProbe: done".
// Once the palette holds a button per part it logs the part and ghost counts, the buttons'
// labels in order and the names of the sprites their icons show ("none" without one); whenever
// the editor's part icon shows another sprite it logs that sprite's name. In browse mode, on
// opening and whenever the entries change, it logs the entries' labels in order and, for each
// entry, the screen rectangles (pixels from the bottom left) of its thumbnail, load and delete
// controls and its thumbnail's size; after listsUntilDone such logs (0: never) it logs
// "BuildProbe: done".
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct BuildProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::MonoBehaviour* controller; ///< the BuildController
    int32_t m_Frames;
    int32_t m_LoggedCount;
    int32_t m_RunFrames;
    int32_t listsUntilDone;
    int32_t m_Lists;
    bool m_Browsing;
    QuarnString* m_LastList; ///< the labels last logged
    bool m_PaletteLogged;
    OrvexEngine::Object* m_PartIconSprite; ///< the sprite the part icon showed last
};

void DeclareBuildProbe(QuarnImage* image);
