#pragma once

class Engine;

// Registers the builders of the app's scenes built by code ("MainScene") with `engine`, and the
// component types that module scene files from content bundles may name.
void RegisterAppScenes(Engine& engine);
