#pragma once
// Key codes and their names. One number space holds keyboard keys, mouse buttons
// (323..329) and joystick buttons (330..569); names are what stored axes and scripts use.
#include <string>

inline constexpr int kKeyCodeCount = 570;
inline constexpr int kKeyMouse0 = 323;
inline constexpr int kKeyJoystickButton0 = 330;
/// Joystick N (1..11), button B (0..19): kKeyFirstPerJoystickButton + 20 * (N - 1) + B.
inline constexpr int kKeyFirstPerJoystickButton = 350;

/// Builds the name-to-code map (class initialisation of the input manager).
void InitializeKeyNames();
/// Destroys it (class clean-up).
void CleanupKeyNames();

/// Case-sensitive; 0 for the empty name and for names no key has.
int StringToKeyCode(const std::string& name);
/// The empty name for codes without a key and for codes outside 0..569.
const std::string& KeyCodeToString(int code);
