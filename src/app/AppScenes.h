#pragma once

class Engine;

// Registers the builders of the app's scenes built by code ("MainScene") with `engine`.
void RegisterAppScenes(Engine& engine);
