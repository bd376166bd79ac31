/*
 * Turns a text script of timed input into events and plays them back frame by frame. Loading reads
 * the file, cuts it into lines and words, and hands each line to the parser for its command, which
 * either fills one event or gives a reason that is logged and stops the parse. The events keep the
 * script's order, with frame numbers that never go back, and playback depends on that because it
 * stops at the first event of a later frame. Two process-wide hooks are shared by both halves: the
 * key hooks must be set before a script with key lines is parsed, the movie player only before its
 * line is played.
 */
#include "Platform/Host/HostInputScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostGameController.h"
#include "Platform/Host/HostKeyValueFile.h"
#include "Platform/Host/HostKeyboard.h"
#include "Platform/Host/HostWindow.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// The size limit in bytes, 1048576. LoadHostInputScript spells it out as "1 MiB" in its message,
// so change both together.
constexpr size_t kMaxScriptBytes = 1 << 20;

// Used at two moments: ParseKey calls codeOfName while parsing, RunKey calls setKeyState during
// playback. There is no lock around either hook.
HostScriptKeys s_ScriptKeys;
HostScriptMoviePlayer s_MoviePlayer = nullptr;

// The words are views into the line, not copies, so they must not outlive the script text;
// TypedText also needs this to work out where a word stands in its line. A carriage return counts
// as a blank, so lines ending in CR LF give no stray word.
std::vector<std::string_view> SplitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Takes the whole word or nothing: "12x" stops at the x, so *end is not zero and the word is
// refused. The copy supplies the terminating zero that strtoll needs and a view lacks. errno is
// cleared first because strtoll sets it on overflow but never resets it. On failure out is left
// alone.
bool ParseInteger(std::string_view word, long long minValue, long long maxValue, long long& out)
{
    EngineString s(word);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end || errno || v < minValue || v > maxValue)
        return false;
    out = v;
    return true;
}

// strtod also accepts "nan" and "inf", and turns an overflow such as 1e999 into infinity; the
// isfinite test refuses all three. On failure out is left alone.
bool ParseCoordinate(std::string_view word, double& out)
{
    EngineString s(word);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || !std::isfinite(v) || std::fabs(v) > 1e7)
        return false;
    out = v;
    return true;
}

// Accepts either a name or its position in the list: with kPhaseNames both "moved" and "1" give 1,
// while "5" is refused because the last position is 4.
template <size_t N>
bool ParseName(std::string_view word, const char* const (&names)[N], int& out)
{
    for (size_t i = 0; i < N; ++i)
        if (word == names[i])
        {
            out = int(i);
            return true;
        }
    long long v;
    if (!ParseInteger(word, 0, N - 1, v))
        return false;
    out = int(v);
    return true;
}

// In these lists the order is the meaning. A word's position is stored in the event and later cast
// to the matching enum or, for buttons, used as an index in ButtonOf, so a new entry must go to
// the same place in all of them.
const char* const kPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
const char* const kTypeNames[] = {"direct", "indirect", "stylus"};
const char* const kKeyboardActions[] = {"text", "done", "cancel", "return", "hide"};
const char* const kControllerActions[] = {"connect", "press", "release", "stick", "dpad", "pause", "disconnect"};
const char* const kControllerButtons[] = {"up", "right", "down", "left", "a",  "b",
                                          "x",  "y",     "l1",   "r1",   "l2", "r2"};

// Lets a parser set the reason and return false in one statement. The text must not be empty,
// since ParseHostInputScript recognises a bad line by a non-empty reason.
bool Refuse(std::string& why, std::string text)
{
    why = std::move(text);
    return false;
}

/// The word as the message shows it: quoted, a long one cut.
std::string Quoted(std::string_view word)
{
    // Counted in bytes: a word of 40 is shown whole, one of 41 loses its last byte and gains the
    // dots.
    constexpr size_t kShown = 40;
    return "'" + std::string(word.substr(0, kShown)) + (word.size() > kShown ? "...'" : "'");
}

