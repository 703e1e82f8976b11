// The DAW keeps its keyboard: a click or a drag on the built bundle's editor leaves the X input
// focus on the host's window, so the host's shortcuts (space for play, undo, track keys) keep
// working; the about box, a window of its own, does take the keyboard and closes on Escape or
// Return. And a host with Xlib's default error handler lives on when the editor opens on an X
// server where no window manager has ever run.
//
// What is checked is what the user meets: XGetInputFocus, and the window a key pressed through
// the X server's test extension arrives at. Pointer, keyboard and focus belong to a whole display,
// so each check runs in a child on an X server of its own. The focus checks run in the plain hosts
// (Xlib and the format's own headers, as Linux DAWs are): JUCE's own hosting hands the X focus to
// the embedded editor itself whenever its window has it (its XEmbed component wants the keyboard),
// so in it the plug-in could not keep the keyboard from the host if it tried. The about box and
// the bare server are checked through JUCE's hosting too, VST3 and LV2.
#include "ChildPrograms.h"
#include "EditorOnScreen.h"
#include "HeadlessDisplay.h"
#include "HostedBundle.h"
#include "HostedDialogs.h"
#include "Parameters.h"
#include "XTestInput.h"
#include "XWindows.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace
{
namespace hosting = brovanta::hosting;
namespace parameters = brovanta::parameters;
namespace xtest = brovanta::hosting::xtest;
using brovanta::testing::lv2Bundle;
using brovanta::testing::vst3Bundle;

constexpr const char* formatVariable = "BROVANTA_ABOUT_BOX_TEST_BUNDLE";

const juce::File childBundle()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable (formatVariable, {}));
}

void letRun (int milliseconds)
{
    hosting::EditorOnScreen::settle (milliseconds);
}

