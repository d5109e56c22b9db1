#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Task.h"
#include "engine/Time.h"

// The engine: scenes, object lifecycle, tasks and the frame loop. One is current at a time
// (the app's, or a test's); the free functions and SceneManager go to the current one.
//
// Frame order:
//   1. input hooks (platform events and pointer input)
//   2. poll hooks (network)
//   3. Start of behaviours that have not started
//   4. Update of behaviours that override it
//   5. tasks waiting for the next frame, for seconds or for a condition (web requests, loads)
//   6. scene-load and unload completions
//   7. render hooks
//   8. end-of-frame tasks
//   9. deferred destroys
//
// Lifecycle rules (pinned by the lifecycle tests):
//  - An exception escaping a behaviour hook (Awake, OnEnable, Start, Update, OnDisable, OnDestroy),
//    an engine hook, a scene builder or an operation's completion callback is logged as an error
//    naming the hook and the object's path, and the engine goes on as if the hook had returned: the
//    behaviour's lifecycle carries on (a throwing Awake is still followed by OnEnable and Start), the
//    rest of the frame runs and no queue loses an entry. A scene whose builder throws fails to load.
//  - A behaviour is on the update list when its type overrides Update (see the component macros),
//    and Update runs at most once per frame for each behaviour, however often it is switched off
//    and on during the update pass.
//  - Hooks may change the hierarchy while the engine walks it (activation, deactivation,
//    destruction). After every hook the engine goes by where each object is now: an object moved out
//    of a subtree being deactivated keeps or regains the state of its new place; an object moved out
//    of a subtree being destroyed lives on there when its own OnDestroy had not run, and is destroyed
//    where it is when it had. Objects added to a subtree being destroyed are destroyed with it.
//  - Instantiate copies the original as it was when called, so copying an object into itself or into
//    one of its descendants copies it once.
//  - Scenes are watched like objects: hold a Ref<Scene> to keep a handle across frames; it reads as
//    none once the scene is unloaded. A Scene* is good only until the next unload.
//  - Scene loads and unloads report failure on their AsyncOperation (failed(), errorMessage()): a
//    scene no builder or bundle has any more, a bundle that refuses the scene file, a builder that
//    throws. A scene that failed to load is not left loaded.
class Engine {
public:
    enum class Phase { Input, Poll, Render };

    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<SystemClock>());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();
    static Engine& Get();  // the current engine; aborts when there is none

    // Runs one frame.
    void Frame();
    // Manual clock only: advances it by `dt`, then runs a frame.
    void Step(double dt = 1.0 / 60.0);
    // Runs frames until `condition` holds, at most `maxFrames`; true when it held.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 1000, double dt = 1.0 / 60.0);

    Clock& clock() { return *clock_; }
    ManualClock* manualClock() { return dynamic_cast<ManualClock*>(clock_.get()); }
    double time() const { return time_; }
    float deltaTime() const { return deltaTime_; }
    long frameCount() const { return frameCount_; }

    // Hooks run each frame in their phase; returns an id for RemoveHook.
    int AddHook(Phase phase, std::function<void()> fn);
    void RemoveHook(int id);

    // True while anything waits on time or work (tasks, loads, pending destroys): a window that is
    // otherwise idle may skip redrawing when this is false.
    bool HasPendingWork() const;
    // True while some behaviour overrides Update (it may change what is shown every frame).
    bool HasUpdatingBehaviours() const;

    // --- scenes ---
    void RegisterScene(const std::string& name, SceneBuilder builder);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    // Builds a scene at once; null (and the error logged) when it cannot be built.
    Scene* LoadScene(const std::string& name);
    bool HasScene(const std::string& name) const;
    // Unloads at once (a bundle being unloaded with its objects).
    void UnloadSceneImmediate(Scene* scene);
    std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);
    Scene* GetSceneByName(const std::string& name) const;
    Scene* activeScene() const { return activeScene_; }
    void SetActiveScene(Scene* s) { activeScene_ = s; }
    std::vector<Scene*> LoadedScenes() const;
    Scene& persistentScene() { return *persistent_; }
    // Bundles make their scenes loadable while they are loaded.
    void AddBundle(SceneSource* bundle);
    void RemoveBundle(SceneSource* bundle);
    // A scene created empty and loaded at once (tests and tools).
    Scene& CreateScene(const std::string& name);

    // --- objects (the free functions call these) ---
    GameObject* CreateObject(std::string_view name, GameObject* parent, Scene* scene);
    void Destroy(GameObject* obj);
    void Destroy(Component* c);
    void DestroyImmediate(GameObject* obj);
    void DestroyImmediate(Component* c);
    GameObject* Instantiate(const GameObject& original, GameObject* parent, const Component* find = nullptr,
                            Component** found = nullptr);
    void DontDestroyOnLoad(GameObject* obj);

    // Awake/OnEnable of objects created while a batch is open run when the outermost batch closes,
    // so a builder can wire fields before the hooks see them.
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();

    // --- lifecycle plumbing used by GameObject and Behaviour ---
    void OnComponentAttached(Component* c);
    void OnActiveChanged(GameObject* obj, bool wasActive);
    void OnEnabledChanged(Behaviour* b);
    void RemoveFromUpdatesOf(Behaviour* b) { RemoveFromUpdates(b); }
    // Stops the tasks that run `b`'s code, whoever started them (it is being destroyed).
    void StopTasksBoundTo(Behaviour* b);
    // A behaviour is going away; a hook of it that is running must not be told it survived.
    void ForgetHookTarget(Behaviour* b);

    // --- tasks (used by the awaitables and Behaviour) ---
    TaskHandle Start(Behaviour* owner, Task task);
    void Stop(const std::shared_ptr<TaskState>& state);
    void ScheduleNextFrame(TaskPromiseBase& frame, std::coroutine_handle<> h);
    void ScheduleEndOfFrame(TaskPromiseBase& frame, std::coroutine_handle<> h);
    void ScheduleAt(TaskPromiseBase& frame, std::coroutine_handle<> h, double time);
    void ScheduleWhen(TaskPromiseBase& frame, std::coroutine_handle<> h, std::function<bool()> condition,
                      std::function<bool()> abandoned);
    // A frame joined a started task (its root, or a child being awaited).
    void OnFrameJoined(TaskPromiseBase& frame);
    // A task state is going away: its wait entry, if any, no longer points at it.
    void ForgetWaiting(TaskState& s);
    // A running task lost its last owner (its behaviour was destroyed from inside it): it is kept
    // until the frame ends, so the resume that runs it returns into live state.
    void KeepWhileRunning(std::shared_ptr<TaskState> s) { keepWhileRunning_.push_back(std::move(s)); }

