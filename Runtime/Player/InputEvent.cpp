/*
 * Implements copying and cleanup for an event value that owns one heap string, its command name.
 * Each route that stores a name goes through the same duplicating helper, so no two events share a
 * buffer and the destructor can free its own.
 */
#include "Runtime/Player/InputEvent.h"

#include <cstdlib>
#include <cstring>

namespace
{
char* DuplicateName(const char* name)
{
    if (!name)
        return nullptr;
    // The extra byte holds the terminator, so "Copy" takes 5 bytes. If the allocation fails the
    // result is null, which an event treats as having no name.
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy)
        std::memcpy(copy, name, length);
    return copy;
}
} // namespace

void InputEvent::InitIgnored(int display)
{
    type = kIgnore;
    unused = 0;
    mousePositionX = mousePositionY = 0.0f;
    deltaX = deltaY = 0.0f;
    button = 0;
    modifiers = 0;
    pressure = 0.0f;
    clickCount = 0;
    character = 0;
    keyCode = 0;
    displayIndex = display;
    commandName = nullptr;
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), unused(other.unused), mousePositionX(other.mousePositionX),
      mousePositionY(other.mousePositionY), deltaX(other.deltaX), deltaY(other.deltaY), button(other.button),
      modifiers(other.modifiers), pressure(other.pressure), clickCount(other.clickCount),
      character(other.character), keyCode(other.keyCode), displayIndex(other.displayIndex),
      commandName(DuplicateName(other.commandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Duplicated before the old name is freed, so the source text is still intact while it is
    // read.
    char* name = DuplicateName(other.commandName);
    std::free(commandName);
    type = other.type;
    unused = other.unused;
    mousePositionX = other.mousePositionX;
    mousePositionY = other.mousePositionY;
    deltaX = other.deltaX;
    deltaY = other.deltaY;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    std::free(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // Copying first lets a caller pass this event's own GetCommandName() result.
    char* copy = DuplicateName(name);
    std::free(commandName);
    commandName = copy;
}
