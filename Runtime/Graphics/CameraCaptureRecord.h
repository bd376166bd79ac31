#pragma once
// The engine's record of one camera: the texture ID its frames go under and the native texture
// of the latest frame. The shell's capture controller hands each frame over on the main
// thread, between frames.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct CameraCaptureRecord
{
    TextureID textureID;          ///< from the graphics device's CreateTextureID
    void* nativeTexture = nullptr; ///< a GL name widened to a pointer, or a Metal texture
    bool newFrame = false;         ///< set by each frame; whoever reads the frame clears it
};

/// A record with a new texture ID of the current graphics device.
void InitCameraCaptureRecord(CameraCaptureRecord* record);
/// Stores the frame's texture in the record, flags it new and registers it with the graphics
/// device under the record's texture ID as a 2D texture. Nothing for a null record.
void OrvexDidCaptureCameraFrame(void* nativeTexture, CameraCaptureRecord* record);
/// Unregisters the record's texture (released with the capture) and clears it.
void ForgetCameraCaptureTexture(CameraCaptureRecord* record);
