/*
 * Builds a small UI tree from scene JSON and checks that fields, references and rect settings
 * reach the live components. The text goes through a registry filled with the UI types into a
 * scene the engine created, and a Driver then finds objects by paths that start with the scene's
 * name. Component state is checked first; a layout pass follows, and the rect checks depend on it.
 */
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneFile.h"
#include "ui/Driver.h"
#include "ui/InputField.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/ToggleGroup.h"
#include "ui/UIComponents.h"
#include "ui/UILayout.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

// UI trees can come from scene files: fields, references and the rectTransform key.
TEST(UISceneFileTest, ReadsWidgetsWithTheirFieldsAndReferences) {
    // The screen size is set through static calls, so one left by another test could change the
    // canvas scale. After the reset one canvas unit is one pixel, which the expected positions
    // rely on.
    Screen::ResetSize();
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Module");
    ComponentRegistry registry;
    RegisterUIComponents(registry);
    // An id can name a component as well as an object, and a $ref can cross objects: the toggle
    // points at the group on its parent and the image beside it, the input field at the text in
    // another row.
    const std::string file = R"({"objects": [
      {"id": "canvas", "name": "Canvas",
       "components": [{"type": "Canvas", "fields": {"referenceResolution": [1000, 2000], "sortingOrder": 2}}],
       "children": [
         {"id": "panel", "name": "Panel",
          "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-100, -100]},
          "components": [
            {"type": "VerticalLayoutGroup", "fields": {"spacing": 10, "padding": {"top": 20},
                                                       "childForceExpandHeight": false}},
            {"type": "ToggleGroup", "id": "group"}],
          "children": [
            {"name": "Title", "rectTransform": {},
             "components": [
               {"type": "LayoutElement", "fields": {"preferredHeight": 100}},
               {"type": "Text", "id": "label", "fields": {"text": "Hello", "fontSize": 46, "alignment": 4,
                                                          "color": [1, 0, 0]}}]},
            {"name": "Remember", "rectTransform": {},
             "components": [
               {"type": "LayoutElement", "fields": {"preferredHeight": 80}},
               {"type": "Image", "id": "box", "fields": {"cornerRadius": 24}},
               {"type": "Toggle", "fields": {"isOn": false, "group": {"$ref": "group"}, "targetGraphic": {"$ref": "box"}}}]},
            {"name": "nameInputField", "rectTransform": {},
             "components": [
               {"type": "LayoutElement", "fields": {"preferredHeight": 120}},
               {"type": "Image"},
               {"type": "InputField", "fields": {"text": "Ann", "characterLimit": 20, "contentType": 0,
                                                 "textComponent": {"$ref": "label"}}}]}]}]}]})";
    std::string error;
    // Fatal on failure, with the builder's message, because the lines below dereference what they
    // find in the tree.
    ASSERT_TRUE(SceneFile::Build(file, scene, registry, nullptr, &error)) << error;
    Driver driver(engine);
    auto* canvas = driver.Find("Module/Canvas")->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder, 2);
    EXPECT_EQ(canvas->referenceResolution, (Vector2{1000, 2000}));
    auto* text = driver.Find("Module/Canvas/Panel/Title")->GetComponent<Text>();
    EXPECT_EQ(text->fontSize, 46);
    EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
    auto* toggle = driver.Find("Module/Canvas/Panel/Remember")->GetComponent<Toggle>();
    EXPECT_FALSE(toggle->isOn());
    ASSERT_NE(toggle->group(), nullptr);
    // The reference has to work both ways: the toggle knows its group and the group lists the
    // toggle.
    EXPECT_TRUE(toggle->group()->Contains(toggle));
    auto* field = driver.Find("Module/Canvas/Panel/nameInputField")->GetComponent<InputField>();
    EXPECT_EQ(field->text(), "Ann");
    EXPECT_EQ(text->text, "Ann");  // the field shows its text in its text component
    // The layout group stacks the rows inside the panel's padding.
    UILayout::Compute();
    auto* title = text->GetComponent<RectTransform>();
    // The stretched panel is 100 units smaller than the canvas on each axis, so 50 are left on
    // every side; the top padding takes 20 more, giving 1930.
    EXPECT_NEAR(title->screenRect().yMax(), 2000 - 50 - 20, 0.01f);
    EXPECT_NEAR(title->screenRect().width, 900, 0.01f);
    auto* row = toggle->GetComponent<RectTransform>();
    // The title's preferred height of 100 and the spacing of 10 put the second row's top at 1820.
    EXPECT_NEAR(row->screenRect().yMax(), 2000 - 50 - 20 - 100 - 10, 0.01f);
    EXPECT_TRUE(driver.SetToggle("Module/Canvas/Panel/Remember", true));
}

}  // namespace