// Expects the frame and the command in w[0] and w[1], which ParseLine has checked; with fewer than
// two words the unsigned subtraction would wrap. "5 t 1 began 10 20" has six words, so args is 4
// and the type stays 0, direct.
bool ParseTouch(const std::vector<std::string_view>& w, HostScriptEvent& e, std::string& why)
{
    e.kind = kHostScriptTouch;
    const size_t args = w.size() - 2;
    if (args != 4 && args != 5)
        return Refuse(why, "a touch is: t ID PHASE X Y [TYPE]");
    long long id;
    int phase, type = 0;
    if (!ParseInteger(w[2], -(1LL << 31), (1LL << 31) - 1, id))
        return Refuse(why, "the touch ID " + Quoted(w[2]) + " is not a whole number from -2147483648 to 2147483647");
    if (!ParseName(w[3], kPhaseNames, phase))
        return Refuse(why, "the touch PHASE " + Quoted(w[3]) + " is not began, moved, stationary, ended, cancelled or 0 to 4");
    // Word 4 is X and word 5 is Y; the argument count above guarantees that both exist.
    for (size_t i : {size_t(4), size_t(5)})
        if (!ParseCoordinate(w[i], i == 4 ? e.x : e.y))
            return Refuse(why, std::string("the touch ") + (i == 4 ? "X " : "Y ") + Quoted(w[i]) +
                                   " is not a number of window points within 10000000 of 0");
    if (args == 5 && !ParseName(w[6], kTypeNames, type))
        return Refuse(why, "the touch TYPE " + Quoted(w[6]) + " is not direct, indirect, stylus or 0 to 2");
    e.touchID = int(id);
    e.phase = HostTouchPhase(phase);
    e.type = HostTouchType(type);
    return true;
}

