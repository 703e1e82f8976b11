/*
 * Builds the editor's controls and keeps the composed picture in step with the processor.
 * Construction creates a toggle or slider for each recognised parameter, places the fixed buttons,
 * composes bgImage and starts a 50 ms timer and the update check. Each tick copies the parameter
 * values into the controls without notification and compares a ShownState with the last one. On a
 * change it asks for an async update, which recomposes through drawBG and repaints the changed
 * areas. User edits go the other way: the slider and toggles find their parameter by name, and the
 * colour button steps colorParam.
 */
#include "PluginEditor.h"
#include "DialogTypeface.h"
#include "Dialogs.h"
#include "EditorPicture.h"
#include "Parameters.h"
#include "UserLanguage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Equal within float rounding: the slider's double value and the parameter's float value.
bool approximatelyEqual (float a, float b)
{
    // NaN or an infinity falls back to exact comparison. NaN then equals nothing, and an infinity
    // equals only the same infinity.
    if (! (std::isfinite (a) && std::isfinite (b)))
        return juce::exactlyEqual (a, b);

    const auto difference = std::abs (a - b);
    const auto larger = std::max (std::abs (a), std::abs (b));
    // The tolerance is one float epsilon relative to the larger magnitude, with an absolute floor
    // of the smallest normal float near zero. For example, 0.5 and 0.50000003 differ by about
    // 3e-8, which is below 0.5 × 1.19e-7 ≈ 6e-8, so they count as equal.
    return difference <= std::numeric_limits<float>::min() || difference <= std::numeric_limits<float>::epsilon() * larger;
}

// None of the editor's controls needs keys: a click must leave the keyboard with the host, whose
// shortcuts (the space bar for play, undo, track keys) the user still expects to work.
void leaveKeyboardToHost (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
}

void reportUnknownParameter (const juce::String& id)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "ParamError", "paramID : " + id);
}
} // namespace

//==============================================================================
BrovantaAudioProcessorEditor::BrovantaAudioProcessorEditor (BrovantaAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p)
{
    brovanta::selectDialogTypeface (brovanta::preferredLanguage());
    leaveKeyboardToHost (*this);

    // This image stays transparent until drawBG composes into it.
    bgImage = juce::Image (juce::Image::ARGB, 350, 572, true);

    // This must come before setSize, because resized and pictureState dereference enableButton,
    // duoButton and mainSlider, and bindParameters is what creates them.
    bindParameters();

    for (auto* button : { &colorButton, &logoButton })
    {
        addAndMakeVisible (*button);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The state is set silently, and the listener is added only afterwards.
        button->setToggleState (true, juce::dontSendNotification);
        button->addListener (this);
        leaveKeyboardToHost (*button);
    }

    addAndMakeVisible (notificationButton);
    notificationLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationLookAndFeel.get());
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.setToggleState (true, juce::dontSendNotification);
    notificationButton.addListener (this);
    leaveKeyboardToHost (notificationButton);
    // The badge stays hidden until a tick finds updateAvailable set.
    notificationButton.setVisible (false);

    // The badge draws itself; the image is only there because an image button without one
    // never asks its look-and-feel to draw.
    const auto logo = brovanta::picture::logoArtwork();
    notificationButton.setImages (false, false, false,
                                  logo, 1.0f, juce::Colours::transparentBlack,
                                  logo, 1.0f, juce::Colours::transparentBlack,
                                  logo, 1.0f, juce::Colours::transparentBlack,
                                  0.0f);

    // setSize triggers resized, which places the controls. drawBG then composes the first picture
    // at the drawing scale the editor has at this point.
    setSize (350, 572);
    drawBG();
    startTimer (50);

    brovanta::startUpdateCheck (updateAvailable);
}

BrovantaAudioProcessorEditor::~BrovantaAudioProcessorEditor()
{
    // The poll stops and any queued async update is dropped first, so neither timerCallback nor
    // handleAsyncUpdate runs while members are being destroyed.
    stopTimer();
    cancelPendingUpdate();

    // Any of the three bound controls may still be null if its parameter was not found.
    for (auto* component : std::initializer_list<juce::Component*>{ enableButton, duoButton, mainSlider, &notificationButton })
        if (component != nullptr)
            component->setLookAndFeel (nullptr);
}

