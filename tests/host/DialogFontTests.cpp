// The about box and the update dialog of the built bundle, as a user meets them: the plug-in's
// editor opened in a host on a virtual X display, its logo clicked, the dialog read back from the
// screen. Under Japanese, Chinese and English locales, with the fonts for those languages
// installed, and again with nothing but a Latin font: every dialog must show its message and a
// label on each button, and each button must be wide enough for its label.
//
// Each locale runs in a child process of this test program, since the locale and the fonts are
// fixed for a process. The update dialog needs the editor's version check to find a newer version
// at the vendor host compiled into the bundle (127.0.0.1); the child therefore runs in its own
// user, mount and network namespaces, where a local HTTPS server answers and the system's
// certificate folder is replaced by one holding that server's certificate.
#include "ChildPrograms.h"
#include "EditorOnScreen.h"
#include "HostedBundle.h"
#include "HostedDialogs.h"
#include "LocalVendorHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
namespace hosting = brovanta::hosting;
using brovanta::testing::arguments;
using brovanta::testing::findProgram;
using brovanta::testing::thisTestProgram;

const juce::File supportFolder { BROVANTA_TEST_SUPPORT_DIR };

// What a child is asked to do, passed in its environment.
constexpr const char* captureFolderVariable = "BROVANTA_DIALOG_CAPTURE_FOLDER";
constexpr const char* serverFolderVariable = "BROVANTA_DIALOG_SERVER_FOLDER";

//==============================================================================
// The child's side: open the editor, click the logo, capture the about box; then (when a server
// is possible) open a new editor whose version check is answered with "newer version", wait for
// the badge, click the logo and capture the update dialog.

const juce::Point<int> logoPoint{ 240, 40 };
const juce::Point<int> badgeCentre{ 332, 20 };

bool waitForBadge (const hosting::EditorOnScreen& window)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        juce::String error;
        const auto colour = window.pixelAt (badgeCentre, error);

        if (colour.getRed() > 200 && colour.getGreen() < 60 && colour.getBlue() < 60)
            return true;

        hosting::EditorOnScreen::settle (25);
    }

    return false;
}

juce::Image openDialogFromTheLogo (juce::AudioProcessor& plugin, bool waitForNewerVersion)
{
    juce::String error;
    hosting::EditorOnScreen window (plugin, 1.0f, error);
    EXPECT_TRUE (window.isOpen()) << error;

    if (! window.isOpen())
        return {};

    hosting::EditorOnScreen::settle (300);

    if (waitForNewerVersion)
    {
        EXPECT_TRUE (waitForBadge (window)) << "the version check found no newer version";
    }

    const auto before = hosting::listTopLevelWindows();
    window.click (logoPoint);

    auto dialog = hosting::captureNewWindow (before, 5000, 500, error);
    EXPECT_TRUE (dialog.isValid()) << error;
    return dialog;
}

void save (const juce::Image& image, const juce::File& file)
{
    juce::String error;
    EXPECT_TRUE (hosting::writePng (image, file, error)) << error;
}

// The vendor's version service on the vendor host's port, answering "newer version" over HTTPS.
class NewerVersionServer
{
public:
    explicit NewerVersionServer (const juce::File& certificateFolder)
        : state (juce::File::createTempFile ("brovanta-dialog-server"))
    {
        state.createDirectory();
        const auto command = arguments ({ "python3", supportFolder.getChildFile ("update_server.py").getFullPathName(),
                                          "--state-dir", state.getFullPathName(),
                                          "--port", juce::String (brovanta::testing::localVendorPort()),
                                          "--tls-cert", certificateFolder.getChildFile ("server.pem").getFullPathName(),
                                          "--tls-key", certificateFolder.getChildFile ("server.key").getFullPathName(),
                                          "--status=202", "--lifetime=30" });
        server.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    }

    ~NewerVersionServer()
    {
        server.kill();
        state.deleteRecursively();
    }

    // What the server said when it did not start.
    juce::String output() { return server.isRunning() ? juce::String() : server.readAllProcessOutput(); }

    bool waitUntilListening() const
    {
        for (int attempt = 0; attempt < 200 && ! state.getChildFile ("port").existsAsFile(); ++attempt)
            juce::Thread::sleep (25);

        return state.getChildFile ("port").existsAsFile();
    }

private:
    juce::File state;
    juce::ChildProcess server;
};

