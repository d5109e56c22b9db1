// The script's wait for a text (`wait text`): frames run until a text the app changes by itself,
// such as a clip's time read-out, reads exactly as asked, or the time-out names what it read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "desktop/DesktopMain.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Task.h"
#include "support/TestSupport.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

namespace {

// Writes "00:00", "00:01", ... into its text, one a second, as a clip's read-out does.
class Ticker : public Behaviour {
    // The label is found through a reference set from outside, so the component can sit on the
    // canvas while the text it drives is a child object.
    FX_COMPONENT(Ticker)
public:
    Ref<Text> readOut;

    // No fields are offered to the visitor; BuildClock sets readOut directly.
    template <class V>
    void Fields(V&) {}

protected:
    void Start() override { StartCoroutine(Tick()); }

private:
    // The text is written before the first wait, so 00:00 is there from the start and 00:03 comes
    // three seconds later. The loop has no end of its own.
    Task Tick() {
        for (int s = 0;; ++s) {
            // An empty reference skips the write but the count runs on. The remainder keeps one
            // digit after "00:0", so s = 10 reads 00:00 again.
            if (Text* t = readOut.get()) t->text = "00:0" + std::to_string(s % 10);
            co_await Seconds{1};
        }
    }
};

// The object names matter: with the scene name they make up the path Clock/Canvas/ReadOut used in
// the scripts.
void BuildClock(Scene& scene) {
    GameObject* canvas = GameObject::Create("Canvas", scene);
    canvas->AddComponent<Canvas>()->referenceResolution = {1080, 1920};
    canvas->AddComponent<RectTransform>();
    GameObject* label = GameObject::Create("ReadOut", canvas);
    label->AddComponent<RectTransform>()->sizeDelta = {400, 100};
    auto* ticker = canvas->AddComponent<Ticker>();
    ticker->readOut = Ref<Text>(label->AddComponent<Text>());
}

// Serves as the startScenes hook, so it runs inside FixlaneMain; on failure it fills `error` and
// returns false.
bool StartClock(std::string& error) {
    SceneManager::RegisterScene("Clock", BuildClock);
    Scene* scene = SceneManager::LoadScene("Clock");
    if (!scene) {
        error = "the Clock scene did not load";
        return false;
    }
    SceneManager::SetActiveScene(scene);
    return true;
}

// Runs one script in a fresh temporary folder and returns the exit status. The text in `err` is
// replaced, not appended to, so a check sees the messages of its own run; `err` must not be null.
int RunClock(const std::string& script, std::string* err) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "script.txt", script);
    testsupport::WriteFile(dir / "settings.json", "{}");
    std::ostringstream out, errors;
    LaunchHooks hooks;
    hooks.startScenes = StartClock;
    const int status =
        FixlaneMain({"--headless", "--manual-clock", "--script", (dir / "script.txt").string(), "--data-dir",
                     (dir / "data").string(), "--settings", (dir / "settings.json").string()},
                    out, errors, hooks);
    *err = errors.str();
    return status;
}

TEST(ScriptWaitText, WaitsUntilTheTextReadsAsAskedOrSaysWhatItReadInstead) {
    std::string err;
    // The second wait allows 5 s but must stop at 00:03. If it ran on to its limit, the label
    // would have moved past that and the `expect` would fail.
    EXPECT_EQ(RunClock("wait text Clock/Canvas/ReadOut 00:00 1\n"
                       "wait text Clock/Canvas/ReadOut 00:03 5\n"
                       "expect text Clock/Canvas/ReadOut 00:03\n",
                       &err),
              0)
        << err;

    // At 2.5 s the ticks at 0, 1 and 2 s have been written and the one at 3 s has not, hence
    // "00:02" in the message. A wait that runs out gives status 1.
    EXPECT_EQ(RunClock("wait text Clock/Canvas/ReadOut 00:09 2.5\n", &err), 1);
    EXPECT_NE(
        err.find("wait text Clock/Canvas/ReadOut 00:09 2.5: not \"00:09\" after 2.5 s: found \"00:02\""),
        std::string::npos)
        << err;

    EXPECT_EQ(RunClock("wait text Clock/Canvas/Missing 00:00 1\n", &err), 1);
    EXPECT_NE(err.find("Missing"), std::string::npos) << err;

    // A time-out that is not a number gives status 2, which tells a malformed script from a step
    // that failed.
    EXPECT_EQ(RunClock("wait text Clock/Canvas/ReadOut 00:00 soon\n", &err), 2);
    EXPECT_NE(err.find("time-out must be a number of seconds"), std::string::npos) << err;
}

}  // namespace
