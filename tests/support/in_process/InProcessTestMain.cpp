// Entry point of the in-process tests: JUCE's GUI subsystems for the whole run, and the editor's
// version check pointed at a local port where nothing listens, so that no test reaches out.
#include "HeadlessDisplay.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    brovanta::hosting::prepareHeadlessDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    brovanta::setUpdateCheckAddressForTesting ("http://127.0.0.1:9/brovanta_update.php?v=" BROVANTA_VERSION_STRING);
    return RUN_ALL_TESTS();
}
