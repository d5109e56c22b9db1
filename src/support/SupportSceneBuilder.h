#pragma once

class Scene;

// The support subsystem's long-lived managers in the main scene, each on a root of its own: the
// analytics start-up (which starts the analytics client) and the analytics events.
void BuildSupportManagers(Scene& scene);
