#pragma once
// What the mission's rain and snow overlays need of the scene and of the
// renderer: the camera node's pose, the 3D view's area, whether a 3D output
// draws, the overlay's small texture and its streaks as textured quads drawn
// over the view. Installed while an engine is wired.
//
// Main thread only.

namespace korv3 {

// Installs the services into the weather layer (true) or takes them out.
void install_weather_services(bool on);

}  // namespace korv3