void BrovantaAudioProcessorEditor::bindParameters()
{
    namespace parameters = brovanta::parameters;

    const auto processorParameters = audioProcessor.getParameters();

    for (auto* parameter : processorParameters)
    {
        if (parameter == nullptr)
            continue;

        // Only bool parameters with the enable or duo id get a toggle. Any other bool id is
        // reported and skipped, as is a float id other than width.
        if (auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
        {
            const auto& id = boolParameter->getParameterID();
            const auto isEnable = id == parameters::enable.id;

            if (! isEnable && id != parameters::duo.id)
            {
                reportUnknownParameter (id);
                continue;
            }

            auto button = std::make_unique<juce::ToggleButton>();
            // The name is what links control and parameter: buttonClicked and
            // getParameterForSlider compare parameter names, cut to 100 characters, with this one.
            button->setName (boolParameter->getName (100));
            button->setToggleState (true, juce::dontSendNotification);
            button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            button->addListener (this);
            leaveKeyboardToHost (*button);
            addAndMakeVisible (*button);

            if (isEnable)
            {
                enableLookAndFeel = std::make_unique<CustomLookAndFeel_EnableBtn>();
                button->setLookAndFeel (enableLookAndFeel.get());
                enableButton = button.get();
                enableOwner = std::move (button);
            }
            else
            {
                duoLookAndFeel = std::make_unique<CustomLookAndFeel_DuoBtn>();
                button->setLookAndFeel (duoLookAndFeel.get());
                duoButton = button.get();
                duoOwner = std::move (button);
            }
        }
        else if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            const auto& id = floatParameter->getParameterID();

            if (id != parameters::width.id)
            {
                reportUnknownParameter (id);
                continue;
            }

            auto slider = std::make_unique<juce::Slider>();
            slider->setName (floatParameter->getName (100));
            addAndMakeVisible (*slider);
            slider->setSliderStyle (juce::Slider::LinearVertical);
            slider->addListener (this);
            // One step of 0.001 is 0.1 in the readout's percent, the finest digit "%.1f" shows.
            slider->setRange (0.0, 1.0, 0.001);
            slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // 500 pixels of drag cover the whole range; a click does not move the value.
            slider->setMouseDragSensitivity (500);
            slider->setSliderSnapsToMousePosition (false);
            leaveKeyboardToHost (*slider);
            mainSlider = slider.get();
            sliderOwner = std::move (slider);

            sliderLookAndFeel = std::make_unique<CustomLookAndFeel_Slider>();
            mainSlider->setLookAndFeel (sliderLookAndFeel.get());
        }
    }
}

void BrovantaAudioProcessorEditor::resized()
{
    namespace picture = brovanta::picture;

    // The editor keeps its size. A host that maps its scaled window back into editor pixels can
    // round up (a 438-pixel window at 125 % is 350.4 editor pixels), and would otherwise make the
    // window grow by a pixel at each change of scale.
    if (getWidth() != picture::pictureWidth || getHeight() != picture::pictureHeight)
    {
        setSize (picture::pictureWidth, picture::pictureHeight);
        return;
    }

    // Control sizes come from the artwork. Each toggle's artwork stacks the off state above the on
    // state, so half its height is one state. All positions are fixed picture coordinates.
    const auto power = picture::powerToggleArtwork();
    const auto duo = picture::duoToggleArtwork();
    const auto handle = picture::handleArtwork();
    const auto logo = picture::logoArtwork();

    enableButton->setBounds (13, 10, power.getWidth(), power.getHeight() / 2);
    duoButton->setBounds (67, 10, duo.getWidth(), duo.getHeight() / 2);
    colorButton.setBounds (118, 11, 42, 42);
    // The slider spans 454 pixels down from y 68 and is as wide as the handle artwork.
    mainSlider->setBounds (0, 68, handle.getWidth(), 454);
    logoButton.setBounds (162, 10, logo.getWidth(), logo.getHeight());
    notificationButton.setBounds (320, 6, 24, 24);
}

