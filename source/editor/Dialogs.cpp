/*
 * Builds the about box and the update dialog with their result codes, and shows either one
 * modally. The caller owns each window, and showModally hides it on dismissal before passing the
 * result on.
 */
#include "Dialogs.h"

namespace brovanta
{
std::unique_ptr<juce::AlertWindow> createAboutBox (const AboutTexts& texts)
{
    auto dialog = std::make_unique<juce::AlertWindow> (texts.title, texts.message, juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addButton (aboutButtonText(), 1);
    return dialog;
}

std::unique_ptr<juce::AlertWindow> createUpdateDialog (const UpdateTexts& texts)
{
    auto dialog = std::make_unique<juce::AlertWindow> (texts.title, texts.message, juce::MessageBoxIconType::WarningIcon, nullptr);
    dialog->addButton (texts.openButton, 1);
    dialog->addButton (texts.laterButton, 2);
    return dialog;
}

void showModally (juce::AlertWindow& dialog, std::function<void (int)> afterClosing)
{
    // The completion acts on its own dialog, which may no longer be the one its owner holds.
    juce::Component::SafePointer<juce::AlertWindow> shown (&dialog);

    auto completion = [shown, afterClosing = std::move (afterClosing)] (int result)
    {
        // If the dialog has already been destroyed, the safe pointer is null, so only the callback
        // runs.
        if (auto* window = shown.getComponent())
        {
            window->exitModalState (result);
            window->setVisible (false);
        }

        afterClosing (result);
    };

    // The final false leaves deletion to the owner, so the dialog is kept rather than deleted when
    // dismissed.
    dialog.enterModalState (true, juce::ModalCallbackFunction::create (std::move (completion)), false);
    dialog.grabKeyboardFocus();
}
} // namespace brovanta
