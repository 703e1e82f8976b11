#include "Lv2Presets.h"

#include "FactoryPresets.h"
#include "PresetStates.h"

namespace brovanta::presets
{
namespace
{
// The plug-in's LV2 URI and the property under which its LV2 client keeps the saved state.
const juce::String pluginUri (JucePlugin_LV2URI);
const juce::String statePropertyUri = pluginUri + ":StateString";

// Where our list of presets starts in manifest.ttl; everything before it is the framework's.
const char* const manifestListStart = "\n# The factory presets (written by brovanta-presets from the plug-in's table)\n";

// A Turtle string: our labels and purposes are plain text, but a quote or a backslash must not end
// the string early.
juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String presetsTtl()
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    for (const auto& preset : all)
    {
        // The state in the same text the plug-in's LV2 client stores in a session.
        const auto stateText = processorState (preset).toBase64Encoding();

        ttl << "\n<" << lv2PresetUri (preset.symbol) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (preset.name) << " ;\n"
            << "\trdfs:comment " << turtleString (preset.purpose) << " ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << statePropertyUri << "> " << turtleString (stateText) << "\n"
            << "\t] .\n";
    }

    return ttl;
}

juce::String manifestList()
{
    juce::String ttl (manifestListStart);
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";

    for (const auto& preset : all)
        ttl << "\n<" << lv2PresetUri (preset.symbol) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n";

    return ttl;
}
} // namespace

juce::String lv2PresetUri (const char* symbol)
{
    return pluginUri + ":preset:" + symbol;
}

juce::String writeLv2Presets (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        return bundle.getFullPathName() + " is not an LV2 bundle: it has no manifest.ttl";

    // The framework's manifest, without the list an earlier run appended.
    auto framework = manifest.loadFileAsString();
    if (const auto start = framework.indexOf (manifestListStart); start >= 0)
        framework = framework.substring (0, start);

    // Both files are written beside their places first and renamed into place only when both are
    // complete.
    const auto presets = bundle.getChildFile ("presets.ttl");
    juce::TemporaryFile presetsTemporary (presets), manifestTemporary (manifest);

    if (! presetsTemporary.getFile().replaceWithText (presetsTtl())
        || ! manifestTemporary.getFile().replaceWithText (framework.trimEnd() + "\n" + manifestList())
        || ! presetsTemporary.overwriteTargetFileWithTemporary()
        || ! manifestTemporary.overwriteTargetFileWithTemporary())
        return "cannot write the presets into " + bundle.getFullPathName();

    return {};
}
} // namespace brovanta::presets