TEST (DISABLED_DialogFontsChild, CaptureTheDialogs)
{
    const juce::File output (juce::SystemStats::getEnvironmentVariable (captureFolderVariable, {}));
    ASSERT_TRUE (output.isDirectory()) << "run by DialogFonts tests only";

    auto plugin = brovanta::testing::loadPrepared();
    ASSERT_NE (plugin, nullptr);

    // Nothing answers the version check yet: the logo leads straight to the about box.
    save (openDialogFromTheLogo (*plugin, false), output.getChildFile ("about.png"));

    const juce::File serverFolder (juce::SystemStats::getEnvironmentVariable (serverFolderVariable, {}));

    if (! serverFolder.isDirectory())
        return;

    NewerVersionServer server (serverFolder);
    ASSERT_TRUE (server.waitUntilListening()) << server.output();
    save (openDialogFromTheLogo (*plugin, true), output.getChildFile ("update.png"));
}
} // namespace

namespace
{
//==============================================================================
// The parent's side: a child per locale and font set-up, and what its captures show.

const juce::File latinFontFolder ("/usr/share/fonts/truetype/dejavu");

// A folder for one test's files, removed when the test ends.
struct TemporaryFolder
{
    explicit TemporaryFolder (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File folder;
};

// Runs a command to its end; its output, or nullopt when it failed.
std::optional<juce::String> run (const juce::StringArray& command, int timeoutMilliseconds = 30000)
{
    const auto result = brovanta::testing::runToEnd (command, timeoutMilliseconds);
    return result.succeeded() ? std::optional<juce::String> (result.output) : std::nullopt;
}

// The server's key and certificate for 127.0.0.1, and a folder laid out the way OpenSSL looks up
// trusted certificates (named by subject hash) that holds only that certificate.
struct LocalCertificate
{
    explicit LocalCertificate (const juce::File& folder)
        : server (folder.getChildFile ("server")), trusted (folder.getChildFile ("trusted"))
    {
        server.createDirectory();
        trusted.createDirectory();

        const auto certificate = server.getChildFile ("server.pem");
        made = run (arguments ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                                 "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                 "-keyout", server.getChildFile ("server.key").getFullPathName(), "-out", certificate.getFullPathName() }))
                   .has_value();

        const auto hash = made ? run (arguments ({ "openssl", "x509", "-hash", "-noout", "-in", certificate.getFullPathName() })) : std::nullopt;
        made = hash.has_value() && certificate.copyFileTo (trusted.getChildFile (hash->trim() + ".0"));
    }

    const juce::File server, trusted;
    bool made = false;
};

// The command that runs a child in namespaces of its own, with its loopback interface up and the
// system's trusted certificates replaced; empty when this system does not allow it.
juce::StringArray isolation (const juce::File& trustedCertificates)
{
    const auto unshare = findProgram ({ "/usr/bin/unshare", "/bin/unshare" });
    const auto ip = findProgram ({ "/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip" });

    if (unshare == juce::File() || ip == juce::File() || ! run (arguments ({ unshare.getFullPathName(), "-rmn", "true" })).has_value())
        return {};

    return arguments ({ unshare.getFullPathName(), "-rmn", "sh", "-c",
                        "\"$0\" link set lo up && mount --bind \"$1\" /etc/ssl/certs && shift && exec \"$@\"",
                        ip.getFullPathName(), trustedCertificates.getFullPathName() });
}

struct Fonts
{
    const char* description;
    bool latinOnly;
};

const Fonts systemFonts{ "the system's fonts", false };
const Fonts latinFontOnly{ "only a Latin font", true };

struct Captures
{
    juce::Image about, update;
    bool updateReachable = false; // the child could run a version service for the bundle
    juce::String log;
};

// Runs the child for a locale: LANG set, the other language variables unset.
Captures captureDialogs (const char* lang, const Fonts& fonts)
{
    TemporaryFolder scratch ("brovanta-dialog-fonts");
    const auto output = scratch.folder.getChildFile ("captures");
    output.createDirectory();

    auto command = arguments ({ "env", "-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", juce::String ("LANG=") + lang,
                                juce::String (captureFolderVariable) + "=" + output.getFullPathName() });

    if (fonts.latinOnly)
    {
        // Both font look-ups of the framework see the Latin folder only: fontconfig through its
        // configuration file, the framework's own font list through JUCE_FONT_PATH.
        const auto configuration = scratch.folder.getChildFile ("fonts.conf");
        configuration.replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                       "  <dir>" +
                                       latinFontFolder.getFullPathName() + "</dir>\n"
                                                                           "  <cachedir>" +
                                       scratch.folder.getChildFile ("font-cache").getFullPathName() + "</cachedir>\n"
                                                                                                      "</fontconfig>\n");
        command.add ("FONTCONFIG_FILE=" + configuration.getFullPathName());
        command.add ("JUCE_FONT_PATH=" + latinFontFolder.getFullPathName());
    }

