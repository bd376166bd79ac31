// The control road of a 200-part build: each iteration broadcasts one command with its pressed
// flag (alternating) from the build root through the bridge, where every hinge motor part's
// handler stores its target velocity, and then runs one Update pass of the behaviours, where
// each part's ApplyMotor writes its motor to its hinge. Against the same 200 hinges given the
// same motors by a plain native loop. Both count the motors written and sum their targets.
#include <benchmark/benchmark.h>

#include <vector>

#include "Managed/Game/Build/MotorParts.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Physics/HingeJoint.h"
#include "bench/BenchBuildWorld.h"

namespace
{
constexpr int kParts = 200;

void RegisterBuildClasses()
{
    RegisterClass_HingeJoint();
}

/// A kinematic build root with 200 hinge motor parts on it, rigged as a run starts.
struct MotorBuild : BenchBuildWorld
{
    MotorBuild() : BenchBuildWorld(&RegisterBuildClasses)
    {
        ScriptingClassPtr klass = FindScriptingClass(kGameAssemblyName, "", "HingeMotorPart");
        for (int i = 0; i < kParts; ++i)
        {
            const Vector3f at(float(i % 20) * 2.0f, 1.0f, float(i / 20) * 2.0f);
            GameObject& part = physicsworld::MakeGameObject(made, "HingeMotor", at, &root->GetTransform());
            physicsworld::MakeGameObject(made, GameLiterals::kNameStator, at, &part.GetTransform());
            GameObject& rotor = physicsworld::MakeGameObject(made, GameLiterals::kNameRotor, at, &part.GetTransform());
            physicsworld::AddComponent<BoxCollider>(rotor).SetSize(Vector3f(0.5f, 0.5f, 0.5f));
            MonoBehaviour& script = AddScriptComponent(part, klass);
            reinterpret_cast<Game::HingeMotorPart*>(script.GetInstance())->axis = OrvexEngine::Vector3{0, 0, 1};
            rotors.push_back(&rotor);
        }
        GetBehaviourManager().Update();
        Scripting::BroadcastMessage(*root, "OnRunStart", nullptr);
        for (GameObject* rotor : rotors)
            hinges.push_back(static_cast<HingeJoint*>(rotor->FindComponentOfExactClass(ClassID(HingeJoint))));
    }
    double SumOfTargets() const
    {
        double sum = 0;
        for (HingeJoint* hinge : hinges)
            sum += hinge ? hinge->GetMotor().targetVelocity : 0.0;
        return sum;
    }
    std::vector<GameObject*> rotors;
    std::vector<HingeJoint*> hinges;
};

void Label(benchmark::State& state, const MotorBuild& build, int64_t written, double targets)
{
    state.counters["motors_per_iteration"] = double(written) / double(state.iterations());
    state.SetLabel("hinges " + std::to_string(build.hinges.size()) + ", target sum " + std::to_string(targets));
}

void BM_MotorCommands(benchmark::State& state)
{
    MotorBuild build;
    bool pressed = false;
    double targets = 0;
    for (auto _ : state)
    {
        pressed = !pressed;
        ScriptingObjectPtr flag = quarn_value_box(quarn_corlib().booleanClass, &pressed);
        Scripting::BroadcastMessage(*build.root, GameLiterals::kCommand3, flag);
        GetBehaviourManager().Update();
        targets += build.hinges.front()->GetMotor().targetVelocity;
    }
    Label(state, build, int64_t(state.iterations()) * kParts, build.SumOfTargets());
    benchmark::DoNotOptimize(targets);
}

void BM_MotorCommands_Reference(benchmark::State& state)
{
    MotorBuild build;
    bool pressed = false;
    double targets = 0;
    for (auto _ : state)
    {
        pressed = !pressed;
        JointMotor motor;
        motor.targetVelocity = pressed ? 50.0f : 0.0f;
        motor.force = Game::kHingeMotorForce;
        for (HingeJoint* hinge : build.hinges)
            hinge->SetMotor(motor);
        targets += build.hinges.front()->GetMotor().targetVelocity;
    }
    Label(state, build, int64_t(state.iterations()) * kParts, build.SumOfTargets());
    benchmark::DoNotOptimize(targets);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_MotorCommands);
// reference: the same 200 motors written to their hinges by a plain native loop
BENCHMARK(BM_MotorCommands_Reference);
