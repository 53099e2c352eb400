// Bringing the device up and down, and ending every frame.
#pragma once

extern int RendererReady;  // 1 while a device exists and the renderer may draw

// Called once at program start; nothing to prepare.
void PreInitRenderer();
// Starts the renderer when it is not ready: device, default states, first clear.
void StartRenderer();
// Releases everything device-bound; safe without a device.
void Shutdown3DHardware();
// Ends the frame: present, then clear and begin the next one.
void PresentFrame();
