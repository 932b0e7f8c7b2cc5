#pragma once
// The scales the simulator can play by name, matching the console's built-in profiles.

#include "scalesim/SimLine.h"

#include <string>
#include <vector>

struct TScalePreset {
    std::string name; // lower-case profile name
    TSimLine line;
    std::string query; // escape notation
    std::string reply; // escape notation
};

const std::vector<TScalePreset> &ScalePresets();
// Null when no preset has this name; letter case does not count, as for the console's
// profiles.
const TScalePreset *FindScalePreset(const std::string &name);
