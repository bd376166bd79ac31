#pragma once
// A ground box with capsule characters on real CharacterControllers, a main camera, the
// default input axes plus the snap button ("left ctrl"), keys pressed by name, and frames run
// as the player runs them: time, input, the fixed steps (FixedUpdate scripts and their fixed
// waits), Update, the delayed calls and LateUpdate.
#include "Managed/Game/Tests/GameScene.h"

class Camera;

class CharacterSceneTest : public GameSceneTest
{
protected:
    static constexpr double kStep = 1.0 / 64; ///< the frame and the fixed step, exact in binary: one fixed step a frame

    void SetUp() override;
    /// A capsule of radius 0.5 and height 2 standing with its feet at the point.
    GameObject& MakeCharacter(const Vector3f& feet);
    /// The main camera at the position, turned by the Euler angles in degrees.
    GameObject& MakeMainCamera(const Vector3f& position, const Vector3f& angles);
    /// The key of the engine's name ("up", "space", "left shift") held or released.
    void Key(const char* name, bool down);
    /// One frame of kStep.
    void Step();
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Step();
    }

    GameObject* m_Ground = nullptr;
};
