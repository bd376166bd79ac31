// The shell's game-controller poll: four extended controllers with motion, one poll into the
// input manager's keys and joystick axes; beside the same element reads written straight into
// a key array and an axis table through key codes computed once.
#include <benchmark/benchmark.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <vector>

#include "Classes/iPhone_Sensors.h"
#include "Platform/Host/HostGameController.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"

namespace
{
constexpr int kControllers = 4;

// The class is registered and the derivation table built before Produce asks for the manager by
// its class ID, and the manager is installed before the first poll. The controllers' values are
// set once and not changed again, so the timed polls see steady input.
struct World
{
    InputManager* input = nullptr;
    World()
    {
        InitializeObjectStatics();
        RegisterClass_InputManager();
        Object::BuildDerivationTable();
        input = static_cast<InputManager*>(
            Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kInputManager, input);
        for (int i = 0; i < kControllers; ++i)
        {
            HostGameController* c = HostGameControllerKit::Connect(i, true, true);
            HostExtendedGamepad& pad = *c->GetExtendedGamepad();
            pad.buttonA = {1, true};
            pad.leftThumbstick.SetValue(0.5f, -0.25f);
            c->GetMotion()->userAcceleration = {0.1, 0.2, 0.3};
        }
        OrvexPollGameControllers(); // the one-time set-up and the pause handlers
    }
};

// Both benchmarks go through this one instance, so the controllers are connected once, whichever
// benchmark runs first or alone.
World& Shared()
{
    static World world;
    return world;
}

void BM_PollGameControllers(benchmark::State& state)
{
    World& world = Shared();
    for (auto _ : state)
    {
        OrvexPollGameControllers();
        benchmark::DoNotOptimize(world.input);
    }
    // In the reference's numbering this is buttonA of the first controller, which World sets as
    // pressed.
    benchmark::DoNotOptimize(world.input->GetKey(StringToKeyCode("joystick 1 button 14")));
}
// target: <= 1.5x
BENCHMARK(BM_PollGameControllers);

void BM_PollGameControllers_Reference(benchmark::State& state)
{
    // Called for its effect only: it makes sure the controllers are connected.
    Shared();
    constexpr int kRows = 12, kAxes = 28, kButtons = 20;
    // Indexed by joystick number and button. The names are formatted and looked up here, outside
    // the timed loop.
    static std::array<std::array<int, kButtons>, kRows> codes;
    static std::array<int, 17> anyCodes;
    for (int r = 0; r < kRows; ++r)
        for (int b = 0; b < kButtons; ++b)
        {
            char name[48];
            std::snprintf(name, sizeof name, "joystick %d button %d", r, b);
            codes[r][b] = StringToKeyCode(name);
        }
    for (int b = 0; b < 17; ++b)
        anyCodes[b] = StringToKeyCode("joystick button " + std::to_string(b));
    static std::bitset<kKeyCodeCount> held, down, up;
    static float axes[kRows][kAxes];
    // held still has the previous poll's state when it is tested, so the test must come before the
    // write. A button that stays pressed sets its down bit on the first poll only; later polls
    // find it held already.
    auto key = [](int code, bool pressed) {
        if (pressed)
        {
            if (!held.test(size_t(code)))
                down.set(size_t(code));
            held.set(size_t(code));
        }
        else
        {
            if (held.test(size_t(code)))
                up.set(size_t(code));
            held.reset(size_t(code));
        }
    };
    for (auto _ : state)
    {
        // Gathers each button over all controllers, so a controller with the button up can't
        // release the shared key while another holds it.
        bool any[17] = {};
        const std::vector<HostGameController*>& list = HostGameControllerKit::GetControllers();
        for (size_t i = 0; i < list.size(); ++i)
        {
            // Joystick numbers start at 1 here, so list[0] fills row 1 and row 0 is left alone.
            const int row = int(i) + 1;
            const HostExtendedGamepad& p = *list[i]->GetExtendedGamepad();
            axes[row][0] = p.leftThumbstick.xAxis.value;
            // Vertical stick axes are stored with the sign flipped: the -0.25 set in World becomes
            // 0.25.
            axes[row][1] = -p.leftThumbstick.yAxis.value;
            axes[row][2] = p.rightThumbstick.xAxis.value;
            axes[row][3] = -p.rightThumbstick.yAxis.value;
            const std::pair<int, const HostControllerButton*> buttons[] = {
                {4, &p.dpad.up},       {5, &p.dpad.right},     {6, &p.dpad.down},         {7, &p.dpad.left},
                {14, &p.buttonA},      {13, &p.buttonB},       {12, &p.buttonY},          {15, &p.buttonX},
                {8, &p.leftShoulder},  {9, &p.rightShoulder},  {10, &p.leftTrigger},      {11, &p.rightTrigger}};
            for (const auto& [b, element] : buttons)
            {
                key(codes[row][b], element->isPressed);
                any[b] = any[b] || element->isPressed;
                // The axis with the button's own number gets only 0 or 1: a trigger at 0.3 is
                // stored as 1.
                axes[row][b] = element->value != 0 ? 1.0f : 0.0f;
            }
            const HostControllerMotion& m = *list[i]->GetMotion();
            const double values[] = {m.gravity.x,          m.gravity.y,          m.gravity.z,
                                     m.userAcceleration.x, m.userAcceleration.y, m.userAcceleration.z,
                                     m.rotationRate.x,     m.rotationRate.y,     m.rotationRate.z,
                                     m.attitude.x,         m.attitude.y,         m.attitude.z,
                                     m.attitude.w};
            // The 13 motion values go to axes 15 to 27, the last of the 28 columns. They are
            // written after the buttons, so axis 15 ends the poll holding gravity.x.
            for (int a = 0; a < 13; ++a)
                axes[row][15 + a] = float(values[a]);
            key(codes[row][0], false);
        }
        // Runs after the controller loop, when any is complete. No button in the table is numbered
        // 0 or 16, so those two shared keys are sent as released.
        for (int b = 0; b < 17; ++b)
            key(anyCodes[b], any[b]);
        benchmark::DoNotOptimize(axes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PollGameControllers_Reference);
} // namespace