    const LocalCertificate certificate (scratch.folder);
    const auto isolated = certificate.made ? isolation (certificate.trusted) : juce::StringArray();
    Captures captures;
    captures.updateReachable = ! isolated.isEmpty();

    if (captures.updateReachable)
    {
        command.add (juce::String (serverFolderVariable) + "=" + certificate.server.getFullPathName());
        command.addArray (isolated);
    }

    // A display of the child's own: it looks for the windows its editor opens, which other tests
    // running at the same time must not open, cover or close on it.
    const auto child = thisTestProgram ("DISABLED_DialogFontsChild.CaptureTheDialogs");
    const auto onOwnDisplay = brovanta::testing::onOwnDisplay (child);
    command.addArray (onOwnDisplay.isEmpty() ? child : onOwnDisplay);

    captures.log = brovanta::testing::runToEnd (command, 60000).output;

    captures.about = juce::ImageFileFormat::loadFrom (output.getChildFile ("about.png"));
    captures.update = juce::ImageFileFormat::loadFrom (output.getChildFile ("update.png"));
    return captures;
}
} // namespace

namespace
{
//==============================================================================
// Reading a dialog from its pixels. The framework draws dialogs light on dark: a window
// background, button faces a shade away from it with an outline around them, and white text.

int brightness (juce::Colour c)
{
    return (c.getRed() * 3 + c.getGreen() * 6 + c.getBlue()) / 10;
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

bool isGrey (juce::Colour c)
{
    return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) - std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) <= 40;
}

// Text: near white, which neither the window, the faces, their (mid grey) outlines nor the (red)
// warning icon are.
bool isInk (juce::Colour c)
{
    return brightness (c) >= 180 && isGrey (c);
}

juce::Colour mostCommonColour (const juce::Image& image)
{
    std::map<juce::uint32, int> counts;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    return juce::Colour (std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& b)
                                           { return a.second < b.second; })
                             ->first);
}

struct DialogReading
{
    std::vector<juce::Rectangle<int>> buttonFaces; // left to right
    std::vector<juce::Rectangle<int>> labels;      // the ink inside each face
    int textBands = 0;                             // separate lines of ink above the buttons
    int textInk = 0;                               // ink pixels above the buttons
};

DialogReading read (const juce::Image& dialog)
{
    DialogReading reading;
    const auto background = mostCommonColour (dialog);
    const auto width = dialog.getWidth(), height = dialog.getHeight();

    // Button faces: large connected areas of grey a shade away from the background.
    const auto isFace = [&] (int x, int y)
    {
        const auto c = dialog.getPixelAt (x, y);
        return c != background && distance (c, background) <= 12 && isGrey (c);
    };

    std::vector<char> visited (static_cast<size_t> (width * height), 0);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (visited[static_cast<size_t> (y * width + x)] || ! isFace (x, y))
                continue;

            juce::Rectangle<int> bounds (x, y, 1, 1);
            int area = 0;
            std::vector<juce::Point<int>> pending{ { x, y } };
            visited[static_cast<size_t> (y * width + x)] = 1;

            while (! pending.empty())
            {
                const auto p = pending.back();
                pending.pop_back();
                ++area;
                bounds = bounds.getUnion ({ p.x, p.y, 1, 1 });

                for (const auto next : { p.translated (1, 0), p.translated (-1, 0), p.translated (0, 1), p.translated (0, -1) })
                {
                    if (next.x < 0 || next.y < 0 || next.x >= width || next.y >= height)
                        continue;

                    auto& seen = visited[static_cast<size_t> (next.y * width + next.x)];

                    if (! seen && isFace (next.x, next.y))
                    {
                        seen = 1;
                        pending.push_back (next);
                    }
                }
            }

            if (bounds.getWidth() >= 16 && bounds.getHeight() >= 12 && area * 2 >= bounds.getWidth() * bounds.getHeight())
                reading.buttonFaces.push_back (bounds);
        }
    }

    std::sort (reading.buttonFaces.begin(), reading.buttonFaces.end(), [] (auto a, auto b)
               { return a.getX() < b.getX(); });

    const auto inkWithin = [&] (juce::Rectangle<int> area)
    {
        juce::Rectangle<int> ink;
        bool any = false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isInk (dialog.getPixelAt (x, y)))
                {
                    ink = any ? ink.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                    any = true;
                }

        return ink;
    };

    for (const auto& face : reading.buttonFaces)
        reading.labels.push_back (inkWithin (face));

    // Above the buttons, inside the window's border.
    auto top = height;
    for (const auto& face : reading.buttonFaces)
        top = std::min (top, face.getY() - 4);

    bool inBand = false;

    for (int y = 3; y < top; ++y)
    {
        int rowInk = 0;

        for (int x = 3; x < width - 3; ++x)
            rowInk += isInk (dialog.getPixelAt (x, y)) ? 1 : 0;

        reading.textInk += rowInk;

        if (rowInk > 0 && ! inBand)
            ++reading.textBands;

        inBand = rowInk > 0;
    }

    return reading;
}

