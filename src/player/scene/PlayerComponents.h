#pragma once

class ComponentRegistry;

// Registers the player's component types that module scene files name.
void RegisterPlayerComponents(ComponentRegistry& registry);
