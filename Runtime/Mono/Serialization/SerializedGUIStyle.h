#pragma once
// The stored members of a GUIStyle, read by the kinds that cannot hand the stream to the
// GUI module's own style (the safe reader and the byte-swapped reader). The module then
// takes the record as a whole into its native style.
#include <cstdint>
#include <string>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/MathTransfers.h"

/// An object reference inside a style, typed by its target class.
template <const char* kTypeName> struct SerializedStyleReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return kTypeName; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferInstanceID(instanceID); }
};
inline constexpr char kTexture2DReferenceType[] = "PPtr<Texture2D>";
inline constexpr char kFontReferenceType[] = "PPtr<Font>";

struct SerializedRectOffset
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

struct SerializedGUIStyleState
{
    SerializedStyleReference<kTexture2DReferenceType> background;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};
    static const char* GetTypeString() { return "GUIStyleState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(background, "m_Background");
        transfer.Transfer(textColor, "m_TextColor");
    }
};

/// The 26 members in stored order, with the values a style has before it is read.
struct SerializedGUIStyle
{
    std::string name;
    SerializedGUIStyleState states[8]; ///< normal, hover, active, focused, then the four "on" states
    SerializedRectOffset border, margin, padding, overflow;
    SerializedStyleReference<kFontReferenceType> font;
    int32_t fontSize = 0, fontStyle = 0, alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    int32_t textClipping = 0, imagePosition = 0;
    Vector2f contentOffset{0.0f, 0.0f};
    float fixedWidth = 0.0f, fixedHeight = 0.0f;
    bool stretchWidth = true;
    bool stretchHeight = false;

    static const char* GetTypeString() { return "GUIStyle"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kStates[8] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                               "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Align();
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(states[i], kStates[i]);
        transfer.Transfer(border, "m_Border");
        transfer.Transfer(margin, "m_Margin");
        transfer.Transfer(padding, "m_Padding");
        transfer.Transfer(overflow, "m_Overflow");
        transfer.Transfer(font, "m_Font");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(fontStyle, "m_FontStyle");
        transfer.Transfer(alignment, "m_Alignment");
        transfer.Transfer(wordWrap, "m_WordWrap");
        transfer.Transfer(richText, "m_RichText");
        transfer.Align();
        transfer.Transfer(textClipping, "m_TextClipping");
        transfer.Transfer(imagePosition, "m_ImagePosition");
        transfer.Transfer(contentOffset, "m_ContentOffset");
        transfer.Transfer(fixedWidth, "m_FixedWidth");
        transfer.Transfer(fixedHeight, "m_FixedHeight");
        transfer.Transfer(stretchWidth, "m_StretchWidth");
        transfer.Transfer(stretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};
