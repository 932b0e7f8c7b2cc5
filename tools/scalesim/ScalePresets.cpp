/*
 * Holds the built-in scale profiles and finds one by name with a linear search that ignores letter
 * case.
 */
#include "scalesim/ScalePresets.h"

#include <algorithm>

const std::vector<TScalePreset> &ScalePresets()
{
    // Built on the first call and constant afterwards, so the pointers FindScalePreset returns
    // stay valid until the program exits.
    static const std::vector<TScalePreset> presets = {
        {"vorex", {4800, 'E', 8, 10}, "XA/B?#013#010", "A/B=00123SF"},
        {"kelda", {2400, 'N', 7, 20}, "XB#013", "000123456"},
        // the console leaves the line as it is for these two: they run at its defaults
        {"omri", {4800, 'N', 8, 10}, "#001XA#002B?#004", "#002+0001.25kg#003"},
        {"tarvento", {4800, 'N', 8, 10}, "20050026#013#010", "20050026 N+00015.20kg#013#010"},
    };
    return presets;
}

const TScalePreset *FindScalePreset(const std::string &name)
{
    // Folds only A to Z, whatever the locale.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const auto named = [&](const TScalePreset &preset) {
        // The sizes must be compared first: std::equal reads as many characters from the preset's
        // name as `name` has.
        return preset.name.size() == name.size() &&
               std::equal(name.begin(), name.end(), preset.name.begin(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    };
    const std::vector<TScalePreset> &presets = ScalePresets();
    const auto found = std::find_if(presets.begin(), presets.end(), named);
    return found == presets.end() ? nullptr : &*found;
}
