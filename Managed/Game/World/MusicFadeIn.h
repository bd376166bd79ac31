#pragma once
// MusicFadeIn: raises its music source's volume by 0.05 twenty times, one second apart from
// its start (the engine clamps the volume to 1).
#include "Managed/OrvexEngine/AudioSource.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct MusicFadeIn : OrvexEngine::MonoBehaviour
{
    OrvexEngine::AudioSource* music;
};

inline constexpr int kMusicFadeSteps = 20;
inline constexpr float kMusicFadeStep = 0.05f;
inline constexpr float kMusicFadeInterval = 1.0f;

void DeclareMusicFadeIn(QuarnImage* image);
} // namespace Game