// What a user must be able to read: a title and a message above the buttons, and a label on
// each button that fits inside it.
void expectReadable (const juce::Image& dialog, size_t buttons, const juce::String& what)
{
    SCOPED_TRACE (what.toStdString());
    ASSERT_TRUE (dialog.isValid()) << "no dialog was shown";

    const auto reading = read (dialog);
    ASSERT_EQ (reading.buttonFaces.size(), buttons);

    EXPECT_GE (reading.textBands, 2) << "no title and message above the buttons";
    EXPECT_GE (reading.textInk, 150);

    for (size_t i = 0; i < buttons; ++i)
    {
        const auto face = reading.buttonFaces[i];
        const auto label = reading.labels[i];
        SCOPED_TRACE ("button " + std::to_string (i + 1) + " at " + face.toString().toStdString());

        ASSERT_FALSE (label.isEmpty()) << "an empty button";
        EXPECT_GE (label.getWidth(), 8);
        EXPECT_GE (label.getX() - face.getX(), 3) << "the label " << label.toString() << " runs into the button's edge";
        EXPECT_GE (face.getRight() - label.getRight(), 3) << "the label " << label.toString() << " runs into the button's edge";
    }
}

void keepForReaders (const juce::Image& image, const juce::String& name)
{
#ifdef BROVANTA_SCREENSHOT_DIR
    const juce::File folder (BROVANTA_SCREENSHOT_DIR);
    folder.createDirectory();
    juce::String error;
    hosting::writePng (image, folder.getChildFile (name), error);
#else
    juce::ignoreUnused (image, name);
#endif
}

struct LocaleCase
{
    const char* lang;
    const char* name;
};

void checkDialogs (const LocaleCase& locale, const Fonts& fonts)
{
    SCOPED_TRACE (std::string (locale.lang) + " with " + fonts.description);
    const auto captures = captureDialogs (locale.lang, fonts);

    expectReadable (captures.about, 1, "about box");

    if (::testing::Test::HasFailure())
        std::cout << captures.log << std::endl;

    if (! captures.updateReachable)
    {
        std::cout << "[  NOTE    ] update dialog not checked: this system gives the test no namespaces of its own" << std::endl;
        return;
    }

    expectReadable (captures.update, 2, "update dialog");

    if (::testing::Test::HasFailure())
        std::cout << captures.log << std::endl;

    const auto stem = juce::String (locale.name) + (fonts.latinOnly ? "-latin-only" : "");
    keepForReaders (captures.about, "about-box-" + stem + ".png");
    keepForReaders (captures.update, "update-dialog-" + stem + ".png");
}

TEST (DialogFonts, WithTheLanguagesFontsInstalledEveryDialogIsReadable)
{
    for (const auto& locale : { LocaleCase{ "ja_JP.UTF-8", "ja" }, LocaleCase{ "zh_CN.UTF-8", "zh" }, LocaleCase{ "en_US.UTF-8", "en" } })
        checkDialogs (locale, systemFonts);
}

// With no font for the language, the framework's default stays and the Latin text still shows.
TEST (DialogFonts, WithOnlyALatinFontTheDialogsStillShowTheirText)
{
    for (const auto& locale : { LocaleCase{ "ja_JP.UTF-8", "ja" }, LocaleCase{ "zh_CN.UTF-8", "zh" } })
        checkDialogs (locale, latinFontOnly);
}
} // namespace