void BrovantaAudioProcessorEditor::paint (juce::Graphics& g)
{
    // At scale 1, the image and the target area are both 350 x 572, so this is a plain one-to-one
    // copy.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Above scale 1 the picture has the window's own pixel size: one picture pixel per screen pixel.
    g.drawImage (bgImage, 0, 0, 350, 572, 0, 0, bgImage.getWidth(), bgImage.getHeight());
}

void BrovantaAudioProcessorEditor::setScaleFactor (float newScale)
{
    // The base class applies the new scale first, so the getDrawingScale that drawBG calls already
    // returns it.
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    drawBG();
    repaint();
}

float BrovantaAudioProcessorEditor::getDrawingScale() const
{
    // This covers the component's transforms, including the one setScaleFactor applies. For
    // example, a host scale of 1.25 on a display whose platform scale is 2 gives 2.5.
    auto scale = juce::Component::getApproximateScaleFactorForComponent (this);

    if (auto* peer = getPeer())
        scale *= (float) peer->getPlatformScaleFactor();

    return scale;
}

//==============================================================================
void BrovantaAudioProcessorEditor::timerCallback()
{
    // These writes use dontSendNotification, so they never reach sliderValueChanged or
    // buttonClicked and never echo back to the host.
    enableButton->setToggleState (audioProcessor.enableParam->get(), juce::dontSendNotification);
    duoButton->setToggleState (audioProcessor.duoParam->get(), juce::dontSendNotification);
    mainSlider->setValue (static_cast<double> (audioProcessor.mainParam->get()), juce::dontSendNotification);
    // For example, a width of 0.375 becomes 37.5.
    displayValue = static_cast<double> (audioProcessor.mainParam->get() * 100.0f);

    if (! isShowing())
    {
        // Clearing lastShown while hidden makes the first tick after the window reappears count as
        // a change, and the scale check below then recomposes it whole.
        lastShown.reset();
        return;
    }

    notificationButton.setVisible (updateAvailable->load());

    // A tick that finds everything as the window shows it does nothing more.
    const ShownState shown { pictureState(), getDrawingScale(), getLocalBounds(), notificationButton.isVisible() };

    if (lastShown == shown)
        return;

    // A window that has just come on screen, or changed its scale or size, is composed and
    // repainted whole: a host's window that has just grown need not have told us of its new part.
    if (! lastShown.has_value() || ! juce::exactlyEqual (lastShown->drawingScale, shown.drawingScale) || lastShown->bounds != shown.bounds)
        composedPicture.forget();

    lastShown = shown;

    // A pending update reads the newest state through pictureState when it runs, so triggering it
    // again would add nothing.
    if (isUpdatePending())
        return;

    triggerAsyncUpdate();
}

bool BrovantaAudioProcessorEditor::ShownState::operator== (const ShownState& other) const
{
    return picture == other.picture && juce::exactlyEqual (drawingScale, other.drawingScale) && bounds == other.bounds
           && badgeVisible == other.badgeVisible;
}

bool BrovantaAudioProcessorEditor::keyPressed (const juce::KeyPress&)
{
    return false;
}

void BrovantaAudioProcessorEditor::handleAsyncUpdate()
{
    // drawBG replaces changedAreas, so the loop repaints only what this composition touched.
    drawBG();

    // One more pixel all round: at a fractional scale the window's pixels straddle the picture's.
    for (const auto& area : changedAreas)
        repaint (area.expanded (1));
}

brovanta::picture::PictureState BrovantaAudioProcessorEditor::pictureState() const
{
    brovanta::picture::PictureState state;
    state.width = mainSlider->getValue();
    state.readoutValue = displayValue;
    // The colour is read from the parameter itself, while the other fields come from the controls
    // the tick has just synced.
    state.colour = audioProcessor.colorParam->get();
    state.enableOn = enableButton->getToggleState();
    state.duoOn = duoButton->getToggleState();
    state.thumbRadius = mainSlider->getLookAndFeel().getSliderThumbRadius (*mainSlider);
    return state;
}

void BrovantaAudioProcessorEditor::drawBG()
{
    changedAreas = composedPicture.update (bgImage, pictureState(), getDrawingScale());
}

