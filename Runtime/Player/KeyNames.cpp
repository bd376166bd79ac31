/*
 * Maps key codes to names and back. A table built on first use holds the name of each code and
 * serves code-to-name lookups directly; InitializeKeyNames derives a hash map from it for the
 * opposite direction. Name lookups use the map while it exists and otherwise scan the table, so
 * both directions also work before initialisation and after cleanup.
 */
#include "Runtime/Player/KeyNames.h"

#include <unordered_map>

#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// Codes not filled in by the constructor keep an empty name, which marks them as unnamed.
struct KeyNameTable
{
    std::string names[kKeyCodeCount];

    KeyNameTable()
    {
        static const struct
        {
            int code;
            const char* name;
        } kNamed[] = {
            {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"},
            {32, "space"}, {127, "delete"}, {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"},
            {270, "[+]"}, {271, "enter"}, {272, "equals"}, {273, "up"}, {274, "down"}, {275, "right"},
            {276, "left"}, {277, "insert"}, {278, "home"}, {279, "end"}, {280, "page up"}, {281, "page down"},
            {300, "numlock"}, {301, "caps lock"}, {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"},
            {305, "right ctrl"}, {306, "left ctrl"}, {307, "right alt"}, {308, "left alt"}, {309, "right cmd"},
            {310, "left cmd"}, {311, "left super"}, {312, "right super"}, {313, "alt gr"}, {314, "compose"},
            {315, "help"}, {316, "print screen"}, {317, "sys req"}, {318, "break"}, {319, "menu"},
            {320, "power"}, {321, "euro"}, {322, "undo"},
        };
        for (const auto& key : kNamed)
            names[key.code] = key.name;
        // Printable characters are named by themselves. Code 37 and the capitals, 65 to 90, stay
        // unnamed, so "a" resolves to 97 but "A" finds nothing.
        for (int c = 33; c <= 64; c++)
            if (c != 37)
                names[c] = std::string(1, char(c));
        for (int c = 91; c <= 122; c++)
            names[c] = std::string(1, char(c));
        for (int i = 0; i < 96; i++)
            names[160 + i] = FormatString("world %d", i).c_str();
        for (int i = 0; i < 10; i++)
            names[256 + i] = FormatString("[%d]", i).c_str();
        for (int i = 0; i < 15; i++)
            names[282 + i] = FormatString("f%d", i + 1).c_str();
        for (int i = 0; i < 7; i++)
            names[kKeyMouse0 + i] = FormatString("mouse %d", i).c_str();
        for (int b = 0; b < 20; b++)
            names[kKeyJoystickButton0 + b] = FormatString("joystick button %d", b).c_str();
        // Each joystick owns a block of 20 codes and numbering starts at 1: "joystick 2 button 3"
        // sits at offset 20 * 1 + 3 = 23.
        for (int j = 1; j <= 11; j++)
            for (int b = 0; b < 20; b++)
                names[kKeyFirstPerJoystickButton + 20 * (j - 1) + b] = FormatString("joystick %d button %d", j, b).c_str();
    }
};

const KeyNameTable& GetKeyNameTable()
{
    static const KeyNameTable s_Table;
    return s_Table;
}

std::unordered_map<std::string, int>* s_NameToCode = nullptr;
const std::string kEmpty;
} // namespace

void InitializeKeyNames()
{
    // A repeated call keeps the existing map instead of leaking it.
    if (s_NameToCode)
        return;
    s_NameToCode = new std::unordered_map<std::string, int>();
    const KeyNameTable& table = GetKeyNameTable();
    for (int code = 0; code < kKeyCodeCount; code++)
        if (!table.names[code].empty())
            s_NameToCode->emplace(table.names[code], code);
}

void CleanupKeyNames()
{
    delete s_NameToCode;
    // Reset to null so lookups fall back to the table and a later initialisation can rebuild the
    // map.
    s_NameToCode = nullptr;
}

int StringToKeyCode(const std::string& name)
{
    // Code 0 has no name, so an empty name and code 0 convert into each other. Unknown names also
    // give 0.
    if (name.empty())
        return 0;
    if (s_NameToCode)
    {
        auto it = s_NameToCode->find(name);
        return it == s_NameToCode->end() ? 0 : it->second;
    }
    // Before class initialisation (tools, early reads): the table itself.
    const KeyNameTable& table = GetKeyNameTable();
    for (int code = 0; code < kKeyCodeCount; code++)
        if (table.names[code] == name)
            return code;
    return 0;
}

const std::string& KeyCodeToString(int code)
{
    // The returned reference points to static storage, so it outlives CleanupKeyNames.
    if (code < 0 || code >= kKeyCodeCount)
        return kEmpty;
    return GetKeyNameTable().names[code];
}
