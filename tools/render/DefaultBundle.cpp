#include "DefaultBundle.h"
#include "Failure.h"

namespace brovanta::render
{
juce::File findDefaultBundle()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const juce::String bundle = "Brovanta.vst3";

    // The build folder's bundle is named relative to the program, so that no build folder's path
    // is compiled into a program that gets shipped.
    const juce::File places[] = { folder.getChildFile (BROVANTA_BUILD_TREE_BUNDLE),
                                  folder.getChildFile ("../lib/vst3").getChildFile (bundle),
                                  juce::File ("~/.vst3").getChildFile (bundle),
                                  juce::File ("/usr/local/lib/vst3").getChildFile (bundle),
                                  juce::File ("/usr/lib/vst3").getChildFile (bundle) };

    for (const auto& place : places)
        if (place.isDirectory())
            return place;

    fail ("no Brovanta.vst3 found beside this program, in ~/.vst3, /usr/local/lib/vst3 or /usr/lib/vst3; "
          "install the plug-in or name a bundle with --plugin PATH");
}
} // namespace brovanta::render
