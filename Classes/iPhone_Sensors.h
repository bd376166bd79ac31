#pragma once
// The shell's sensor, controller, video and display hooks that the engine calls. This
// build has no motion hardware, game controllers, video playback or external displays, so
// they keep only what the life cycle needs to see.

extern "C" {
void OrvexStartMotionSensors();
void OrvexStopMotionSensors();
void OrvexUpdateMotionSensors();
void OrvexPollGameControllers();
void OrvexFinishVideoPlayback();
}

bool AreMotionSensorsRunning();