private:
    // What WaitUntil and awaited operations add to a wait; other waits carry none.
    struct WaitCondition {
        std::function<bool()> condition;
        std::function<bool()> abandoned;
    };
    // A suspended task in a wait list. The lists stay from frame to frame and are compacted in
    // place; each task knows its entry (TaskState::waitList/waitSlot), and a task that goes away
    // clears it, so an entry is checked with plain loads.
    struct Waiting {
        TaskState* state = nullptr;          // none once resumed, or when its task is gone
        TaskPromiseBase* promise = nullptr;  // the suspended frame
        std::coroutine_handle<> handle;
        double time = 0;
        long frame = 0;
        std::unique_ptr<WaitCondition> condition;
    };
    enum WaitList : std::uint8_t { kNotWaiting = 0, kNextFrame = 1, kEndOfFrame = 2 };
    struct PendingLoad {
        std::string name;
        std::shared_ptr<AsyncOperation> op;
        long requestedFrame;
        bool unload;
    };
    struct Hook {
        int id;
        Phase phase;
        std::function<void()> fn;
    };

    // Calls one behaviour hook, containing what it throws; false when it threw.
    bool CallHook(Behaviour* b, void (Behaviour::*hook)(), const char* name);
    void RunHooks(Phase phase);
    void RunStarts();
    void RunUpdates();
    void RunTasks();
    void RunEndOfFrame();
    void RunLoads();
    void RunDestroys();
    // Resumes the entries of `list` that are due (all of them with `all`), keeping the others and
    // those added meanwhile, in order.
    void RunWaiting(WaitList which, bool all);
    std::vector<Waiting>& ListOf(WaitList which) { return which == kNextFrame ? nextFrame_ : endOfFrame_; }
    void Enlist(WaitList which, TaskPromiseBase& p, std::coroutine_handle<> h, double time,
                std::unique_ptr<WaitCondition> condition);
    void ResumeWaiting(TaskState* s, std::coroutine_handle<> h, bool stop);
    void ReportUpdateThrow(std::size_t slot, const char* what);
    void FinishIfDone(const std::shared_ptr<TaskState>& s);
    void WakeBehaviour(Behaviour* b);
    void EnableBehaviour(Behaviour* b);
    void DisableBehaviour(Behaviour* b);
    // Brings every behaviour in the subtree to the state its object's place now calls for.
    void SyncTree(GameObject* obj);
    void DestroyTree(GameObject* obj);
    void DestroyBehaviour(Behaviour* b);
    void DestroyComponentNow(Component* c);
    void RemoveFromUpdates(Behaviour* b);
    std::unique_ptr<GameObject> Detach(GameObject* obj);
    Scene* BuildScene(const std::string& name, std::string* error);
    void UnloadNow(Scene* scene);

    std::unique_ptr<Clock> clock_;
    double startTime_ = 0, time_ = 0;
    float deltaTime_ = 0;
    long frameCount_ = 0;
    int batchDepth_ = 0;
    int walkDepth_ = 0;                    // > 0 while a lifecycle walk runs hooks over a subtree
    long hierarchyChanges_ = 0;            // components attached and objects moved or switched, ever
    std::vector<Behaviour*> hookTargets_;  // behaviours whose hooks are running, innermost last
    std::vector<Ref<Behaviour>> batchQueue_;
    std::vector<Ref<Behaviour>> startQueue_;
    // The update list, with what the pass checks kept beside each behaviour rather than in it, so
    // the pass reads one contiguous list and touches a behaviour only to call it.
    struct Updating {
        Behaviour* behaviour;  // none once it left the list; compacted after each pass
        long lastFrame;        // the frame whose pass last called its Update
        bool started;
    };
    std::vector<Updating> updates_;
    std::vector<Waiting> nextFrame_, endOfFrame_;
    std::vector<std::shared_ptr<TaskState>> keepWhileRunning_;
    // The update pass: where it is, and the behaviour at that place if it left the list during its
    // own Update (cleared if it is destroyed), so a throw can be reported by name.
    bool inUpdatePass_ = false;
    std::size_t updateCursor_ = 0;
    Behaviour* leftAtCursor_ = nullptr;
    std::vector<Ref<GameObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    std::vector<Hook> hooks_;
    int lastHookId_ = 0;
    std::map<std::string, SceneBuilder> builders_;
    std::vector<SceneSource*> bundles_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> persistent_;
    Scene* activeScene_ = nullptr;
    std::vector<PendingLoad> pendingLoads_;
    Engine* previous_ = nullptr;
};

// The state of one started task (internal to the engine; TaskHandle watches it).
struct TaskState : std::enable_shared_from_this<TaskState> {
    Engine* engine = nullptr;
    Behaviour* owner = nullptr;
    std::shared_ptr<ObjectLife> ownerLife;
    Task::Handle root;
    // The innermost live frame: the one running or suspended. Its parent chain is every live frame.
    TaskPromiseBase* current = nullptr;
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
    std::uint8_t waitList = 0;  // Engine::WaitList of the entry it waits in, if any
    std::uint32_t waitSlot = 0;
    ~TaskState();
};
