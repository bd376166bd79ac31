#pragma once
// The shell's side of the on-screen keyboard, as far as the life cycle and rotations touch
// it: the delegate is created at launch, rotations bracket its re-layout, and the repaint
// shows a keyboard the engine asked for.

class KeyboardDelegate
{
public:
    static void Initialize();
    static bool IsInitialized();
    static void StartReorientation();
    static void FinishReorientation();
    static int GetReorientationDepth();
};

extern "C" {
/// Shows the keyboard when the engine asked for one (once per request).
void OrvexShowPendingKeyboard();
void OrvexKeyboardShow();
}

/// How many times the keyboard was shown.
int GetKeyboardShowCount();
