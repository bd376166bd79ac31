#pragma once
// The user-authorization dialog the immediate-mode GUI hands its events to while a request
// for camera or microphone access waits for an answer.
class MonoBehaviour;

/// The dialog's behaviour while a request is pending, else null (a leftover dialog object is
/// destroyed first).
MonoBehaviour* GetAuthorizationDialogBehaviour();
