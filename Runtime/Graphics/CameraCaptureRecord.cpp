/*
 * Keeps a camera's latest native texture registered with the graphics device under one texture ID:
 * initialisation creates the ID, each frame registers its texture under it, and forgetting
 * unregisters the texture but keeps the ID for later frames.
 */
#include "Runtime/Graphics/CameraCaptureRecord.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void InitCameraCaptureRecord(CameraCaptureRecord* record)
{
    *record = CameraCaptureRecord();
    record->textureID = GetGfxDevice().CreateTextureID();
}

void OrvexDidCaptureCameraFrame(void* nativeTexture, CameraCaptureRecord* record)
{
    if (!record)
        return;
    record->nativeTexture = nativeTexture;
    record->newFrame = true;
    GetGfxDevice().RegisterNativeTexture(record->textureID, nativeTexture);
}

void ForgetCameraCaptureTexture(CameraCaptureRecord* record)
{
    if (!record || !record->nativeTexture)
        return;
    GetGfxDevice().UnregisterNativeTexture(record->textureID);
    record->nativeTexture = nullptr;
    record->newFrame = false;
}