/// The text after "text" and the one blank that follows it, up to the end of the line.
std::string_view TypedText(std::string_view line, std::string_view textWord)
{
    // textWord must be a view into line, or the pointer difference means nothing. In "3 keyboard
    // text  hi" the word ends at offset 15, so the typed text starts at 16 and keeps the second
    // blank: " hi". When nothing follows the word, start lies past the end and the result is
    // empty.
    size_t start = size_t(textWord.data() + textWord.size() - line.data()) + 1;
    std::string_view rest = start < line.size() ? line.substr(start) : std::string_view();
    // Lines are split at the newline alone, so a CR LF ending would otherwise be typed as part of
    // the text.
    if (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    return rest;
}

// Needs the raw line as well as the words, because splitting loses the blanks inside the typed
// text.
bool ParseKeyboard(std::string_view line, const std::vector<std::string_view>& w, HostScriptEvent& e, std::string& why)
{
    e.kind = kHostScriptKeyboard;
    int action;
    // ParseName would also take a number here, so the word is compared with the name found: "text"
    // passes, "0" does not. The size test has to come first, as w[2] may not exist.
    if (w.size() < 3 || !ParseName(w[2], kKeyboardActions, action) || (w[2] != kKeyboardActions[action]))
        return Refuse(why, "a keyboard event is text TEXT, done, cancel, return or hide");
    e.value = action;
    if (action == kHostKeyboardText)
    {
        // A fourth word is required, so text made only of blanks is refused.
        if (w.size() < 4)
            return Refuse(why, "keyboard text takes the text to type");
        e.text = EngineString(TypedText(line, w[2]));
        return true;
    }
    return w.size() == 3 || Refuse(why, std::string("keyboard ") + kKeyboardActions[action] + " takes no arguments");
}

/// A name of the list, not its number.
template <size_t N>
bool ParseWord(std::string_view word, const char* const (&names)[N], int& out)
{
    return ParseName(word, names, out) && word == names[out];
}

// Both ends are allowed. out may already hold the value when this returns false, which does no
// harm because a refused line's event is thrown away.
bool ParseAxis(std::string_view word, double& out)
{
    return ParseCoordinate(word, out) && out >= -1 && out <= 1;
}

// The components go straight into x, y and z of the event through the pointer table, with a
// tighter bound than the 10000000 of ParseCoordinate.
bool ParseAccelerometer(const std::vector<std::string_view>& w, HostScriptEvent& e, std::string& why)
{
    e.kind = kHostScriptAccelerometer;
    if (w.size() != 5)
        return Refuse(why, "accel takes X Y Z");
    double* const out[] = {&e.x, &e.y, &e.z};
    for (size_t i = 0; i < 3; ++i)
        if (!ParseCoordinate(w[i + 2], *out[i]) || std::fabs(*out[i]) > 1000)
            return Refuse(why, "the acceleration " + Quoted(w[i + 2]) + " is not a number of g within 1000 of 0");
    return true;
}

// What element holds depends on the action, and RunController reads it back the same way: for
// connect 1 means extended, for stick 1 means right, and for press and release it is the position
// in kControllerButtons.
bool ParseController(const std::vector<std::string_view>& w, HostScriptEvent& e, std::string& why)
{
    e.kind = kHostScriptController;
    long long id;
    if (w.size() < 4 || !ParseInteger(w[2], -(1LL << 31), (1LL << 31) - 1, id))
        return Refuse(why, "a controller line is: controller I ACTION ...");
    e.value = int(id);
    if (!ParseWord(w[3], kControllerActions, e.action))
        return Refuse(why, "the controller action " + Quoted(w[3]) +
                               " is not connect, press, release, stick, dpad, pause or disconnect");
    const size_t args = w.size() - 4;
    switch (HostScriptControllerAction(e.action))
    {
    case kHostControllerConnect:
        // The count is tested first so that w[4], and then w[5], are read only when they exist.
        if ((args != 1 && args != 2) || (w[4] != "extended" && w[4] != "gamepad") || (args == 2 && w[5] != "motion"))
            return Refuse(why, "connect takes extended or gamepad, then motion if it has motion");
        e.element = w[4] == "extended" ? 1 : 0;
        e.motion = args == 2;
        return true;
    case kHostControllerPress:
    case kHostControllerRelease:
        if (args != 1 || !ParseWord(w[4], kControllerButtons, e.element))
            return Refuse(why, "press and release take up, right, down, left, a, b, x, y, l1, r1, l2 or r2");
        return true;
    case kHostControllerStick:
        if (args != 3 || (w[4] != "left" && w[4] != "right"))
            return Refuse(why, "stick takes left or right, then X and Y");
        e.element = w[4] == "right" ? 1 : 0;
        if (!ParseAxis(w[5], e.x) || !ParseAxis(w[6], e.y))
            return Refuse(why, "a stick's X and Y are numbers from -1 to 1");
        return true;
    case kHostControllerDpad:
        if (args != 2 || !ParseAxis(w[4], e.x) || !ParseAxis(w[5], e.y))
            return Refuse(why, "dpad takes X and Y, numbers from -1 to 1");
        return true;
    case kHostControllerPause:
    case kHostControllerDisconnect:
        return args == 0 || Refuse(why, std::string(kControllerActions[e.action]) + " takes no arguments");
    }
    return true;
}

/// "key NAME down|up": the name may hold blanks ("left shift").
bool ParseKey(const std::vector<std::string_view>& w, HostScriptEvent& e, std::string& why)
{
    e.kind = kHostScriptKey;
    if (w.size() < 4 || (w.back() != "down" && w.back() != "up"))
        return Refuse(why, "key takes a key name and down or up");
    // The name is every word between the command and the last one, joined by single blanks. For "7
    // key left shift down" the loop adds w[3] and stops before w[4], giving "left shift" however
    // many blanks the script had.
    EngineString name(w[2]);
    for (size_t i = 3; i + 1 < w.size(); ++i)
        name += " " + EngineString(w[i]);
    // Names are resolved to codes while parsing, so a script with key lines is refused if it is
    // loaded before SetHostScriptKeys has supplied both functions.
    if (!s_ScriptKeys.codeOfName || !s_ScriptKeys.setKeyState)
        return Refuse(why, "keys are not available");
    // Code 0 is reserved for a name the hook doesn't know, so no real key can use it.
    e.value = s_ScriptKeys.codeOfName(name.c_str());
    if (e.value == 0)
        return Refuse(why, "unknown key \"" + std::string(name.c_str()) + "\"");
    e.action = w.back() == "down" ? 1 : 0;
    return true;
}

// Reads the frame number, then picks the parser by the second word. It returns true only for a
// complete event; otherwise why holds the reason and e may be partly filled.
bool ParseLine(std::string_view line, const std::vector<std::string_view>& w, HostScriptEvent& e, std::string& why)
{
    long long frame;
    if (!ParseInteger(w[0], 0, (1LL << 40), frame))
        return Refuse(why, "the frame number is not a whole number");
    e.frame = uint64_t(frame);
    if (w.size() < 2)
        return Refuse(why, "an event is missing");
    const std::string_view cmd = w[1];
    const size_t args = w.size() - 2;
    struct Simple
    {
        const char* name;
        HostScriptEventKind kind;
    };
    // The commands that are complete without arguments; one more of this sort needs a row here and
    // a case in RunFrame.
    static const Simple kSimple[] = {
        {"resign", kHostScriptResign}, {"active", kHostScriptBecomeActive}, {"background", kHostScriptBackground},
        {"foreground", kHostScriptForeground}, {"memory", kHostScriptMemoryWarning}};
    for (const Simple& s : kSimple)
        if (cmd == s.name)
        {
            e.kind = s.kind;
            return args == 0 || Refuse(why, "the event takes no arguments");
        }
    if (cmd == "t")
        return ParseTouch(w, e, why);
    if (cmd == "orientation")
    {
        long long o;
        e.kind = kHostScriptOrientation;
        if (args != 1 || !ParseInteger(w[2], 1, 4, o))
            return Refuse(why, "an orientation is 1 to 4");
        e.value = int(o);
        return true;
    }
    if (cmd == "url")
    {
        e.kind = kHostScriptOpenURL;
        if (args != 1)
            return Refuse(why, "url takes one URL");
        e.text = EngineString(w[2]);
        return true;
    }
    if (cmd == "movie")
    {
        e.kind = kHostScriptMovie;
        if (args < 1 || args > 2 || (args == 2 && w[3] != "cancelOnTouch"))
            return Refuse(why, "movie takes a file of the bundle and optionally cancelOnTouch");
        // RunFrame appends this name to the bundle's path, so it is checked here, before an event
        // exists.
        if (!HostBundle::IsValidResourceName(w[2]))
            return Refuse(why, "the movie must be a file inside the bundle");
        e.text = EngineString(w[2]);
        e.value = args == 2 ? 1 : 0;
        return true;
    }
    if (cmd == "keyboard")
        return ParseKeyboard(line, w, e, why);
    if (cmd == "accel")
        return ParseAccelerometer(w, e, why);
    if (cmd == "controller")
        return ParseController(w, e, why);
    if (cmd == "key")
        return ParseKey(w, e, why);
    if (cmd == "quit")
    {
        // Stays 0 when the script gives no code, so a plain "quit" ends with exit code 0.
        long long code = 0;
        e.kind = kHostScriptQuit;
        if (args > 1 || (args == 1 && !ParseInteger(w[2], 0, 255, code)))
            return Refuse(why, "quit takes an exit code of 0 to 255");
        e.value = int(code);
        return true;
    }
    return Refuse(why, "unknown event");
}
} // namespace

