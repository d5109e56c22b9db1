#pragma once

class GameObject;

class GameObjectExtensions {
public:
    // The topmost ancestor of `object` (the object itself when it has no parent); null for null.
    static GameObject* GetParentRoot(GameObject* object);
};
