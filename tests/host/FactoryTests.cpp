// Reads the built VST3 bundle's factory the way a DAW's scanner does: dlopen the module, call its
// entry point and GetPluginFactory, and query IPluginFactory2. Only the SDK's interface headers
// are used, so nothing of JUCE sits between this test and the bundle.
#include "BundleUnderTest.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>

namespace
{
using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;
using Steinberg::PClassInfo;
using Steinberg::PClassInfo2;
using Steinberg::PFactoryInfo;

// The path of the shared object inside the bundle for 64-bit Linux on x86, built once at static
// initialisation from the bundle directory that BundleUnderTest.h provides; every Module below
// opens this one file.
const std::string bundleBinary = brovanta::testing::vst3BundleUnderTest() + "/Contents/x86_64-linux/Brovanta.so";

// Loads the bundle's binary in the order a host must follow: open the library, call ModuleEntry
// with its handle, and only if that returns true ask GetPluginFactory for the factory. A failing
// step leaves its member null or false, so the tests check the members rather than a return value.
class Module
{
public:
    Module()
    {
        // RTLD_NOW resolves every symbol at load, so an unresolved import fails here rather than
        // mid-test, and RTLD_LOCAL keeps the module's symbols out of the global namespace, as a
        // host loading several plug-ins would.
        handle = dlopen (bundleBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        // entered is true only when the entry point exists and reports success; the destructor
        // relies on it to decide whether a ModuleExit call is owed.
        entered = entry != nullptr && entry (handle);

        using GetFactory = IPluginFactory* (*) ();
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        // No factory is requested from a module whose entry failed, so factory stays null and the
        // tests stop at their null check.
        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    // Tears down in reverse order: the factory reference is released before ModuleExit, and
    // ModuleExit runs before dlclose, because the code it calls lives in the library being closed.
    ~Module()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            using Exit = bool (*)();
            // ModuleExit is called only to balance a ModuleEntry that succeeded.
            if (auto exit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit")); exit != nullptr && entered)
                exit();
            dlclose (handle);
        }
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// Copies the 16 bytes of a class ID into an array, so that EXPECT_EQ compares contents and prints
// both IDs on failure; the TUID parameter has decayed to a pointer, which would otherwise be
// compared as an address.
std::array<uint8_t, 16> bytesOf (const Steinberg::TUID id)
{
    std::array<uint8_t, 16> bytes{};
    std::memcpy (bytes.data(), id, 16);
    return bytes;
}
} // namespace

TEST (Vst3Factory, ExportsEntryPointsAndFactoryInfo)
{
    Module module;
    // dlerror explains why dlopen returned null. ModuleExit is looked up separately here because
    // Module itself only looks it up when it is destroyed.
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_NE (dlsym (module.handle, "ModuleExit"), nullptr);
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info{};
    // The url and email are compared against compile-time macros, so the test follows whatever
    // values the build was configured with.
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "VARKO-AUDIO");
    EXPECT_EQ (std::string (info.url), "https://" BROVANTA_VENDOR_HOST "/");
    EXPECT_EQ (std::string (info.email), BROVANTA_VENDOR_EMAIL);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST (Vst3Factory, ThreeClassesWithVst2CompatibleIds)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    // getClassInfo is indexed by position, so the three classes must appear in the same order as
    // the expected table below.
    ASSERT_EQ (module.factory->countClasses(), 3);

    IPluginFactory2* factory2 = nullptr;
    // queryInterface adds a reference, which the release at the end of the test gives back.
    // PClassInfo2 also carries subcategories, vendor, version and SDK version.
    ASSERT_EQ (module.factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    const struct
    {
        const char* category;
        const char* subCategories;
        std::array<uint8_t, 16> id;
    } expected[] = {
        { "Audio Module Class", "Fx", { 0x56, 0x53, 0x54, 0x51, 0x62, 0x72, 0x76, 0x62, 0x72, 0x6F, 0x76, 0x61, 0x6E, 0x74, 0x61, 0x00 } },
        { "Component Controller Class", "Fx", { 0x56, 0x53, 0x45, 0x51, 0x62, 0x72, 0x76, 0x62, 0x72, 0x6F, 0x76, 0x61, 0x6E, 0x74, 0x61, 0x00 } },
        { "Plugin Compatibility Class", "", { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 0x4D, 0x61, 0x6E, 0x75, 0x51, 0x62, 0x72, 0x76 } },
    };

    // Each class is read through both factory interfaces, and both must report the same category,
    // name and class ID, since a host may use either one.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected[i].category);

        PClassInfo info{};
        ASSERT_EQ (module.factory->getClassInfo (i, &info), Steinberg::kResultOk);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "Brovanta");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (bytesOf (info.cid), expected[i].id);

        PClassInfo2 info2{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), Steinberg::kResultOk);
        EXPECT_STREQ (info2.category, expected[i].category);
        EXPECT_STREQ (info2.name, "Brovanta");
        EXPECT_STREQ (info2.subCategories, expected[i].subCategories);
        EXPECT_STREQ (info2.vendor, "VARKO-AUDIO");
        EXPECT_STREQ (info2.version, BROVANTA_VERSION_STRING);
        // The SDK bundled with JUCE 8.0.6.
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_EQ (bytesOf (info2.cid), expected[i].id);
    }

    // Gives back the reference that queryInterface added to the factory.
    factory2->release();
}

TEST (Vst3Factory, ComponentAnswersTheInternalLinkInterface)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);

    PClassInfo info{};
    // Index 0 is the audio module class, following the order checked in
    // ThreeClassesWithVst2CompatibleIds.
    ASSERT_EQ (module.factory->getClassInfo (0, &info), Steinberg::kResultOk);

    Steinberg::FUnknown* component = nullptr;
    // Requesting the base FUnknown interface yields a counted reference to a new component, which
    // is released at the end of the test.
    ASSERT_EQ (module.factory->createInstance (info.cid, Steinberg::FUnknown_iid, reinterpret_cast<void**> (&component)), Steinberg::kResultOk);
    ASSERT_NE (component, nullptr);

    // The interface through which the plug-in's component and controller find each other.
    const Steinberg::TUID linkId = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x4D616E75, 0x51627276);
    Steinberg::FUnknown* link = nullptr;
    EXPECT_EQ (component->queryInterface (linkId, reinterpret_cast<void**> (&link)), Steinberg::kResultOk);
    if (link != nullptr)
        link->release();

    // This ID has the same first three words as the link interface, with the last word zeroed. It
    // must be refused, which shows the component matches the whole ID and not just a prefix.
    const Steinberg::TUID unrelatedId = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x4D616E75, 0x00000000);
    Steinberg::FUnknown* none = nullptr;
    EXPECT_NE (component->queryInterface (unrelatedId, reinterpret_cast<void**> (&none)), Steinberg::kResultOk);

    component->release();
}