// Replaces both functions at once with a copy of the structure; codes already stored in parsed
// events are not looked up again.
void SetHostScriptKeys(const HostScriptKeys& keys)
{
    s_ScriptKeys = keys;
}

// Null is allowed: a movie line then only logs a warning when it is played.
void SetHostScriptMoviePlayer(HostScriptMoviePlayer play)
{
    s_MoviePlayer = play;
}

// Adds to out without clearing it and stops at the first bad line, so after a false return the
// events of the earlier lines are still there. Blank and comment lines are counted too, which
// keeps the reported line number equal to the one in the file.
bool ParseHostInputScript(std::string_view text, const char* source, std::vector<HostScriptEvent>& out)
{
    int lineNumber = 0;
    uint64_t lastFrame = 0;
    while (!text.empty())
    {
        ++lineNumber;
        // Without a final newline find returns npos, and the minimum makes the rest of the text
        // the last line. The next removal is clamped for the same case, where end + 1 would run
        // past the text.
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // The comment is cut before the words are split, so a # also ends typed text, URLs and key
        // names.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty())
            continue;
        HostScriptEvent e;
        std::string why;
        // Equal frames are fine, and such events run in script order. The order is checked only
        // for a line that parsed, so a parser's own reason is not overwritten.
        if (ParseLine(line, words, e, why) && e.frame < lastFrame)
            why = "frames must not go back";
        if (!why.empty())
        {
            ErrorString(FormatString("%s:%d: %s", source ? source : "script", lineNumber, why.c_str()).c_str());
            return false;
        }
        lastFrame = e.frame;
        out.push_back(std::move(e));
    }
    return true;
}

