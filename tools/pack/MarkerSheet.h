#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ar/ArDataSetFile.h"

// The printed markers of a model target: where they go on the machine (recorded in its data set)
// and the A4 sheet to print them from (a PDF beside the data set).
//
// Placement: four markers near the corners of the largest face of the target's bounds (front, top,
// right, left, back, bottom win ties in that order, the faces a technician faces first), each as big
// as fits a third of the face's shorter side, between 20 and 60 mm. Ids follow on from `firstId`, so
// the targets of one package never share a marker.
//
// The sheet shows the model's name, the target, how to print it (at 100 %, no scaling), and every
// marker at its real size in a white frame to cut along, with its id and where it is stuck.
class MarkerSheet {
public:
    static constexpr int kMarkersPerTarget = 4;
    static constexpr const char* kDictionary = "DICT_4X4_250";
    static constexpr int kDictionarySize = 250;
    static constexpr double kPageWidthPt = 595.276, kPageHeightPt = 841.89;  // A4

    static std::vector<ArMarker> Layout(const ArTargetBounds& bounds, int firstId);
    // The data set members that record them ("markerDictionary", "markers").
    static void AddTo(nlohmann::json& targetData, const std::vector<ArMarker>& markers);
    // The sheet as PDF bytes.
    static std::string Pdf(const std::string& modelName, const std::string& target,
                           const std::vector<ArMarker>& markers);
    // The same page as grey pixels at `dpi` (width x height, top row first), for checks.
    static std::vector<std::uint8_t> Pixels(const std::string& modelName, const std::string& target,
                                            const std::vector<ArMarker>& markers, double dpi, int& width,
                                            int& height);
};
