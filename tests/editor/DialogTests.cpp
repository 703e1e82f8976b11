// The about box and the update dialog: their texts in English and Japanese, where each button
// leads, and what happens when the editor closes while one of them is open.
#include "editor/PluginEditor.h"
#include "PluginProcessor.h"
#include "DialogInspection.h"
#include "MessagePump.h"
#include "ScopedLanguage.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace
{
using brovanta::testing::pumpMessagesUntil;

// Delivers whatever is pending now (bounded, in case something keeps posting).
void deliverPendingMessages()
{
    // The deadline is fixed once, before the loop, so a source that keeps reposting messages can
    // hold the test for at most half a second.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 500.0;

    // All the work is in the condition. The loop ends when the dispatch call returns false or the
    // deadline has passed, whichever comes first.
    while (juce::Time::getMillisecondCounterHiRes() < deadline && juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

//==============================================================================
using brovanta::testing::LanguageVariables;
using brovanta::testing::messageOf;
using brovanta::testing::noLanguage;
using brovanta::testing::ScopedLanguage;
using brovanta::testing::setLanguageVariables;

// Editors are built with no language set, so the process-wide typeface stays as it is; each
// test sets the language it clicks under.
constexpr auto britishEnglish = brovanta::testing::languageFromLang ("en_GB.UTF-8");
// Used with britishEnglish as each other's opposite: one test switches to the language the click
// did not use, to show that the dialog that follows keeps the click's texts.
constexpr auto japanese = brovanta::testing::languageFromLang ("ja_JP.UTF-8");

//==============================================================================
// The texts users read, as published for each language.
struct DialogTexts
{
    juce::String aboutTitle;
    std::array<juce::String, 4> creditLabels; // sound design, interface design, development, distribution
    juce::String updateTitle, updateMessage, acceptButton, declineButton;
};

// Built afresh on each call. One test calls it with both false and true to strip labels of
// different lengths from the same credit lines.
DialogTexts expectedTexts (bool inJapanese)
{
    // Japanese texts go through fromUTF8 because a juce::String built from a plain char literal
    // expects ASCII only; the English texts below are plain literals.
    if (inJapanese)
        return { juce::String::fromUTF8 ("Brovantaについて"),
                 { juce::String::fromUTF8 ("サウンドデザイン : "), juce::String::fromUTF8 ("UIデザイン : "),
                   juce::String::fromUTF8 ("開発 : "), juce::String::fromUTF8 ("販売 : ") },
                 juce::String::fromUTF8 ("新しいバージョンのBrovantaがリリースされています"),
                 juce::String::fromUTF8 ("Webサイトから新しいバージョンを入手しますか？ "),
                 juce::String::fromUTF8 ("はい"),
                 juce::String::fromUTF8 ("いいえ") };

    // Comparisons against these are exact, so the trailing spaces in the credit labels and in the
    // update message are part of what must match.
    return { "About Brovanta",
             { "Sound design : ", "UI Design : ", "Development : ", "Distribute : " },
             "New Brovanta is released",
             "Do you want to get the new version ? ",
             "Yes, open the webpage",
             "No, check later" };
}

// Shared by both languages. press looks the button up by this exact text, spaces included.
const juce::String okButton ("  OK  ");

// Splits at line feeds, keeping empty lines and a trailing empty line.
juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    auto rest = text;

    // Example: "a\n\nb\n" gives "a", "", "b", "". Each pass cuts one line and drops its line feed,
    // leaving first "\nb\n", then "b\n", then "".
    for (;;)
    {
        const auto lineFeed = rest.indexOfChar ('\n');

        // With no line feed left, rest is the last line, even when it is empty. That is what keeps
        // a trailing empty line.
        if (lineFeed < 0)
        {
            lines.add (rest);
            return lines;
        }

        lines.add (rest.substring (0, lineFeed));
        rest = rest.substring (lineFeed + 1);
    }
}

void expectAboutBox (const juce::AlertWindow* window, bool inJapanese)
{
    // A fatal assertion in a void helper returns only from this helper. Callers therefore test the
    // pointer again before using it.
    ASSERT_NE (window, nullptr);
    const auto texts = expectedTexts (inJapanese);

    EXPECT_EQ (window->getName(), texts.aboutTitle);
    EXPECT_EQ (window->getAlertType(), juce::MessageBoxIconType::NoIcon);
    ASSERT_EQ (window->getNumButtons(), 1);
    EXPECT_EQ (window->getButton (0)->getButtonText(), okButton);
    EXPECT_EQ (window->getButton (0)->getCommandID(), 1);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isCurrentlyModal());

    const auto message = messageOf (*window);
    // A trailing line feed would give linesOf a ninth, empty entry. This check reports that cause
    // on its own instead of leaving it to the count below.
    EXPECT_FALSE (message.endsWithChar ('\n'));

    const auto lines = linesOf (message);
    ASSERT_EQ (lines.size(), 8) << message;
    // The version macro must expand to a string literal, since it is joined to "Version:" by
    // literal concatenation. No space is expected after the colon.
    EXPECT_EQ (lines[0], "Version:" BROVANTA_VERSION_STRING);
    EXPECT_EQ (lines[1], "");

    for (int i = 0; i < 4; ++i)
    {
        const auto& label = texts.creditLabels[static_cast<size_t> (i)];
        EXPECT_TRUE (lines[2 + i].startsWith (label)) << lines[2 + i];
        // Removing the label's length and trimming means a name made only of spaces counts as
        // missing.
        EXPECT_TRUE (lines[2 + i].substring (label.length()).trim().isNotEmpty()) << "no name after " << label;
    }

    EXPECT_EQ (lines[6], "");
    // Either the word in any letter case or the © sign is accepted.
    EXPECT_TRUE (lines[7].containsIgnoreCase ("copyright") || lines[7].contains (juce::String::fromUTF8 ("©"))) << lines[7];
}

void expectUpdateDialog (const juce::AlertWindow* window, bool inJapanese)
{
    ASSERT_NE (window, nullptr);
    const auto texts = expectedTexts (inJapanese);

    EXPECT_EQ (window->getName(), texts.updateTitle);
    EXPECT_EQ (messageOf (*window), texts.updateMessage);
    // The update dialog carries a warning icon, where the about box has none.
    EXPECT_EQ (window->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    ASSERT_EQ (window->getNumButtons(), 2);
    EXPECT_EQ (window->getButton (0)->getButtonText(), texts.acceptButton);
    // Command IDs 1 and 2 are the results a modal completion receives for the accept and decline
    // buttons. The lifetime test relies on 0 being neither of them.
    EXPECT_EQ (window->getButton (0)->getCommandID(), 1);
    EXPECT_EQ (window->getButton (1)->getButtonText(), texts.declineButton);
    EXPECT_EQ (window->getButton (1)->getCommandID(), 2);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isCurrentlyModal());
}

// Dialogs that are on screen now, whoever owns them.
int countVisibleDialogs()
{
    // Scans every top-level desktop component, so it also finds dialogs no longer held in either
    // of the editor's slots.
    auto& desktop = juce::Desktop::getInstance();
    int count = 0;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (window->isVisible())
                ++count;

    return count;
}

//==============================================================================
// A fresh plug-in instance with its editor, the browser replaced by a recorder. The language
// variables are cleared for its lifetime; a test sets the language it clicks under.
struct OpenEditor
{
    OpenEditor()
    {
        // Installed before the editor exists, so any page opened at any point lands in
        // openedPages. The lambda captures this, so the destructor must clear it before the
        // fixture goes away.
        brovanta::setBrowserLauncherForTesting ([this] (const juce::URL& page) { openedPages.add (page.toString (true)); });
        editor = std::make_unique<BrovantaAudioProcessorEditor> (processor);
    }

    // Closes the window as a host does, then lets the framework deliver what that leaves pending.
    ~OpenEditor()
    {
        // The order matters. The editor goes first. Pending messages are then delivered while the
        // recorder is still installed, so a late page opening is recorded. Only after that is the
        // launcher removed.
        editor.reset();
        deliverPendingMessages();
        brovanta::setBrowserLauncherForTesting (nullptr);
    }

    // Sets the editor's flag directly instead of running a real check, so routing depends on this
    // value alone.
    void setUpdateAvailable() { editor->updateAvailable->store (true); }

    // Clicks a button and waits until the given slot holds a new dialog; returns it, or null.
    juce::AlertWindow* clickForDialog (juce::Button& button, std::unique_ptr<juce::AlertWindow>& slot)
    {
        // Dismissed dialogs stay in their slot. Remembering the old pointer lets a replacement
        // window be told apart from the one already there.
        const auto* previous = slot.get();
        button.triggerClick();

        // Gives up after five seconds and returns null. The expect helpers then fail on their null
        // assertion.
        if (! pumpMessagesUntil ([&slot, previous] { return slot != nullptr && slot.get() != previous; }, 5000.0))
            return nullptr;

        return slot.get();
    }

    // Presses a dialog button and waits for the dialog's completion, which hides the dialog.
    static bool press (juce::AlertWindow& window, const juce::String& buttonText)
    {
        // A wrong or untranslated button text returns false here, and the caller's ASSERT fails,
        // instead of clicking a button that does not exist.
        if (window.getButton (buttonText) == nullptr)
            return false;

        window.triggerButtonClick (buttonText);
        // Waits for the dialog to be hidden, not deleted, because a dismissed dialog remains in
        // the editor's slot.
        return pumpMessagesUntil ([&window] { return ! window.isVisible(); }, 5000.0);
    }

    // Declared first, so it is built before the processor and editor and destroyed after them. The
    // editor is therefore always constructed with no language set.
    ScopedLanguage language { noLanguage };
    BrovantaAudioProcessor processor;
    std::unique_ptr<BrovantaAudioProcessorEditor> editor;
    // One entry per page opened, each in URL::toString (true) form.
    juce::StringArray openedPages;
};

struct LanguageCase
{
    const char* description;
    LanguageVariables variables;
    bool japanese;
};

// Each entry gives LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order, with null meaning unset.
// Only the first preferred language counts, so "de_DE:ja_JP" gives English despite a Japanese
// LANG.
const LanguageCase languageCases[] = {
    { "ja-JP from LANG", { nullptr, nullptr, nullptr, "ja_JP.UTF-8" }, true },
    { "ja-JP first in LANGUAGE", { "ja_JP", nullptr, nullptr, "en_GB.UTF-8" }, true },
    { "ja-JP from LC_ALL over an English LANG", { nullptr, "ja_JP.UTF-8", nullptr, "en_GB.UTF-8" }, true },
    { "en-GB", { nullptr, nullptr, nullptr, "en_GB.UTF-8" }, false },
    { "zh-Hans", { nullptr, nullptr, nullptr, "zh_CN.UTF-8" }, false },
    { "de", { nullptr, nullptr, nullptr, "de_DE.UTF-8" }, false },
    { "de first, Japanese second", { "de_DE:ja_JP", nullptr, nullptr, "ja_JP.UTF-8" }, false },
    { "JA-JP in upper case (the comparison is case-sensitive)", { nullptr, nullptr, nullptr, "JA_JP.UTF-8" }, false },
};

TEST (DialogsLanguage, AboutBoxFollowsTheFirstPreferredLanguage)
{
    for (const auto& testCase : languageCases)
    {
        SCOPED_TRACE (testCase.description);

        OpenEditor open;
        // Set after the editor is built and before the click, so the texts checked are those of
        // the language at click time.
        setLanguageVariables (testCase.variables);

        auto* about = open.clickForDialog (open.editor->logoButton, open.editor->aboutWindow);
        expectAboutBox (about, testCase.japanese);
        EXPECT_EQ (open.editor->updateWindow, nullptr);

        // Skips the press when the dialog never appeared; expectAboutBox's failed assertion did
        // not stop this loop.
        if (about == nullptr)
            continue;

        ASSERT_TRUE (OpenEditor::press (*about, okButton));
        EXPECT_EQ (open.editor->aboutWindow.get(), about) << "a dismissed about box stays in its slot";
        EXPECT_FALSE (about->isCurrentlyModal());
    }
}

TEST (DialogsLanguage, UpdateDialogFollowsTheLanguageAndItsSecondButtonLeadsToTheAboutBox)
{
    for (const auto& testCase : languageCases)
    {
        SCOPED_TRACE (testCase.description);

        OpenEditor open;
        open.setUpdateAvailable();
        setLanguageVariables (testCase.variables);

        auto* update = open.clickForDialog (open.editor->logoButton, open.editor->updateWindow);
        expectUpdateDialog (update, testCase.japanese);
        EXPECT_EQ (open.editor->aboutWindow, nullptr) << "the about box waits for the user's answer";

        if (update == nullptr)
            continue;

        // The about box that follows keeps the texts of the click, whatever the language is now.
        setLanguageVariables (testCase.japanese ? britishEnglish : japanese);
        // The decline button is found by its text in the click's language, not in the language
        // switched to just above.
        ASSERT_TRUE (OpenEditor::press (*update, expectedTexts (testCase.japanese).declineButton));

        EXPECT_EQ (open.editor->updateWindow.get(), update) << "a dismissed update dialog stays in its slot";
        EXPECT_FALSE (update->isCurrentlyModal());
        // The about box appears from the decline alone, without a second click on the logo.
        expectAboutBox (open.editor->aboutWindow.get(), testCase.japanese);
        EXPECT_TRUE (open.openedPages.isEmpty());
    }
}

TEST (DialogsLanguage, CreditNamesAndCopyrightAreTheSameInBothLanguages)
{
    OpenEditor open;
    juce::StringArray messages;

    // Both clicks use one editor. Pressing OK before the second click leaves only a hidden window
    // in the slot, which clickForDialog tells apart from the new one.
    for (const auto& language : { britishEnglish, japanese })
    {
        setLanguageVariables (language);
        auto* about = open.clickForDialog (open.editor->logoButton, open.editor->aboutWindow);
        ASSERT_NE (about, nullptr);
        messages.add (messageOf (*about));
        ASSERT_TRUE (OpenEditor::press (*about, okButton));
    }

    const auto english = linesOf (messages[0]);
    const auto japaneseLines = linesOf (messages[1]);
    ASSERT_EQ (english.size(), 8);
    ASSERT_EQ (japaneseLines.size(), 8);

    for (int i = 0; i < 4; ++i)
    {
        const auto index = static_cast<size_t> (i);
        // Each language's own label is stripped before comparing, so the names, including any
        // spacing after the label, must be identical.
        EXPECT_EQ (english[2 + i].substring (expectedTexts (false).creditLabels[index].length()),
                   japaneseLines[2 + i].substring (expectedTexts (true).creditLabels[index].length()));
    }

    EXPECT_EQ (english[7], japaneseLines[7]);
}

//==============================================================================
struct RoutingCase
{
    const char* description;
    bool clickBadge; // the notification button instead of the logo
    bool updateAvailable;
};

const RoutingCase routingCases[] = {
    { "logo, no newer version", false, false },
    { "badge, no newer version", true, false },
    { "logo, newer version known", false, true },
    { "badge, newer version known", true, true },
};

TEST (DialogsRouting, LogoAndBadgeOpenTheUpdateDialogOnlyWhileANewerVersionIsKnown)
{
    for (const auto& testCase : routingCases)
    {
        SCOPED_TRACE (testCase.description);

        OpenEditor open;
        setLanguageVariables (britishEnglish);

        if (testCase.updateAvailable)
            open.setUpdateAvailable();

        // The casts give the conditional operator a common type, since the two buttons are of
        // different classes.
        auto& button = testCase.clickBadge ? static_cast<juce::Button&> (open.editor->notificationButton)
                                           : static_cast<juce::Button&> (open.editor->logoButton);

        if (testCase.updateAvailable)
        {
            expectUpdateDialog (open.clickForDialog (button, open.editor->updateWindow), false);
            EXPECT_EQ (open.editor->aboutWindow, nullptr);
        }
        else
        {
            expectAboutBox (open.clickForDialog (button, open.editor->aboutWindow), false);
            EXPECT_EQ (open.editor->updateWindow, nullptr);
        }

        // Exactly one: the click opened its own dialog and not the other one as well.
        EXPECT_EQ (countVisibleDialogs(), 1);
    }
}

TEST (DialogsRouting, FirstUpdateButtonOpensTheVendorsTopPageAndNothingElse)
{
    // The expected page is the host's root with a trailing slash, and the comparison below is
    // exact.
    const auto vendorTopPage = juce::String ("https://") + BROVANTA_VENDOR_HOST + "/";

    for (const auto inJapanese : { false, true })
    {
        SCOPED_TRACE (inJapanese ? "Japanese" : "English");

        OpenEditor open;
        open.setUpdateAvailable();
        setLanguageVariables (inJapanese ? japanese : britishEnglish);

        auto* update = open.clickForDialog (open.editor->logoButton, open.editor->updateWindow);
        ASSERT_NE (update, nullptr);
        ASSERT_TRUE (OpenEditor::press (*update, expectedTexts (inJapanese).acceptButton));

        // A one-element array: exactly this page, opened exactly once.
        EXPECT_EQ (open.openedPages, juce::StringArray (vendorTopPage));
        EXPECT_EQ (open.editor->aboutWindow, nullptr);
        EXPECT_EQ (open.editor->updateWindow.get(), update);
        EXPECT_FALSE (update->isCurrentlyModal());

        // Pending messages are delivered first, so any dialog queued after the accept would be
        // counted.
        deliverPendingMessages();
        EXPECT_EQ (countVisibleDialogs(), 0);
        EXPECT_EQ (open.editor->aboutWindow, nullptr);

        // The flag stays set: the next click asks again.
        auto* again = open.clickForDialog (open.editor->logoButton, open.editor->updateWindow);
        expectUpdateDialog (again, inJapanese);
        // Still one page: showing the dialog again opened nothing.
        EXPECT_EQ (open.openedPages.size(), 1);
    }
}

TEST (DialogsAbout, OpeningTheAboutBoxAgainReplacesTheFirstWindow)
{
    OpenEditor open;
    setLanguageVariables (britishEnglish);

    auto* first = open.clickForDialog (open.editor->logoButton, open.editor->aboutWindow);
    ASSERT_NE (first, nullptr);
    // A SafePointer turns null when its component is deleted. That is how the test tells a deleted
    // first window from one that is merely hidden.
    juce::Component::SafePointer<juce::AlertWindow> firstWindow (first);
    ASSERT_TRUE (OpenEditor::press (*first, okButton));

    auto* second = open.clickForDialog (open.editor->logoButton, open.editor->aboutWindow);

    EXPECT_TRUE (firstWindow == nullptr) << "the first about box still exists";
    expectAboutBox (second, false);
    EXPECT_EQ (countVisibleDialogs(), 1);
}

//==============================================================================
enum class OpenDialog
{
    aboutBox,
    updateDialog,
    aboutBoxAfterDeclining
};

struct ClosingCase
{
    const char* description;
    OpenDialog dialog;
};

const ClosingCase closingCases[] = {
    { "about box open", OpenDialog::aboutBox },
    { "update dialog open", OpenDialog::updateDialog },
    { "about box open after declining the update", OpenDialog::aboutBoxAfterDeclining },
};

TEST (DialogsLifetime, ClosingTheEditorWithADialogOpenIsSafe)
{
    for (const auto& testCase : closingCases)
    {
        SCOPED_TRACE (testCase.description);

        OpenEditor open;
        setLanguageVariables (britishEnglish);

        juce::AlertWindow* dialog = nullptr;

        if (testCase.dialog == OpenDialog::aboutBox)
        {
            dialog = open.clickForDialog (open.editor->logoButton, open.editor->aboutWindow);
        }
        else
        {
            open.setUpdateAvailable();
            dialog = open.clickForDialog (open.editor->logoButton, open.editor->updateWindow);

            if (dialog != nullptr && testCase.dialog == OpenDialog::aboutBoxAfterDeclining)
            {
                // After declining, the dialog under test becomes the about box that declining
                // opens.
                ASSERT_TRUE (OpenEditor::press (*dialog, expectedTexts (false).declineButton));
                dialog = open.editor->aboutWindow.get();
            }
        }

        ASSERT_NE (dialog, nullptr);
        // The completion callback attached below fires when modal state ends, so the dialog must
        // be modal at this point.
        ASSERT_TRUE (dialog->isCurrentlyModal());

        // Watch for the framework's late completion of the open dialog, delivered after the
        // editor (and with it the dialog) is gone.
        bool completionDelivered = false;
        int completionResult = -1;
        juce::ModalComponentManager::getInstance()->attachCallback (
            dialog,
            juce::ModalCallbackFunction::create ([&completionDelivered, &completionResult] (int result)
                                                 {
                                                     completionDelivered = true;
                                                     completionResult = result;
                                                 }));

        juce::Component::SafePointer<juce::AlertWindow> watched (dialog);
        // Only the editor is destroyed. The fixture, its recorder and the processor stay alive for
        // the checks that follow.
        open.editor.reset();

        // The dialog must be deleted together with the editor, not left for a later message.
        EXPECT_TRUE (watched == nullptr) << "the dialog outlived its editor";
        ASSERT_TRUE (pumpMessagesUntil ([&completionDelivered] { return completionDelivered; }, 5000.0));
        // Result 0 is distinct from both button command IDs, so the late completion does not match
        // either button.
        EXPECT_EQ (completionResult, 0);

        deliverPendingMessages();
        // Delivering everything still pending first means that a dialog opened from the late
        // completion would be visible here.
        EXPECT_EQ (countVisibleDialogs(), 0) << "a late completion opened a dialog";
        EXPECT_TRUE (open.openedPages.isEmpty());
    }
}
} // namespace