// path also serves as the source name in parse errors. A null path fails with a message.
bool LoadHostInputScript(const char* path, std::vector<HostScriptEvent>& out)
{
    std::vector<unsigned char> bytes;
    if (!path || !ReadHostFile(path, kMaxScriptBytes, bytes))
    {
        // The read has already failed; the file is examined only to choose the most useful
        // message: too big, not a regular file, or unreadable.
        struct stat info;
        if (path && stat(path, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) > kMaxScriptBytes)
            ErrorString(FormatString("The input script %s is %llu bytes, over the limit of 1 MiB", path,
                                     static_cast<unsigned long long>(info.st_size))
                            .c_str());
        else if (path && stat(path, &info) == 0 && !S_ISREG(info.st_mode))
            ErrorString(FormatString("The input script %s is not a file", path).c_str());
        else
            ErrorString(FormatString("Cannot read the input script %s", path ? path : "(null)").c_str());
        return false;
    }
    return ParseHostInputScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, out);
}

// A snapshot in the order the touches are held. It shares the touch objects with the player, so
// later changes to a touch show through it.
HostTouchSet HostInputScriptPlayer::GetActiveTouches() const
{
    HostTouchSet set;
    for (const auto& t : m_Touches)
        set.push_back(t.second);
    return set;
}

// One touch object lives from began to ended or cancelled. Its view is found once, at began, and
// stays the same wherever the finger moves. Without a key window the event is dropped; if that was
// the began, later events under the ID find no touch and are dropped as well.
void HostInputScriptPlayer::RunTouch(const HostScriptEvent& e, double now)
{
    HostWindow* window = HostWindow::GetKeyWindow();
    if (!window)
        return;
    auto it = std::find_if(m_Touches.begin(), m_Touches.end(), [&](const auto& t) { return t.first == e.touchID; });
    HostTouchRef touch;
    if (e.phase == kHostTouchBegan)
    {
        if (it != m_Touches.end())
            m_Touches.erase(it); // a new finger under a reused ID
        touch = std::make_shared<HostTouch>();
        touch->view = window->HitTest({e.x, e.y});
        touch->windowLocation = touch->previousWindowLocation = {e.x, e.y};
        m_Touches.emplace_back(e.touchID, touch);
    }
    else
    {
        if (it == m_Touches.end())
            return; // nothing began under this ID
        touch = it->second;
        // The old location must be saved before the new one overwrites it. At began both are
        // equal, so a new touch shows no movement.
        touch->previousWindowLocation = touch->windowLocation;
        touch->windowLocation = {e.x, e.y};
    }
    touch->phase = e.phase;
    touch->type = e.type;
    touch->timestamp = now;
    // Taken before the removal below, so a touch that ends or is cancelled is still in the full
    // set sent with its last event.
    const HostTouchSet all = GetActiveTouches();
    if (e.phase == kHostTouchEnded || e.phase == kHostTouchCancelled)
        m_Touches.erase(std::find_if(m_Touches.begin(), m_Touches.end(), [&](const auto& t) { return t.second == touch; }));
    // Sent last, when the touch is fully updated and a finished one has left the list; the local
    // reference keeps that one alive during the call.
    window->SendTouches({touch}, e.phase, all);
}

