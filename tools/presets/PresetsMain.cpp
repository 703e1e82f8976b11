// brovanta-presets: writes the factory presets (source/FactoryPresets.h) in both formats, from the
// state the plug-in itself saves. The build runs it after making each bundle:
//
//   brovanta-presets --lv2 Brovanta.lv2      presets.ttl into the bundle, listed in its manifest.ttl
//   brovanta-presets --vst3 FOLDER           one "<name>.vstpreset" per preset into FOLDER
#include "Lv2Presets.h"
#include "VstPresetFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int usage (const juce::String& problem)
{
    std::cerr << "brovanta-presets: " << problem << "\n"
              << "usage: brovanta-presets --lv2 BUNDLE.lv2 | --vst3 FOLDER\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
        return usage ("expected one option and one path");

    const juce::String option (argv[1]);
    const juce::String path (argv[2]);

    if (path.isEmpty())
        return usage ("the path is empty");

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::ScopedJuceInitialiser_GUI framework;

    juce::String error;
    if (option == "--lv2")
        error = brovanta::presets::writeLv2Presets (target);
    else if (option == "--vst3")
        error = brovanta::presets::writeVstPresets (target);
    else
        return usage ("unknown option '" + option + "'");

    if (error.isNotEmpty())
    {
        std::cerr << "brovanta-presets: " << error << "\n";
        return 1;
    }

    return 0;
}
