/*
 * Completes a list of input axes from a small table of key names and response values, leaving
 * alone an axis whose name is already in the list.
 */
#include "Tools/SampleData/SampleInputAxes.h"

#include <algorithm>

#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"

void AddUINavigationAxes(std::vector<InputAxis>& axes)
{
    struct Navigation
    {
        const char* name;
        const char* positive;
        const char* negative;
        float gravity, sensitivity;
        bool snap;
    };
    // Arrows ease like the default movement axes; the buttons act at once.
    const Navigation kAxes[] = {
        {"Horizontal", "right", "left", 3, 3, true},
        {"Vertical", "up", "down", 3, 3, true},
        {"Submit", "return", "", 1000, 1000, false},
        {"Cancel", "escape", "", 1000, 1000, false},
    };
    for (const Navigation& n : kAxes)
    {
        // Looks at the list as it now stands, so a second call adds nothing. An axis of the same
        // name keeps its own keys and values, even if they differ from the table's.
        if (std::any_of(axes.begin(), axes.end(), [&](const InputAxis& a) { return a.GetName() == n.name; }))
            continue;
        InputAxis axis(n.name);
        axis.positiveButton = StringToKeyCode(n.positive);
        axis.negativeButton = StringToKeyCode(n.negative);
        axis.gravity = n.gravity;
        axis.sensitivity = n.sensitivity;
        axis.snap = n.snap;
        axes.push_back(axis);
    }
}
