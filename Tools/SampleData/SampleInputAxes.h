#pragma once
// The input axes the UI's navigation reads by name: settings that list their own axes get
// the ones they lack.
#include <vector>

class InputAxis;

/// Adds "Horizontal" (the arrow keys right and left), "Vertical" (up and down), "Submit"
/// (return) and "Cancel" (escape), each only when no axis of that name is there.
void AddUINavigationAxes(std::vector<InputAxis>& axes);
