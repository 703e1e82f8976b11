// brovanta-render --plugin BUNDLE renders through BUNDLE, whatever other copy of Brovanta is
// installed where hosts look: a user who installed the package and tries a newer build or
// tarball, a developer who installed the package and runs the tests. Each case runs the renderer
// in a private mount namespace of its own (unshare) in which one of those places holds another
// copy of the bundle, so the machine's own folders are never touched.
#include "AudioComparison.h"
#include "BundleUnderTest.h"
#include "ChildPrograms.h"
#include "RenderToolFixture.h"

#include <unistd.h>

namespace brovanta::testing
{
namespace
{
struct InstalledCopy
{
    const char* format; // "vst3" or "lv2"
    const char* place;  // where hosts look; "~/" is the home folder the renderer runs with
    bool loads;         // false: the copy's binary is not a plug-in, so a render through it fails
};

// The named bundle's copy in `place` (under `home` for "~/", else under `overlay`, whose folders are
// laid over the place's parent folder in the renderer's namespace).
juce::File placeCopy (const juce::File& bundle, const InstalledCopy& copy, const juce::File& home, const juce::File& overlay)
{
    const juce::String place (copy.place);
    const auto folder = place.startsWith ("~/") ? home.getChildFile (place.substring (2))
                                                : overlay.getChildFile (juce::File (place).getFileName());
    const auto copied = folder.getChildFile (bundle.getFileName());

    if (! folder.createDirectory() || ! bundle.copyDirectoryTo (copied))
        return {};

    if (! copy.loads)
        for (const auto& entry : juce::RangedDirectoryIterator (copied, true, "*.so"))
            if (! entry.getFile().replaceWithText ("not a plug-in\n"))
                return {};

    return copied;
}

// `command` run with `home` as its home folder and, unless the place is in that home, in a mount
// namespace of its own where `overlay`'s folders are laid over the place's parent folder.
juce::StringArray withCopyInstalled (const InstalledCopy& copy, const juce::File& home, const juce::File& overlay, const juce::StringArray& command)
{
    auto result = arguments ({ "env", "HOME=" + home.getFullPathName() });

    if (! juce::String (copy.place).startsWith ("~/"))
    {
        // Root can make a mount namespace outright; anyone else makes a user namespace with it.
        result.addArray (geteuid() == 0 ? arguments ({ "unshare", "--mount" }) : arguments ({ "unshare", "--mount", "--map-root-user" }));
        result.addArray (arguments ({ "sh", "-c", "mount -t overlay overlay -o \"lowerdir=$1:$2\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                                      overlay.getFullPathName(), juce::File (copy.place).getParentDirectory().getFullPathName() }));
    }

    result.addArray (command);
    return result;
}
} // namespace

TEST_F (RenderToolTest, NamedBundleIsRenderedWhateverElseIsInstalled)
{
    const InstalledCopy copies[] = {
        { "lv2", "/usr/lib/lv2", true },        { "lv2", "/usr/lib/lv2", false },        { "lv2", "/usr/local/lib/lv2", true },
        { "lv2", "/usr/local/lib/lv2", false }, { "lv2", "~/.lv2", true },               { "lv2", "~/.lv2", false },
        { "vst3", "/usr/lib/vst3", true },      { "vst3", "/usr/lib/vst3", false },      { "vst3", "/usr/local/lib/vst3", true },
        { "vst3", "/usr/local/lib/vst3", false }, { "vst3", "~/.vst3", true },           { "vst3", "~/.vst3", false },
    };

    writeWav (file ("in.wav"), correlatedNoise (2, 4800), 48000.0);
    const auto settings = arguments ({ "--quiet", "--width", "0.6", "--color", "1", "--duo", "on" });

    for (const auto& copy : copies)
    {
        const juce::String format (copy.format);
        SCOPED_TRACE (format + " bundle, " + (copy.loads ? "a copy" : "a copy that cannot load") + " in " + copy.place);

        const juce::File named (juce::String (format == "lv2" ? lv2BundleUnderTest() : vst3BundleUnderTest()));
        const auto scratch = file (format + "-" + juce::File (copy.place).getFileName() + (copy.loads ? "-copy" : "-broken"));
        const auto home = scratch.getChildFile ("home"), overlay = scratch.getChildFile ("overlay");
        ASSERT_TRUE (home.createDirectory() && overlay.createDirectory());
        ASSERT_NE (placeCopy (named, copy, home, overlay), juce::File());

        // What the named bundle renders with no other copy anywhere the renderer could see.
        auto command = arguments ({ renderTool.getFullPathName() });
        command.addArray (settings);
        command.addArray (arguments ({ "--plugin", named.getFullPathName(), file ("in.wav").getFullPathName() }));

        auto alone = command;
        alone.add (scratch.getChildFile ("alone.wav").getFullPathName());
        const auto aloneRun = runCommand (withEnvironment ({ "HOME=" + file ("empty-home").getFullPathName() }, alone));
        ASSERT_EQ (aloneRun.exitCode, 0) << aloneRun.output;

        auto beside = command;
        beside.add (scratch.getChildFile ("beside.wav").getFullPathName());
        const auto besideRun = runCommand (withCopyInstalled (copy, home, overlay, beside));
        EXPECT_EQ (besideRun.exitCode, 0) << besideRun.output;
        if (besideRun.exitCode == 0)
        {
            EXPECT_TRUE (identical (readWav (scratch.getChildFile ("beside.wav")), readWav (scratch.getChildFile ("alone.wav"))));
        }
    }
}
} // namespace brovanta::testing
