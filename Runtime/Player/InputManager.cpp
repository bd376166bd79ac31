/*
 * Turns raw device state into the named axes and buttons that scripts query. Key states and
 * joystick readings are written into the manager first; ProcessInput then merges the joystick rows
 * and steps each InputAxis, which reads keys, mouse deltas and joystick entries back from the
 * manager. Queries by name walk the axis list and combine the axes that share the name.
 * ResetInputFrame has to come after the frame's queries and before the next frame's writes, or
 * one-frame key edges and deltas would be lost or seen twice.
 */
#include "Runtime/Player/InputManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Hash/FNV1aHash.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/SettingsPlayerServices.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(InputManager, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(InputManager)

// ---- InputAxis ----

void InputAxis::SetName(const std::string& name)
{
    m_Name = name;
    // Lookups compare this hash before the string, so name and hash must change together.
    m_NameHash = ComputeFNV1aHash(m_Name.c_str());
}

void InputAxis::ApplyGravity(float deltaTime)
{
    // With zero gravity a released axis stays at its last value.
    if (gravity == 0.0f)
        return;
    // The step is clamped at zero so it cannot overshoot: gravity 3 over 0.02 s gives 0.06, and a
    // value of 0.05 lands on 0 instead of -0.01.
    const float step = gravity * deltaTime;
    if (value > 0.0f)
        value = std::max(value - step, 0.0f);
    else if (value < 0.0f)
        value = std::min(value + step, 0.0f);
}

void InputAxis::Update(float deltaTime, const InputManager& input)
{
    // The stored value carries last frame's negation.
    if (invert)
        value = -value;

    if (type == kKeyOrMouseButton)
    {
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0.0f;
        // With both directions held the value freezes where it is, without gravity, while the raw
        // value reads 0.
        if (positive && negative)
        {
        }
        else if (positive)
        {
            // Snap spends this frame on returning to zero and movement starts on the next. Without
            // snap, a reversal adds gravity to sensitivity until zero is crossed: from -0.5 with
            // both at 3 and 0.02 s, the value goes to -0.44 and then -0.38.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                value += deltaTime * sensitivity;
                if (value < 0.0f)
                    value += deltaTime * gravity;
            }
            value = std::min(value, 1.0f);
            rawValue = 1.0f;
        }
        else if (negative)
        {
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0.0f)
                    value -= deltaTime * gravity;
            }
            value = std::max(value, -1.0f);
            rawValue = -1.0f;
        }
        else
            ApplyGravity(deltaTime);
    }
    else if (type == kMouseMovement)
    {
        float delta;
        // Index 2, used by "Mouse ScrollWheel", takes the default branch and reads vertical
        // scroll. Deltas are already amounts per frame, so delta time is not applied, and the
        // result is not clamped: 30 pixels at sensitivity 0.1 give 3.
        switch (axis)
        {
        case 0: delta = input.GetMouseDelta().x; break;
        case 1: delta = input.GetMouseDelta().y; break;
        case 3: delta = input.GetMouseScrollDelta().x; break;
        default: delta = input.GetMouseScrollDelta().y; break;
        }
        rawValue = delta;
        value = sensitivity * delta;
    }
    else if (type == kJoystickAxis)
    {
        const float reading = input.GetJoystickAxis(joyNum, axis);
        rawValue = reading;
        const float d = sensitivity * reading;
        // What lies outside the dead zone is rescaled to start at 0 and still reach 1, so there is
        // no jump at its edge. With dead 0.19 and sensitivity 1, a reading of 0.595 gives (0.595 -
        // 0.19) / 0.81 = 0.5.
        if (d > 1.0f)
            value = 1.0f;
        else if (d < -1.0f)
            value = -1.0f;
        else if (-dead < d && d < dead)
            value = 0.0f;
        else
            value = std::copysign((std::fabs(d) - dead) / (1.0f - dead), d);
    }

    // Applied last, so the snap, clamp and dead zone steps above work on the unflipped value.
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// ---- InputManager ----

namespace
{
// Rows are filled by position, so the field order must match the tables below.
struct DefaultAxis
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    int axis;
    float gravity, dead, sensitivity;
    bool snap, invert;
};

