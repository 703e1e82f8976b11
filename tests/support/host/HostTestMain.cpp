// Entry point of the tests that reach the plug-in through its built bundles: JUCE's message
// manager and GUI subsystems live for the whole run, and no test runs against a bundle whose
// version check could leave this machine.
#include "LocalVendorHost.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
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
    // A library that a test wants in the global scope before any bundle is loaded, as a host that
    // loads plug-ins with RTLD_GLOBAL (or a user's preload) would have it there.
    if (const char* globalLibrary = std::getenv ("BROVANTA_TEST_GLOBAL_LIBRARY"); globalLibrary != nullptr && *globalLibrary != '\0')
    {
        if (dlopen (globalLibrary, RTLD_NOW | RTLD_GLOBAL) == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", globalLibrary, dlerror());
            return 2;
        }
    }

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new VendorHostOnThisMachine);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
