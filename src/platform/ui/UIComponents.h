#pragma once

class ComponentRegistry;

// Registers the UI component types under their class names, so scene files can use them:
// RectTransform (also the "rectTransform" key of an object), Canvas, CanvasGroup, RectMask2D,
// LayoutElement, HorizontalLayoutGroup, VerticalLayoutGroup, GridLayoutGroup, ContentSizeFitter,
// Image, RawImage, Text, RichText, Shadow, Button, Toggle, ToggleGroup, InputField, ScrollRect.
// Start-up code calls it next to RegisterEngineComponents; calling it twice is harmless.
void RegisterUIComponents(ComponentRegistry& registry);