void BrovantaAudioProcessorEditor::drawNum (juce::Graphics& g, int x, int y, char c)
{
    brovanta::picture::drawReadoutCharacter (g, x, y, c);
}

//==============================================================================
juce::AudioParameterFloat* BrovantaAudioProcessorEditor::getParameterForSlider (juce::Slider* slider)
{
    // The first parameter whose name matches wins. A match that is not a float parameter gives
    // null, and so does no match at all.
    for (auto* parameter : audioProcessor.getParameters())
        if (parameter->getName (100) == slider->getName())
            return dynamic_cast<juce::AudioParameterFloat*> (parameter);

    return nullptr;
}

void BrovantaAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->beginChangeGesture();
}

void BrovantaAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->endChangeGesture();
}

void BrovantaAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = getParameterForSlider (slider);

    if (parameter == nullptr || slider != mainSlider)
        return;

    const auto value = static_cast<float> (slider->getValue());

    // Writing only on a real change keeps float rounding of the slider's double value from sending
    // the host a value it already holds.
    if (! approximatelyEqual (value, parameter->get()))
    {
        const auto normalised = parameter->convertTo0to1 (value);
        // Setting the value through the base class and then notifying listeners with the same
        // normalised value passes it on to them and the host.
        static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

//==============================================================================
void BrovantaAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton || button == &notificationButton)
    {
        showAboutDialog();
        return;
    }

    if (button == &colorButton)
    {
        // The voicings cycle 0, 1, 2, 0.
        auto& colour = *audioProcessor.colorParam;
        colour.beginChangeGesture();
        const auto current = colour.get();
        // For example, 2 becomes 0, and 0 or 1 steps up by one.
        const auto next = current < 2 ? current + 1 : 0;

        if (next != current)
            colour.setValueNotifyingHost (colour.convertTo0to1 (static_cast<float> (next)));

        colour.endChangeGesture();
        return;
    }

    // A toggle writes the switch it is named after.
    juce::AudioProcessorParameter* named = nullptr;
    // This finds the first parameter whose name equals the name bindParameters gave the button.
    for (auto* parameter : audioProcessor.getParameters())
    {
        if (parameter->getName (100) == button->getName())
        {
            named = parameter;
            break;
        }
    }

    auto* target = dynamic_cast<juce::AudioParameterBool*> (named);
    if (target == nullptr)
        return;

    // A clicked ToggleButton has already flipped its state, and that new state is written inside
    // one gesture. The value is set only when it differs from the parameter.
    const auto writeBack = [button, target]
    {
        const auto state = button->getToggleState();
        target->beginChangeGesture();

        if (state != target->get())
            target->setValueNotifyingHost (state ? 1.0f : 0.0f);

        target->endChangeGesture();
    };

    if (button == enableButton)
        writeBack();

    if (button == duoButton)
        writeBack();
}

//==============================================================================
void BrovantaAudioProcessorEditor::showAboutDialog()
{
    const auto japanese = brovanta::prefersJapanese (brovanta::preferredLanguage());
    const auto about = brovanta::aboutTexts (japanese);

    // When no update is known, the about box opens directly.
    if (! updateAvailable->load())
    {
        showAboutBox (about);
        return;
    }

    // Holding the dialog as a member keeps it alive while it is shown modally.
    updateWindow = brovanta::createUpdateDialog (brovanta::updateTexts (japanese));

    // The completion may arrive after the editor has closed (with result 0): then it does nothing.
    juce::Component::SafePointer<BrovantaAudioProcessorEditor> editor (this);
    const auto afterClosing = [editor, about] (int result)
    {
        if (editor == nullptr)
            return;

        // Result 1 opens the vendor page, and any other result goes on to the about box.
        if (result == 1)
            brovanta::openInBrowser (brovanta::vendorWebPage());
        else
            editor->showAboutBox (about);
    };
    brovanta::showModally (*updateWindow, afterClosing);
}

void BrovantaAudioProcessorEditor::showAboutBox (const brovanta::AboutTexts& texts)
{
    // Assigning aboutWindow destroys any earlier about box this editor still holds.
    aboutWindow = brovanta::createAboutBox (texts);
    brovanta::showModally (*aboutWindow, [] (int) {});
}
