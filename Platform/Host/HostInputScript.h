#pragma once
// Timed input for headless runs (--script FILE). One event per line, each starting with
// the frame it belongs to; '#' starts a comment. Frames are numbered from 0 in the order the
// player runs them, as --frames counts them and --dump-frames names them (frame-NNNNN.png):
// the events of frame N come just before frame N is drawn, and a frame of a paused or
// inactive application draws nothing and leaves no file.
//
//   FRAME t ID PHASE X Y [TYPE]   a touch: ID any integer naming the finger, PHASE began,
//                                 moved, stationary, ended, cancelled or 0..4, X Y window
//                                 points, TYPE direct, indirect, stylus or 0..2
//   FRAME resign | active | background | foreground | memory
//   FRAME orientation O           the device turns to interface orientation O (1..4)
//   FRAME url URL                 the application is asked to open URL
//   FRAME quit [CODE]             the application terminates with CODE (default 0)
//   FRAME movie FILE [cancelOnTouch]
//                                 FILE, a file inside the application bundle, plays full
//                                 screen through the movie player the shell installs
//                                 (SetHostScriptMoviePlayer); with cancelOnTouch a touch that
//                                 ends stops it
//
// The on-screen keyboard's lines act on the key window's first responder and do nothing when
// there is none (HostKeyboard.h):
//
//   FRAME keyboard text TEXT      TEXT, the rest of the line after one blank, typed at the
//                                 end of the input's text
//   FRAME keyboard done           the Done item of the toolbar over the keyboard is tapped
//   FRAME keyboard cancel         its Cancel item is tapped
//   FRAME keyboard return         the return key is pressed
//   FRAME keyboard hide           the user swipes the keyboard away
//
// Motion and game controllers (HostMotion.h, HostGameController.h); the frame waits until the
// accelerometer's handler has run on its queue:
//
//   FRAME accel X Y Z             an accelerometer sample in the device's frame, in g
//   FRAME controller I connect extended|gamepad [motion]
//                                 controller I (any whole number naming it) connects with that
//                                 profile, and motion when asked; the list keeps connect order
//   FRAME controller I press|release up|right|down|left|a|b|x|y|l1|r1|l2|r2
//                                 a button (l2 and r2 are the triggers, extended profile only)
//   FRAME controller I stick left|right X Y
//                                 a thumbstick of the extended profile, each axis -1 to 1
//   FRAME controller I dpad X Y   the direction pad's axes, each -1 to 1
//   FRAME controller I pause      the pause button is pressed
//   FRAME controller I disconnect
//
// Lines for a controller that is not connected do nothing.
//
// Hardware keys, fed into the engine's key state (HostScriptKeys below), which the key-driven
// input axes read with their smoothing:
//
//   FRAME key NAME down|up        the key of the engine's name ("up", "left shift", "space")
//                                 goes down or up; an unknown name fails the parse
//
// Events of one frame run in file order. Lines must come in frame order.
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "Platform/Host/HostTouch.h"
#include "Runtime/Core/Containers/EngineString.h"

enum HostScriptEventKind : int
{
    kHostScriptTouch,
    kHostScriptResign,
    kHostScriptBecomeActive,
    kHostScriptBackground,
    kHostScriptForeground,
    kHostScriptMemoryWarning,
    kHostScriptOrientation,
    kHostScriptOpenURL,
    kHostScriptQuit,
    kHostScriptKeyboard,
    kHostScriptAccelerometer,
    kHostScriptController,
    kHostScriptKey,
    kHostScriptMovie,
};

enum HostScriptControllerAction : int
{
    kHostControllerConnect,
    kHostControllerPress,
    kHostControllerRelease,
    kHostControllerStick,
    kHostControllerDpad,
    kHostControllerPause,
    kHostControllerDisconnect,
};

/// The buttons of press and release, in the order the script names them.
enum HostScriptControllerButton : int
{
    kHostButtonUp,
    kHostButtonRight,
    kHostButtonDown,
    kHostButtonLeft,
    kHostButtonA,
    kHostButtonB,
    kHostButtonX,
    kHostButtonY,
    kHostButtonL1,
    kHostButtonR1,
    kHostButtonL2,
    kHostButtonR2,
};

enum HostScriptKeyboardAction : int
{
    kHostKeyboardText,
    kHostKeyboardDone,
    kHostKeyboardCancel,
    kHostKeyboardReturn,
    kHostKeyboardHide,
};

struct HostScriptEvent
{
    uint64_t frame = 0;
    HostScriptEventKind kind = kHostScriptTouch;
    int touchID = 0;
    HostTouchPhase phase = kHostTouchBegan;
    HostTouchType type = kHostTouchDirect;
    double x = 0, y = 0, z = 0;
    int value = 0; ///< orientation, exit code, HostScriptKeyboardAction, the controller's id, the key code or cancelOnTouch
    int action = 0;  ///< HostScriptControllerAction; 1 key down, 0 key up
    int element = 0; ///< HostScriptControllerButton; 0 left, 1 right stick; 1 extended profile
    bool motion = false;
    EngineString text; ///< URL, typed text or the movie's file
};

/// How key lines reach the engine: its key code of a name (0 for none) and its key state.
/// The player installs the engine's; without them a key line fails the parse.
struct HostScriptKeys
{
    int (*codeOfName)(const char* name) = nullptr;
    void (*setKeyState)(int code, int down) = nullptr;
};
void SetHostScriptKeys(const HostScriptKeys& keys);

/// What a movie line calls: the file's path inside the bundle and whether a touch cancels.
typedef void (*HostScriptMoviePlayer)(const char* path, bool cancelOnTouch);
void SetHostScriptMoviePlayer(HostScriptMoviePlayer play);

/// Parses text; false (logged with source and line) on the first bad line, with out
/// holding the events before it.
bool ParseHostInputScript(std::string_view text, const char* source, std::vector<HostScriptEvent>& out);
/// The same from a file of at most 1 MiB.
bool LoadHostInputScript(const char* path, std::vector<HostScriptEvent>& out);

class HostApplication;

/// Plays a script into the application: touches into the key window, life-cycle events
/// into the application object.
class HostInputScriptPlayer
{
public:
    explicit HostInputScriptPlayer(std::vector<HostScriptEvent> events) : m_Events(std::move(events)) {}
    /// Runs every event of frames up to frame that has not run yet.
    void RunFrame(HostApplication& app, uint64_t frame);
    bool IsFinished() const { return m_Next >= m_Events.size(); }
    /// The touches still down, in the order they began.
    HostTouchSet GetActiveTouches() const;
    /// Acts out one controller line on the controller kit.
    static void RunController(const HostScriptEvent& e);
    /// Acts out one key line on the engine's key state.
    static void RunKey(const HostScriptEvent& e);

private:
    void RunTouch(const HostScriptEvent& e, double now);
    static void RunKeyboard(const HostScriptEvent& e);

    std::vector<HostScriptEvent> m_Events;
    size_t m_Next = 0;
    std::vector<std::pair<int, HostTouchRef>> m_Touches; ///< by script ID, in began order
};