// The value is the position ParseKeyboard found in kKeyboardActions, so the enum has to follow
// that list.
void HostInputScriptPlayer::RunKeyboard(const HostScriptEvent& e)
{
    switch (HostScriptKeyboardAction(e.value))
    {
    case kHostKeyboardText:
        HostKeyboard::Type(e.text);
        break;
    case kHostKeyboardDone:
        HostKeyboard::TapToolbarItem(kHostBarItemDone);
        break;
    case kHostKeyboardCancel:
        HostKeyboard::TapToolbarItem(kHostBarItemCancel);
        break;
    case kHostKeyboardReturn:
        HostKeyboard::PressReturn();
        break;
    case kHostKeyboardHide:
        HostKeyboard::SwipeDown();
        break;
    }
}

namespace
{
// Indexed by the position in kControllerButtons. The four directions are null because
// RunController handles them through DpadOf, and the basic gamepad also has null for l2 and r2, so
// those presses do nothing there.
HostControllerButton* ButtonOf(HostGameController& c, int button)
{
    if (HostExtendedGamepad* x = c.GetExtendedGamepad())
    {
        HostControllerButton* const buttons[] = {nullptr,    nullptr,    nullptr,        nullptr,
                                                 &x->buttonA, &x->buttonB, &x->buttonX,     &x->buttonY,
                                                 &x->leftShoulder, &x->rightShoulder, &x->leftTrigger, &x->rightTrigger};
        return buttons[button];
    }
    HostGamepad* g = c.GetGamepad();
    HostControllerButton* const buttons[] = {nullptr,     nullptr,     nullptr,     nullptr,     &g->buttonA, &g->buttonB,
                                             &g->buttonX, &g->buttonY, &g->leftShoulder, &g->rightShoulder, nullptr, nullptr};
    return buttons[button];
}

// Prefers the extended profile, as ButtonOf does, and returns a reference so that the caller
// changes the controller's own pad.
HostControllerDirectionPad& DpadOf(HostGameController& c)
{
    return c.GetExtendedGamepad() ? c.GetExtendedGamepad()->dpad : c.GetGamepad()->dpad;
}
} // namespace

