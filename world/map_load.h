// Loading an area and releasing it.
#pragma once

// Releases the area's resources and its game library, restoring the start-up counts.
void ReleaseResources();
