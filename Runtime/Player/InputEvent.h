#pragma once
// One input event of the immediate-mode GUI: mouse, key and command events in GUI
// coordinates (pixels, origin top left). An owned value: copies duplicate the command name.
#include <cstdint>

struct InputEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kIgnore = 11,
        kUsed = 16,
    };

    InputEvent() { InitIgnored(0); }
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    /// Type ignore with every field zero for the display and no command name. Meant for
    /// fresh events: an existing command name is not freed.
    void InitIgnored(int display);
    /// Replaces the command name with a copy (null for none).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return commandName; }

    int32_t type;
    int32_t unused; ///< cleared with the type; nothing reads it
    float mousePositionX, mousePositionY;
    float deltaX, deltaY;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    int32_t displayIndex;

private:
    char* commandName = nullptr;
};
