#pragma once
// The classes, caps and null device the font and text benchmarks run on.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Text/Font.h"

/// registerMore adds a benchmark's own classes before the derivation table is built.
inline void StartFontBenchWorld(GfxDeviceNull& device, void (*registerMore)() = nullptr)
{
    RegisterClass_Texture2D();
    RegisterClass_Font();
    if (registerMore)
        registerMore();
    Object::BuildDerivationTable();
    InitializeClass_Texture();
    TextRendering::Font::InitializeClass();
    GetGraphicsCaps().maxTextureSize = 4096;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
}
