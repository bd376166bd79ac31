#pragma once
// Input state of the game: the named virtual axes scripts read, every key, mouse button
// and joystick button as a key code (held, went down, went up this frame), the joystick
// axis table the controller poll fills, the mouse position and deltas, and the IME state.
// Main thread only.
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

class InputManager;

/// One named virtual axis. Several axes may share a name; lookups take the strongest.
class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis() = default;
    explicit InputAxis(const std::string& name) { SetName(name); }

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }

    /// One frame: buttons move the value by sensitivity and gravity, mouse and joystick
    /// axes take the device's reading.
    void Update(float deltaTime, const InputManager& input);

    float GetValue() const { return value; }
    float GetValueRaw() const { return rawValue; }
    void ResetValues() { value = rawValue = 0.0f; }

    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrMouseButton;
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    void ApplyGravity(float deltaTime);
    template <class TransferFunction>
    static void TransferButton(TransferFunction& transfer, int32_t& code, const char* name);

    std::string m_Name;
    uint32_t m_NameHash = 0;
};

class InputManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)

    static constexpr int kJoystickRows = 12;
    static constexpr int kJoystickAxes = 28;

    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);

    /// ResetInput: every value, key state, joystick entry and delta cleared.
    void CheckConsistency() override { ResetInput(); }
    /// The default axes, an empty composition string.
    void Reset() override;

    // ---- keys ----
    /// Codes outside 0..569 are ignored. Inline: the game-controller poll makes about 185
    /// key and axis writes a frame.
    void SetKeyState(int code, bool down)
    {
        if (code < 0 || code >= kKeyCodeCount)
            return;
        if (down)
        {
            if (!m_KeyHeld.test(size_t(code)))
                m_KeyDown.set(size_t(code));
            m_KeyHeld.set(size_t(code));
        }
        else
        {
            if (m_KeyHeld.test(size_t(code)))
                m_KeyUp.set(size_t(code));
            m_KeyHeld.reset(size_t(code));
        }
    }
    /// Held or went down this frame (a press and release inside one frame still counts).
    bool GetKey(int code) const;
    bool GetKeyDown(int code) const;
    bool GetKeyUp(int code) const;

    // ---- axes ----
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;
    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;
    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }
    /// The three UI axes: two "Submit" and one "Cancel".
    void AddDefaultUIAxes();

    // ---- joysticks: row 0 merges rows 1..11, one per controller ----
    float GetJoystickAxis(int row, int axis) const;
    void SetJoystickAxis(int row, int axis, float value)
    {
        if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
            return;
        m_Joysticks[row][axis] = value;
    }

    // ---- mouse, in screen pixels with the origin bottom left ----
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetMouseScrollDelta() const { return m_ScrollDelta; }
    void SetMouseScrollDelta(const Vector2f& delta) { m_ScrollDelta = delta; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

    // ---- text and IME ----
    const std::string& GetInputString() const { return m_InputString; }
    const std::string& GetCompositionString() const { return m_CompositionString; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }

    bool ShouldQuit() const { return m_QuitRequested; }
    void SetShouldQuit(bool quit) { m_QuitRequested = quit; }

    // ---- frame ----
    /// Before scripts: merges the joystick rows and updates every axis with the time
    /// manager's delta time.
    void ProcessInput();
    void ProcessInput(float deltaTime);
    /// End of frame: the went-down and went-up sets, the deltas and the input string.
    void ResetInputFrame();
    /// Everything but the mouse position.
    void ResetInput();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    std::vector<InputAxis> m_Axes;
    std::bitset<kKeyCodeCount> m_KeyHeld;
    std::bitset<kKeyCodeCount> m_KeyDown;
    std::bitset<kKeyCodeCount> m_KeyUp;
    Vector2f m_MouseDelta;
    Vector2f m_ScrollDelta;
    Vector2f m_MousePosition;
    float m_Joysticks[kJoystickRows][kJoystickAxes] = {};
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    int32_t m_IMECompositionMode = 0;
    bool m_QuitRequested = false;
    bool m_SimulateMouseWithTouches = true;
};

template <class TransferFunction>
void InputAxis::TransferButton(TransferFunction& transfer, int32_t& code, const char* name)
{
    // Stored as the key's name; an absent field keeps the current key.
    std::string keyName = KeyCodeToString(code);
    transfer.Transfer(keyName, name, 0x800);
    transfer.Align();
    if (transfer.IsReading())
        code = StringToKeyCode(keyName);
}

template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        SetName(m_Name);
        return;
    }
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    if (transfer.IsReading())
        SetName(m_Name);
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Align();
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Align();
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 0x800);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", 0x800);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (transfer.IsVersionAtMost(1))
            AddDefaultUIAxes();
}

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

void RegisterClass_InputManager();
void InitializeClass_InputManager();
void CleanupClass_InputManager();

// The shell's entry points (game-controller poll); ignored while no input manager exists.
extern "C" void OrvexSetKeyState(int code, int down);
extern "C" void OrvexSetJoystickAxis(int row, int axis, float value);
extern "C" int OrvexStringToKey(const char* name);
