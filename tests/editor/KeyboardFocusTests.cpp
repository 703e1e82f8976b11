// The editor leaves the keyboard to the host: clicking any of its controls
// gives none of them the keyboard focus, and keys it does not use (the host's
// transport and editing shortcuts) are reported as unused, so that the host
// gets them.
#include "EditorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace
{
using namespace brovanta::editortests;

// Presses and releases the left button at a point of the editor through its
// window.
void clickAt (BrovantaAudioProcessorEditor& editor, juce::Point<float> point)
{
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::ModifierKeys modifiers)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                point, modifiers,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
        time += 20;
    };

    send ({});
    send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    send ({});
}

// The component of the editor (itself included) that holds the keyboard focus,
// or null.
juce::Component* focusedPartOf (BrovantaAudioProcessorEditor& editor)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr &&
                   (focused == &editor || editor.isParentOf (focused))
               ? focused
               : nullptr;
}

bool anyDialogShowing()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); window != nullptr && window->isVisible())
            return true;

    return false;
}

// Closes whatever dialog a click opened (the logo's about box) and waits until it is gone.
void closeDialogs()
{
    auto* modal = juce::ModalComponentManager::getInstance();

    for (int i = modal->getNumModalComponents(); --i >= 0;)
        if (auto* component = modal->getModalComponent (i))
            component->exitModalState (0);

    EXPECT_TRUE (brovanta::testing::pumpMessagesUntil ([]
                                                       { return ! anyDialogShowing(); },
                                                       2000.0));
}

struct ControlCase
{
    const char* control;
    juce::Point<float> point;
    bool badgeShown;
};

const ControlCase controlCases[] = {
    { "enable toggle", { 35.0f, 32.0f }, false },
    { "DUO toggle", { 89.0f, 32.0f }, false },
    { "colour button", { 139.0f, 32.0f }, false },
    { "width slider", { 175.0f, 300.0f }, false },
    { "logo", { 240.0f, 40.0f }, false },
    { "update badge", { 332.0f, 18.0f }, true },
};

// Keys a host uses for itself: the space bar (play), undo, arrows, return,
// escape, delete.
const juce::KeyPress hostKeys[] = {
    juce::KeyPress (juce::KeyPress::spaceKey),
    juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0),
    juce::KeyPress (juce::KeyPress::leftKey),
    juce::KeyPress (juce::KeyPress::upKey),
    juce::KeyPress (juce::KeyPress::returnKey),
    juce::KeyPress (juce::KeyPress::escapeKey),
    juce::KeyPress (juce::KeyPress::deleteKey),
    juce::KeyPress ('r', juce::ModifierKeys(), 'r'),
};

TEST (EditorKeyboard, ClickingAControlLeavesTheKeyboardWithTheHost)
{
    for (const auto& c : controlCases)
    {
        SCOPED_TRACE (c.control);
        EditorUnderTest fixture;
        auto& editor = *fixture.editor;
        editor.notificationButton.setVisible (c.badgeShown);
        fixture.show();
        editor.timerCallback();
        ASSERT_TRUE (editor.isShowing());

        clickAt (editor, c.point);
        EXPECT_EQ (focusedPartOf (editor), nullptr)
            << "focus taken by " << focusedPartOf (editor)->getName();
        closeDialogs();

        // Every key goes back unused, and none of them changes a parameter (a
        // focused toggle would flip on the space bar or return).
        std::vector<float> before;
        for (auto* parameter : fixture.processor.getParameters())
            before.push_back (parameter->getValue());

        for (const auto& key : hostKeys)
        {
            SCOPED_TRACE ("key " + key.getTextDescription().toStdString());
            EXPECT_FALSE (editor.getPeer()->handleKeyPress (key))
                << "the editor kept the key";
        }

        std::vector<float> after;
        for (auto* parameter : fixture.processor.getParameters())
            after.push_back (parameter->getValue());

        EXPECT_EQ (after, before);
    }
}
} // namespace