// Names repeat on purpose: a keyboard row and a joystick row called "Horizontal" answer the same
// query. Gravity and sensitivity of 1000 make an axis act as a switch, since a 0.016 s frame moves
// it by 16, clamped to 1.
const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 0, 3, 0.001f, 3, true, false},
    {"Vertical", 0, "up", "down", "w", "s", 0, 3, 0.001f, 3, true, false},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 0, 1000, 0.001f, 1000, false, false},
    {"Jump", 0, "space", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0, 0.1f, false, false},
    {"Mouse Y", 1, "", "", "", "", 1, 0, 0, 0.1f, false, false},
    {"Mouse ScrollWheel", 1, "", "", "", "", 2, 0, 0, 0.1f, false, false},
    {"Horizontal", 2, "", "", "", "", 0, 0, 0.19f, 1, false, false},
    {"Vertical", 2, "", "", "", "", 1, 0, 0.19f, 1, false, true},
    {"Fire1", 0, "joystick button 0", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, "joystick button 1", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, "joystick button 2", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Jump", 0, "joystick button 3", "", "", "", 0, 1000, 0.001f, 1000, false, false},
};
const DefaultAxis kDefaultUIAxes[] = {
    {"Submit", 0, "return", "", "joystick button 0", "", 0, 1000, 0.001f, 1000, false, false},
    {"Submit", 0, "enter", "", "space", "", 0, 1000, 0.001f, 1000, false, false},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 0, 1000, 0.001f, 1000, false, false},
};

// An empty button name resolves to code 0. The joystick number keeps its default of 0, the merged
// row, so default joystick axes respond to any controller row.
InputAxis MakeAxis(const DefaultAxis& d)
{
    InputAxis axis(d.name);
    axis.type = d.type;
    axis.positiveButton = StringToKeyCode(d.positive);
    axis.negativeButton = StringToKeyCode(d.negative);
    axis.altPositiveButton = StringToKeyCode(d.altPositive);
    axis.altNegativeButton = StringToKeyCode(d.altNegative);
    axis.axis = d.axis;
    axis.gravity = d.gravity;
    axis.dead = d.dead;
    axis.sensitivity = d.sensitivity;
    axis.snap = d.snap;
    axis.invert = d.invert;
    return axis;
}

// Tested before each bitset access, because std::bitset::test throws on an index outside the set.
bool InKeyRange(int code)
{
    return code >= 0 && code < kKeyCodeCount;
}

/// Visits every axis named name, comparing the hash first.
template <class Visit>
void ForEachAxisNamed(const std::vector<InputAxis>& axes, const std::string& name, Visit visit)
{
    // Must be the same hash function SetName uses. The string comparison that follows settles hash
    // collisions.
    const uint32_t hash = ComputeFNV1aHash(name.c_str());
    for (const InputAxis& axis : axes)
        if (axis.GetNameHash() == hash && axis.GetName() == name)
            visit(axis);
}
} // namespace

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    Reset();
}

void InputManager::Reset()
{
    // Cleared first so that a repeated Reset does not append a second set of defaults. Key states
    // and joystick entries are left alone.
    m_Axes.clear();
    m_CompositionString.clear();
    for (const DefaultAxis& axis : kDefaultAxes)
        m_Axes.push_back(MakeAxis(axis));
    AddDefaultUIAxes();
}

void InputManager::AddDefaultUIAxes()
{
    // Appends without checking for existing entries, so calling it twice duplicates them.
    for (const DefaultAxis& axis : kDefaultUIAxes)
        m_Axes.push_back(MakeAxis(axis));
}

bool InputManager::GetKey(int code) const
{
    return InKeyRange(code) && (m_KeyHeld.test(size_t(code)) || m_KeyDown.test(size_t(code)));
}

bool InputManager::GetKeyDown(int code) const
{
    return InKeyRange(code) && m_KeyDown.test(size_t(code));
}

bool InputManager::GetKeyUp(int code) const
{
    return InKeyRange(code) && m_KeyUp.test(size_t(code));
}

