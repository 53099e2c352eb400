// Network play as the frame, start-up and shutdown reach it.
#pragma once

#include <cstdint>

// 1 while the client holds a loaded world.
extern int32_t WorldLoaded;
// 1 while this machine runs the server part; the network work sets it.
extern int32_t ServerMode;

// Own address, host name "Local", UDP port 27000; once at start-up.
void SetNetworkDefaults();
// Closes the sockets when the network was started; once at shutdown.
void ShutdownNetwork();
// The network tick of one frame; ends with the camera and the audio listener.
void UpdateNetwork();
