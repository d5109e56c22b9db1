#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"

// Where a procedure run stands, per model, so that leaving the player (or the app closing, or being
// killed) part way through a procedure lets the next opening of the same model continue at the
// step on show, with the options chosen.
//
// Kept in a file of its own beside the saved-products file (kFileName, JSON), replaced atomically
// at every step shown, so a stop at any moment leaves the last step or the one before it. The
// saved-products file, which another program reads, is never touched. A run that reaches the end
// of its flow is forgotten, and so is, in effect, one made on an earlier download of the model. A
// file that cannot be read counts as no runs, and the next write replaces it.
struct RunOption {
    std::string sequence;  // the entry's name
    int option = 0;

    template <class V>
    void Fields(V& v) {
        v("sequence", sequence);
        v("option", option);
    }
};

struct RunStateRecord {
    std::string model;      // the package's model name
    std::string package;    // which download of it (CurrentPackage): a new one starts afresh
    int procedure = -1;     // index among the model's procedures
    bool isRemoval = true;  // the flow: removal or installation
    std::vector<RunOption> options;
    int sequence = 0, step = 0, nestedStep = 0;

    bool operator==(const RunStateRecord&) const = default;
    template <class V>
    void Fields(V& v) {
        v("model", model);
        v("package", package);
        v("procedure", procedure);
        v("isRemoval", isRemoval);
        v("options", options);
        v("sequence", sequence);
        v("step", step);
        v("nestedStep", nestedStep);
    }
};

inline bool operator==(const RunOption& a, const RunOption& b) {
    return a.sequence == b.sequence && a.option == b.option;
}

class RunState {
public:
    static constexpr const char* kFileName = "ProcedureRunState.json";
    // The file, in the version folder of the package store.
    static std::filesystem::path File();
    // The model of the package open now: the package store's current model, else the module
    // data's model name; empty when neither is known.
    static std::string CurrentModel();
    // The download of the package open now, told by its content bundle's size and modification
    // time: a model deleted and downloaded again, or updated, is a new package whose steps may
    // differ. Empty when the package store knows no package.
    static std::string CurrentPackage();

    // The run kept for `model`, if any, when it was made on the package open now.
    static std::optional<RunStateRecord> Find(const std::string& model);
    // Keeps `record` as its model's run, replacing an earlier one.
    static Result<void> Remember(const RunStateRecord& record);
    // Forgets the run of `model` (nothing when there is none).
    static Result<void> Forget(const std::string& model);

private:
    static std::vector<RunStateRecord> ReadAll();
    static Result<void> WriteAll(const std::vector<RunStateRecord>& runs);
};
