#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Math.h"

// Our target data set format, which the simulated tracker reads and fixlane-pack writes. A data set
// is two files side by side with the same stem:
//
//   <stem>.xml   the description: an XML document whose <ModelTarget name="..."/> elements (at any
//                depth, usually <QCARConfig><Tracking>) name the model targets of the data set.
//                Other elements and attributes are ignored. Names are non-empty; XML's own
//                entities and character references are decoded, and a document that declares
//                entities of its own is refused (nothing is expanded or fetched).
//
//                <?xml version="1.0" encoding="UTF-8"?>
//                <QCARConfig>
//                  <Tracking>
//                    <ModelTarget name="Latitude_Base" />
//                  </Tracking>
//                </QCARConfig>
//
//   <stem>.dat   the target data: a JSON object naming one of those targets and the parts of the
//                machine it is tracked by, as boxes in the target's own axes (metres):
//
//                {"target": "Latitude_Base",
//                 "parts": [{"name": "BaseCover", "position": [0, 0.06, 0], "size": [3.4, 0.12, 2.3]}]}
//
//                "position" is a box's centre and "size" its extent (no component below 0). Parts
//                are optional; a target without parts is taken as a unit box at its origin. Unknown
//                members are ignored.
//
//                A target a camera tracks also lists the printed square markers stuck on the machine
//                and the marker family they come from:
//
//                "markerDictionary": "DICT_4X4_250",
//                "markers": [{"id": 0, "size": 0.05, "position": [0.06, 0.3, -0.195],
//                             "right": [1, 0, 0], "up": [0, 1, 0], "place": "front, top right"}]
//
//                "size" is the black square's edge, "position" its centre, "right" and "up" the
//                directions of its rightward and upward edges to someone facing the printed marker
//                (unit length, square to each other). "place" says where it is stuck, in words.
//                Ids are unique within a data set. Without markers the camera
//                tracker never sees the target; the simulator does not need them.
//
// A data set is refused as a whole (none, with the reason) when either file is missing, not a
// regular file, larger than kMaxFileBytes, or not of this form, when the description names no
// target or one twice, or when the target data names a target the description does not list.
struct ArTargetBounds {
    Vector3 centre;
    Vector3 size{1, 1, 1};
};

// One printed marker on the machine, in the target's axes.
struct ArMarker {
    int id = 0;
    float size = 0;  // edge of the black square, metres
    Vector3 position;
    Vector3 right{1, 0, 0};
    Vector3 up{0, 1, 0};
    std::string place;

    // The square's corners as printed: top left, top right, bottom right, bottom left.
    std::vector<Vector3> Corners() const;
};

struct ArDataSetContent {
    std::vector<std::string> targets;  // in the description's order
    std::string describedTarget;       // the target the .dat describes
    ArTargetBounds bounds;             // of the described target: the box around its parts
    std::string markerDictionary;      // empty when no markers are listed
    std::vector<ArMarker> markers;
};

class ArDataSetFile {
public:
    static constexpr std::uint64_t kMaxFileBytes = 16u << 20;

    // Reads the data set whose description lies at `xmlPath` (its target data beside it).
    static std::optional<ArDataSetContent> Read(const std::string& xmlPath, std::string* error = nullptr);
    // Parses the two files' contents.
    static std::optional<ArDataSetContent> Parse(const std::string& xml, const std::string& dat,
                                                 std::string* error = nullptr);
    // The target data file beside a description: the same stem with ".dat".
    static std::string TargetDataPath(const std::string& xmlPath);
};
