#include "scalesim/ScalePresets.h"

const std::vector<TScalePreset> &ScalePresets()
{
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
    for (const TScalePreset &preset : ScalePresets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}