// A bundle loaded for a child's checks, with a known picture: effect on, standard mode, colour 0.
std::unique_ptr<juce::AudioPluginInstance> loadWithKnownPicture (const juce::File& bundle)
{
    juce::String error;
    auto plugin = hosting::loadPlugin (bundle, 48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return nullptr;

    plugin->prepareToPlay (48000.0, 512);
    hosting::setParameter (*plugin, parameters::enable.name, 1.0f);
    hosting::setParameter (*plugin, parameters::duo.name, 0.0f);
    hosting::setParameter (*plugin, parameters::colour.name, 0.0f);
    hosting::setParameter (*plugin, parameters::width.name, 0.2f);

    // An LV2 plug-in takes control values with the next block, as a running transport gives them.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (silence, midi);
    return plugin;
}

// The editor of a plug-in, opened in JUCE's hosting at 100 % and given time to draw.
std::unique_ptr<hosting::EditorOnScreen> openEditor (juce::AudioProcessor& plugin)
{
    juce::String error;
    auto window = std::make_unique<hosting::EditorOnScreen> (plugin, 1.0f, error);
    EXPECT_TRUE (window->isOpen()) << error;
    letRun (500);
    return window->isOpen() ? std::move (window) : nullptr;
}

//==============================================================================
// The children's side.

TEST (DISABLED_AboutBoxChild, TheAboutBoxTakesTheKeyboardAndClosesOnEscapeOrReturn)
{
    const auto bundle = childBundle();
    ASSERT_TRUE (bundle.exists()) << "run by HostKeyboard tests only";

    hosting::XConnection connection;
    auto* display = connection.display;
    ASSERT_TRUE (xtest::available (display));

    auto plugin = loadWithKnownPicture (bundle);
    ASSERT_NE (plugin, nullptr);
    auto window = openEditor (*plugin);
    ASSERT_NE (window, nullptr);

    for (const KeySym key : { (KeySym) XK_Escape, (KeySym) XK_Return })
    {
        SCOPED_TRACE (key == XK_Escape ? "Escape" : "Return");
        XSetInputFocus (display, window->getHostWindow(), RevertToParent, CurrentTime);
        XSync (display, False);

        const auto before = hosting::listTopLevelWindows();
        const auto logo = window->getHostWindowArea().getPosition() + juce::Point<int> (240, 40);
        xtest::click (display, logo.x, logo.y, letRun);

        Window dialog = None;
        for (int attempt = 0; attempt < 100 && dialog == None; ++attempt)
        {
            letRun (30);
            for (auto shown : hosting::listTopLevelWindows())
                if (std::find (before.begin(), before.end(), shown) == before.end())
                    dialog = (Window) shown;
        }

        ASSERT_NE (dialog, (Window) None) << "no about box opened";
        letRun (300);
        EXPECT_EQ (xtest::focusedWindow (display), dialog) << "the about box did not get the keyboard";

        xtest::typeKey (display, key, letRun);
        letRun (300);
        const auto shown = hosting::listTopLevelWindows();
        EXPECT_EQ (std::find (shown.begin(), shown.end(), (unsigned long) dialog), shown.end()) << "the about box is still open";
    }
}

// On a server where no window manager has run and nothing created its atoms, with Xlib's default
// error handler (which ends the program on any X error), the editors open and close.
TEST (DISABLED_BareXServerChild, EditorsOpenAndTheHostLivesOn)
{
    hosting::leaveDisplayBare();
    XSetErrorHandler (nullptr);

    for (const auto& bundle : { vst3Bundle, lv2Bundle })
    {
        SCOPED_TRACE (bundle.getFileName());
        auto plugin = loadWithKnownPicture (bundle);
        ASSERT_NE (plugin, nullptr);
        auto window = openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        window->click ({ 89, 32 });
        letRun (200);
    }

    std::cout << "host lived on" << std::endl;
}

//==============================================================================
// The parent's side.

void expectChildPasses (const juce::StringArray& command)
{
    ASSERT_FALSE (command.isEmpty()) << "xvfb-run is not installed";
    const auto run = brovanta::testing::runToEnd (command);
    EXPECT_TRUE (run.succeeded()) << "exit code " << run.exitCode << "\n"
                                  << run.output;
}

// The plain hosts, their bundles, and the controls they click.
struct PlainHost
{
    const char* program;
    juce::File bundle;
};

const PlainHost plainHosts[] = {
    { BROVANTA_PLAIN_VST3_HOST, vst3Bundle },
    { BROVANTA_PLAIN_LV2_HOST, lv2Bundle },
};

const char* const clickedControls[] = { "power toggle", "DUO toggle", "colour bars", "width drag" };

// The host on a display of its own: for the clicks, one that looks like a desktop session (a
// window manager's atoms exist), as a DAW's does; else a bare one.
brovanta::testing::ProgramRun runPlainHost (const PlainHost& plainHost, bool clickControls, float scale = 1.0f)
{
    auto command = brovanta::testing::arguments ({ plainHost.program, plainHost.bundle.getFullPathName(), "--scale", juce::String (scale) });
    if (clickControls)
        command.addArray (brovanta::testing::arguments ({ "--click-controls", "--desktop" }));

    return brovanta::testing::runToEnd (brovanta::testing::onOwnDisplay (command));
}

// Each plain host, at the host zooms a scaled display brings.
TEST (HostKeyboard, ClicksAndDragsOnTheEditorLeaveTheXFocusWithTheHost)
{
    for (const auto& plainHost : plainHosts)
    {
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (plainHost.bundle.getFileName() + " at scale " + juce::String (scale));
            const auto run = runPlainHost (plainHost, true, scale);
            ASSERT_TRUE (run.succeeded()) << "exit code " << run.exitCode << "\n"
                                          << run.output;
            std::cout << plainHost.bundle.getFileName() << " at scale " << scale << ":\n"
                      << run.output << std::flush;

            const auto expectedWidth = juce::roundToInt (350.0f * scale);
            EXPECT_TRUE (run.output.contains ("editor opened: " + juce::String (expectedWidth) + "x")) << run.output;
            EXPECT_TRUE (run.output.contains ("focus before clicks: host window")) << run.output;

            for (const juce::String control : clickedControls)
            {
                EXPECT_TRUE (run.output.contains (control + " changed: yes")) << "the click did not reach the plug-in\n"
                                                                              << run.output;
                EXPECT_TRUE (run.output.contains ("focus after " + control + ": host window")) << run.output;
            }

            EXPECT_TRUE (run.output.contains ("key after clicks: host window")) << run.output;
        }
    }
}

TEST (HostKeyboard, TheAboutBoxTakesTheKeyboardAndClosesOnEscapeOrReturn)
{
    for (const auto& bundle : { vst3Bundle, lv2Bundle })
    {
        SCOPED_TRACE (bundle.getFileName());
        const auto child = brovanta::testing::thisTestProgram ("DISABLED_AboutBoxChild.*");
        expectChildPasses (brovanta::testing::onOwnDisplay (
            brovanta::testing::withEnvironment ({ juce::String (formatVariable) + "=" + bundle.getFullPathName() }, child)));
    }
}

TEST (BareXServer, APlainHostLivesOnWhenTheEditorOpens)
{
    for (const auto& plainHost : plainHosts)
    {
        SCOPED_TRACE (plainHost.bundle.getFileName());
        const auto run = runPlainHost (plainHost, false);

        EXPECT_TRUE (run.output.contains ("bare server: yes")) << "something created the window manager's atoms first\n"
                                                               << run.output;
        EXPECT_TRUE (run.output.contains ("editor opened")) << run.output;
        EXPECT_TRUE (run.succeeded() && run.output.contains ("host lived on: yes")) << "exit code " << run.exitCode << "\n"
                                                                                    << run.output;
    }
}

TEST (BareXServer, JucesHostingLivesOnWhenEitherEditorOpens)
{
    expectChildPasses (brovanta::testing::onOwnDisplay (brovanta::testing::thisTestProgram ("DISABLED_BareXServerChild.*")));
}
} // namespace