void HostInputScriptPlayer::RunController(const HostScriptEvent& e)
{
    // Handled before the lookup, since the controller need not exist yet. Every other action is
    // ignored when no controller has this ID.
    if (e.action == kHostControllerConnect)
    {
        HostGameControllerKit::Connect(e.value, e.element == 1, e.motion);
        return;
    }
    HostGameController* c = HostGameControllerKit::Find(e.value);
    if (!c)
        return;
    switch (HostScriptControllerAction(e.action))
    {
    case kHostControllerPress:
    case kHostControllerRelease:
    {
        const bool down = e.action == kHostControllerPress;
        // Relies on up, right, down and left being the first four buttons.
        if (e.element <= kHostButtonLeft)
        {
            // A direction keeps the pad's axes in step: pressing sets its axis, releasing
            // clears it when it points that way.
            HostControllerDirectionPad& pad = DpadOf(*c);
            // Both axes are read because SetValue takes the pair; the one this button doesn't
            // touch is written back unchanged.
            float x = pad.xAxis.value, y = pad.yAxis.value;
            const float sign = e.element == kHostButtonUp || e.element == kHostButtonRight ? 1.0f : -1.0f;
            float& axis = e.element == kHostButtonUp || e.element == kHostButtonDown ? y : x;
            // Press up, then down, then release up: y goes to 1, then to -1, and the release
            // computes -1 * 1, which is not above 0, so y stays -1 for the button still held.
            if (down)
                axis = sign;
            else if (axis * sign > 0)
                axis = 0;
            pad.SetValue(x, y);
        }
        else if (HostControllerButton* button = ButtonOf(*c, e.element))
        {
            button->isPressed = down;
            button->value = down ? 1.0f : 0.0f;
        }
        break;
    }
    case kHostControllerStick:
        // Only the extended profile has thumbsticks here; for a basic gamepad the event does
        // nothing.
        if (HostExtendedGamepad* x = c->GetExtendedGamepad())
            (e.element == 1 ? x->rightThumbstick : x->leftThumbstick).SetValue(float(e.x), float(e.y));
        break;
    case kHostControllerDpad:
        DpadOf(*c).SetValue(float(e.x), float(e.y));
        break;
    case kHostControllerPause:
        c->PressPause();
        break;
    case kHostControllerDisconnect:
        HostGameControllerKit::Disconnect(e.value);
        break;
    case kHostControllerConnect:
        break;
    }
}

// The hook is tested again because it may have been replaced since the script was parsed.
void HostInputScriptPlayer::RunKey(const HostScriptEvent& e)
{
    if (s_ScriptKeys.setKeyState)
        s_ScriptKeys.setKeyState(e.value, e.action);
}

// Runs everything due up to and including this frame, so events of skipped frames are caught up,
// not lost. With events at 3, 3 and 5, a call for frame 4 runs the first two in order and leaves
// the third for frame 5.
void HostInputScriptPlayer::RunFrame(HostApplication& app, uint64_t frame)
{
    while (m_Next < m_Events.size() && m_Events[m_Next].frame <= frame)
    {
        // The position moves on before the event runs, so a nested call could not play the same
        // event twice.
        const HostScriptEvent e = m_Events[m_Next++];
        switch (e.kind)
        {
        case kHostScriptTouch:
            RunTouch(e, app.GetClock().NowSeconds());
            break;
        case kHostScriptResign:
            app.ResignActive();
            break;
        case kHostScriptBecomeActive:
            app.BecomeActive();
            break;
        case kHostScriptBackground:
            app.EnterBackground();
            break;
        case kHostScriptForeground:
            app.EnterForeground();
            break;
        case kHostScriptMemoryWarning:
            app.ReceiveMemoryWarning();
            break;
        case kHostScriptOrientation:
            HostDevice::SetOrientation(e.value);
            break;
        case kHostScriptOpenURL:
            app.OpenURL(e.text.c_str());
            break;
        case kHostScriptMovie:
            // The stored name is relative to the bundle, so the full path is built here; a
            // non-zero value means cancelOnTouch.
            if (s_MoviePlayer)
                s_MoviePlayer((std::string(app.GetBundle().GetPath().c_str()) + "/" + e.text.c_str()).c_str(), e.value != 0);
            else
                WarningString("Input script: no movie player is installed; the movie line does nothing");
            break;
        case kHostScriptKeyboard:
            RunKeyboard(e);
            break;
        case kHostScriptAccelerometer:
        {
            // Stamped with the application's clock at delivery, the same clock that stamps
            // touches, and not with a time from the script.
            HostAccelerometerData sample;
            sample.acceleration = {e.x, e.y, e.z};
            sample.timestamp = app.GetClock().NowSeconds();
            HostMotionManager::DeliverAccelerometerSample(sample);
            break;
        }
        case kHostScriptController:
            RunController(e);
            break;
        case kHostScriptKey:
            RunKey(e);
            break;
        case kHostScriptQuit:
            app.Terminate(e.value);
            return; // nothing after a quit
        }
    }
}
