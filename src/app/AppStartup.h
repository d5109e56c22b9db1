#pragma once

class Scene;

// Start of the application for a front end (the desktop window, the headless runner).
//
// Expects the current Engine to be running with the platform services the app reaches already set
// up: a WebClient on that engine (with its CA file when one is configured), the stored preferences
// opened in the persistent data directory, the settings file loaded (AppSettings reads it), and the
// persistent data path set. Then Start() registers the app's scenes and loads "MainScene", the
// first scene, at once; its managers start the language and catalogue fetches on the first frame,
// so the front end just keeps running frames.
class AppStartup {
public:
    // Returns the loaded main scene (null when it could not be built).
    static Scene* Start();
};