float InputManager::GetAxis(const std::string& name) const
{
    float result = 0.0f;
    // The largest magnitude wins and keeps its sign: 0.06 from the keys and -0.5 from a stick give
    // -0.5. On a tie the earlier axis stays.
    ForEachAxisNamed(m_Axes, name, [&](const InputAxis& axis) {
        if (std::fabs(axis.GetValue()) > std::fabs(result))
            result = axis.GetValue();
    });
    return result;
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    float result = 0.0f;
    ForEachAxisNamed(m_Axes, name, [&](const InputAxis& axis) {
        // Only key axes report the unsmoothed -1, 0 or 1. Mouse and joystick axes keep their
        // scaled value, including the dead zone.
        const float v = axis.type == InputAxis::kKeyOrMouseButton ? axis.GetValueRaw() : axis.GetValue();
        if (std::fabs(v) > std::fabs(result))
            result = v;
    });
    return result;
}

bool InputManager::GetButton(const std::string& name) const
{
    bool result = false;
    ForEachAxisNamed(m_Axes, name, [&](const InputAxis& axis) {
        result = result || GetKey(axis.positiveButton) || GetKey(axis.negativeButton) ||
                 GetKey(axis.altPositiveButton) || GetKey(axis.altNegativeButton);
    });
    return result;
}

bool InputManager::GetButtonDown(const std::string& name) const
{
    bool result = false;
    ForEachAxisNamed(m_Axes, name, [&](const InputAxis& axis) {
        // Mouse and joystick axes are skipped here, so only key axes can report a press.
        if (axis.type == InputAxis::kKeyOrMouseButton)
            result = result || GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                     GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton);
    });
    return result;
}

float InputManager::GetJoystickAxis(int row, int axis) const
{
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return 0.0f;
    return m_Joysticks[row][axis];
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is zero: key axes stop ramping, but mouse and joystick axes
    // still follow their readings.
    ProcessInput(time ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime)
{
    // Row 0 is rebuilt from the strongest reading of the other rows, replacing whatever was
    // written to it. This must precede the axis updates, which read row 0 for joystick number 0.
    for (int a = 0; a < kJoystickAxes; a++)
    {
        m_Joysticks[0][a] = 0.0f;
        for (int row = 1; row < kJoystickRows; row++)
            if (std::fabs(m_Joysticks[row][a]) > std::fabs(m_Joysticks[0][a]))
                m_Joysticks[0][a] = m_Joysticks[row][a];
    }
    for (InputAxis& axis : m_Axes)
        axis.Update(deltaTime, *this);
}

void InputManager::ResetInputFrame()
{
    // Held keys are kept, so a key that stays down does not count as newly pressed next frame.
    m_KeyDown.reset();
    m_KeyUp.reset();
    m_MouseDelta = Vector2f();
    m_ScrollDelta = Vector2f();
    m_InputString.clear();
}

void InputManager::ResetInput()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValues();
    // Clearing the held set raises no went-up edge. A key still reported as down afterwards counts
    // as a new press.
    m_KeyHeld.reset();
    m_KeyDown.reset();
    m_KeyUp.reset();
    for (auto& row : m_Joysticks)
        std::fill(std::begin(row), std::end(row), 0.0f);
    m_MouseDelta = Vector2f();
    m_ScrollDelta = Vector2f();
}

InputManager* GetInputManagerPtr()
{
    return static_cast<InputManager*>(GetManagerByIndex(ManagerContext::kInputManager));
}

InputManager& GetInputManager()
{
    // Requires an existing manager; code that may run without one uses the pointer form and tests
    // it.
    return *GetInputManagerPtr();
}

void InitializeClass_InputManager()
{
    InitializeKeyNames();
    InstallSettingsPlayerServices();
}

void CleanupClass_InputManager()
{
    CleanupKeyNames();
}

extern "C" void OrvexSetKeyState(int code, int down)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(code, down != 0);
}

extern "C" void OrvexSetJoystickAxis(int row, int axis, float value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(row, axis, value);
}

extern "C" int OrvexStringToKey(const char* name)
{
    // Null is caught here because a std::string cannot be built from it. The lookup itself needs
    // no input manager.
    return name ? StringToKeyCode(name) : 0;
}
