// Entry point of the tests that reach the plug-in through its built bundles: JUCE's message
// manager and GUI subsystems live for the whole run, and no test runs against a bundle whose
// version check could leave this machine.
#include "LocalVendorHost.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Every editor a bundle opens asks the vendor host compiled into it for the latest version; a
// bundle built for the real host would make the tests depend on the network and on what it answers.
class VendorHostOnThisMachine final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE (brovanta::testing::vendorHostIsOnThisMachine())
            << "the bundles under test ask " << brovanta::testing::vendorHost
            << " for updates; configure test builds with -DBROVANTA_VENDOR_HOST=127.0.0.1:<port>";
    }
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new VendorHostOnThisMachine);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
