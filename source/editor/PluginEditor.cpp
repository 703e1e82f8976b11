#include "PluginEditor.h"
#include "UserLanguage.h"

#include <BinaryData.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
juce::Image image (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

#define BROVANTA_IMAGE(name) image (BinaryData::name##_png, BinaryData::name##_pngSize)

// Equal within float rounding: the slider's double value and the parameter's float value.
bool approximatelyEqual (float a, float b)
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return juce::exactlyEqual (a, b);

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

const char* const productName = "Brovanta";

struct AboutTexts
{
    juce::String title, message;
};

AboutTexts aboutTexts (bool japanese)
{
    const juce::String version = JucePlugin_VersionString;
    const juce::String name = productName;

    const auto title = japanese ? name + juce::String::fromUTF8 ("について") : "About " + name;
    const auto label = [japanese] (const char* english, const char* japaneseText)
    { return japanese ? juce::String::fromUTF8 (japaneseText) : juce::String (english); };

    const auto message = "Version:" + version + "\n"
                         + "\n"
                         + label ("Sound design : ", "サウンドデザイン : ") + "Aino Varko\n"
                         + label ("UI Design : ", "UIデザイン : ") + "Tomas Brehm\n"
                         + label ("Development : ", "開発 : ") + "VARKO-AUDIO\n"
                         + label ("Distribute : ", "販売 : ") + "VARKO-AUDIO\n"
                         + "\n"
                         + "Copyright (c) 2026 VARKO-AUDIO. All rights reserved.";

    return { title, message };
}
} // namespace

//==============================================================================
void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float, bool, bool, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

void CustomLookAndFeel_DuoBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float, bool, bool, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

void CustomLookAndFeel_Slider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void CustomLookAndFeel_Slider::drawLinearSliderThumb (juce::Graphics& g, int, int, int, int, float, float, float,
                                                      juce::Slider::SliderStyle, juce::Slider&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    juce::Path path;
    path.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    g.setColour (juce::Colours::red);
    g.fillPath (path);

    path.clear();
    path.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    path.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (path);
}

//==============================================================================
BrovantaAudioProcessorEditor::BrovantaAudioProcessorEditor (BrovantaAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p)
{
    // The dialogs' typeface follows the user's language (a process-wide setting).
    if (const auto typeface = brovanta::typefaceForLanguage (brovanta::preferredLanguage()); typeface.isNotEmpty())
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);

    bgImage = juce::Image (juce::Image::ARGB, 350, 572, true);

    bindParameters();

    for (auto* button : { &colorButton, &logoButton })
    {
        addAndMakeVisible (*button);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setToggleState (true, juce::dontSendNotification);
        button->addListener (this);
    }

    addAndMakeVisible (notificationButton);
    notificationLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationLookAndFeel.get());
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.setToggleState (true, juce::dontSendNotification);
    notificationButton.addListener (this);
    notificationButton.setVisible (false);

    // The badge draws itself; the image is only there because an image button without one
    // never asks its look-and-feel to draw.
    const auto logo = BROVANTA_IMAGE (temp11);
    notificationButton.setImages (false, false, false,
                                  logo, 1.0f, juce::Colours::transparentBlack,
                                  logo, 1.0f, juce::Colours::transparentBlack,
                                  logo, 1.0f, juce::Colours::transparentBlack,
                                  0.0f);

    setSize (350, 572);
    drawBG();
    startTimer (50);

    brovanta::startUpdateCheck (updateAvailable);
}

BrovantaAudioProcessorEditor::~BrovantaAudioProcessorEditor()
{
    stopTimer();
    cancelPendingUpdate();

    for (auto* component : std::initializer_list<juce::Component*> { enableButton, duoButton, mainSlider, &notificationButton })
        if (component != nullptr)
            component->setLookAndFeel (nullptr);
}

void BrovantaAudioProcessorEditor::bindParameters()
{
    const auto parameters = audioProcessor.getParameters();

    for (auto* parameter : parameters)
    {
        if (parameter == nullptr)
            continue;

        if (auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
        {
            const auto& id = boolParameter->getParameterID();

            if (id == "dbEnable" || id == "dbDuo")
            {
                auto button = std::make_unique<juce::ToggleButton>();
                button->setName (boolParameter->getName (100));
                button->setToggleState (true, juce::dontSendNotification);
                button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
                button->addListener (this);
                addAndMakeVisible (*button);

                if (id == "dbEnable")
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
            else
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "ParamError", "paramID : " + id);
            }
        }
        else if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            const auto& id = floatParameter->getParameterID();

            if (id == "dbMain")
            {
                auto slider = std::make_unique<juce::Slider>();
                slider->setName (floatParameter->getName (100));
                addAndMakeVisible (*slider);
                slider->setSliderStyle (juce::Slider::LinearVertical);
                slider->addListener (this);
                slider->setRange (0.0, 1.0, 0.001);
                slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
                slider->setMouseDragSensitivity (500);
                slider->setSliderSnapsToMousePosition (false);
                mainSlider = slider.get();
                sliderOwner = std::move (slider);

                sliderLookAndFeel = std::make_unique<CustomLookAndFeel_Slider>();
                mainSlider->setLookAndFeel (sliderLookAndFeel.get());
            }
            else
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "ParamError", "paramID : " + id);
            }
        }
    }
}

void BrovantaAudioProcessorEditor::resized()
{
    const auto power = BROVANTA_IMAGE (temp8);
    const auto duo = BROVANTA_IMAGE (temp3);
    const auto handle = BROVANTA_IMAGE (temp14);
    const auto logo = BROVANTA_IMAGE (temp11);

    enableButton->setBounds (13, 10, power.getWidth(), power.getHeight() / 2);
    duoButton->setBounds (67, 10, duo.getWidth(), duo.getHeight() / 2);
    colorButton.setBounds (118, 11, 42, 42);
    mainSlider->setBounds (0, 68, handle.getWidth(), 454);
    logoButton.setBounds (162, 10, logo.getWidth(), logo.getHeight());
    notificationButton.setBounds (320, 6, 24, 24);
}

void BrovantaAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (bgImage, 0, 0, 350, 572, 0, 0, 350, 572);
}

void BrovantaAudioProcessorEditor::timerCallback()
{
    enableButton->setToggleState (audioProcessor.enableParam->get(), juce::dontSendNotification);
    duoButton->setToggleState (audioProcessor.duoParam->get(), juce::dontSendNotification);
    mainSlider->setValue (static_cast<double> (audioProcessor.mainParam->get()), juce::dontSendNotification);
    displayValue = static_cast<double> (audioProcessor.mainParam->get() * 100.0f);

    if (! isShowing())
        return;

    notificationButton.setVisible (updateAvailable->load());

    if (isUpdatePending())
        return;

    triggerAsyncUpdate();
    repaint();
}

void BrovantaAudioProcessorEditor::handleAsyncUpdate()
{
    drawBG();
}

void BrovantaAudioProcessorEditor::drawBG()
{
    juce::Graphics g (bgImage);

    g.drawImage (BROVANTA_IMAGE (temp1), juce::Rectangle<float> (0.0f, 0.0f, 350.0f, 572.0f));

    // The readout: "%.1f" right-aligned so that its last cell ends at x 224.
    char text[6] = {};
    std::snprintf (text, sizeof (text), "%.1f", displayValue);
    const auto length = static_cast<int> (std::strlen (text));
    const auto digitWidth = BROVANTA_IMAGE (temp12).getWidth();

    if (length > 0)
    {
        auto x = (5 - length) * digitWidth + 124;
        drawNum (g, x, 502, text[0]);

        for (int i = 1; i < length; ++i)
        {
            x += text[i - 1] == '.' ? BROVANTA_IMAGE (temp7).getWidth() : digitWidth;
            drawNum (g, x, 502, text[i]);
        }
    }

    const auto thumbRadius = mainSlider->getLookAndFeel().getSliderThumbRadius (*mainSlider);
    const auto v = mainSlider->getValue();

    juce::Image fill;
    switch (audioProcessor.colorParam->get())
    {
        case 0: fill = BROVANTA_IMAGE (temp4); break;
        case 1: fill = BROVANTA_IMAGE (temp5); break;
        case 2: fill = BROVANTA_IMAGE (temp6); break;
        default: break;
    }

    const auto handleOffset = static_cast<float> (1.0 - v) * 338.0f - 45.0f;
    const auto cropTop = 100.0f + handleOffset;

    if (fill.isValid())
    {
        const auto h = static_cast<float> (fill.getHeight());

        if (h - (cropTop - 35.0f) > 0.0f && h - cropTop > 0.0f)
            g.drawImage (fill, 42, static_cast<int> (68.0f + cropTop), 264, static_cast<int> (h - (cropTop - 35.0f)),
                         0, static_cast<int> (cropTop), fill.getWidth(), static_cast<int> (h - cropTop));
    }

    g.drawImageAt (BROVANTA_IMAGE (temp13), 33, 82);
    g.drawImageAt (BROVANTA_IMAGE (temp9), 0, static_cast<int> (0.8f * handleOffset + 70.0f + 68.0f - static_cast<float> (thumbRadius)));
    g.drawImageAt (BROVANTA_IMAGE (temp14), 0, static_cast<int> (handleOffset + 68.0f));

    const auto drawToggle = [&g] (const juce::Image& art, int x, int y, bool on)
    {
        const auto w = art.getWidth();
        const auto half = art.getHeight() / 2;
        g.drawImage (art, x, y, w, half, 0, on ? half : 0, w, half);
    };
    drawToggle (BROVANTA_IMAGE (temp8), 13, 10, enableButton->getToggleState());
    drawToggle (BROVANTA_IMAGE (temp3), 67, 10, duoButton->getToggleState());

    g.drawImageAt (BROVANTA_IMAGE (temp2), 118, 11);
    g.drawImageAt (BROVANTA_IMAGE (temp11), 162, 2);

    g.setOpacity (static_cast<float> (v));
    g.drawImageAt (BROVANTA_IMAGE (temp10), 0, 448);
    g.setOpacity (1.0f);
}

void BrovantaAudioProcessorEditor::drawNum (juce::Graphics& g, int x, int y, char c)
{
    if (c == '.')
    {
        g.drawImageAt (BROVANTA_IMAGE (temp7), x, y);
        return;
    }

    // '-' shows the empty cell; '.' and '/' share cell 0 with the digit zero.
    static constexpr int cells[] = { 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const auto cell = (c >= '-' && c <= '9') ? cells[c - '-'] : 0;

    const auto strip = BROVANTA_IMAGE (temp12);
    const auto cellHeight = strip.getHeight() / 11;
    g.drawImage (strip, x, y, strip.getWidth(), cellHeight, 0, cell * cellHeight, strip.getWidth(), cellHeight);
}

//==============================================================================
juce::AudioParameterFloat* BrovantaAudioProcessorEditor::getParameterForSlider (juce::Slider* slider)
{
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

    if (! approximatelyEqual (value, parameter->get()))
    {
        const auto normalised = parameter->convertTo0to1 (value);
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
        auto& colour = *audioProcessor.colorParam;
        colour.beginChangeGesture();
        const auto current = colour.get();
        const auto next = current < 2 ? current + 1 : 0;

        if (next != current)
            colour.setValueNotifyingHost (colour.convertTo0to1 (static_cast<float> (next)));

        colour.endChangeGesture();
        return;
    }

    // A toggle writes the switch it is named after.
    juce::AudioProcessorParameter* named = nullptr;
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

void BrovantaAudioProcessorEditor::showAboutDialog()
{
    const auto japanese = brovanta::prefersJapanese (brovanta::preferredLanguage());
    const auto about = aboutTexts (japanese);

    if (! updateAvailable->load())
    {
        showAboutBox (about.title, about.message);
        return;
    }

    const auto text = [japanese] (const char* english, const char* japaneseText)
    { return japanese ? juce::String::fromUTF8 (japaneseText) : juce::String (english); };

    const auto title = japanese ? juce::String::fromUTF8 ("新しいバージョンの") + productName + juce::String::fromUTF8 ("がリリースされています")
                                : juce::String ("New ") + productName + " is released";

    updateWindow = std::make_unique<juce::AlertWindow> (title,
                                                        text ("Do you want to get the new version ? ", "Webサイトから新しいバージョンを入手しますか？ "),
                                                        juce::MessageBoxIconType::WarningIcon,
                                                        nullptr);
    updateWindow->addButton (text ("Yes, open the webpage", "はい"), 1);
    updateWindow->addButton (text ("No, check later", "いいえ"), 2);

    // The completion may arrive after the editor has closed (with result 0): then it does nothing.
    // It acts on its own dialog, which may no longer be the one in the slot.
    juce::Component::SafePointer<BrovantaAudioProcessorEditor> editor (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (updateWindow.get());
    updateWindow->enterModalState (true,
                                   juce::ModalCallbackFunction::create ([editor, dialog, about] (int result)
                                                                        {
                                                                            if (editor == nullptr)
                                                                                return;

                                                                            if (auto* window = dialog.getComponent())
                                                                            {
                                                                                window->exitModalState (result);
                                                                                window->setVisible (false);
                                                                            }

                                                                            if (result == 1)
                                                                                brovanta::openInBrowser (brovanta::vendorWebPage());
                                                                            else
                                                                                editor->showAboutBox (about.title, about.message);
                                                                        }),
                                   false);
    updateWindow->grabKeyboardFocus();
}

void BrovantaAudioProcessorEditor::showAboutBox (const juce::String& title, const juce::String& message)
{
    aboutWindow = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, nullptr);
    aboutWindow->addButton ("  OK  ", 1);

    juce::Component::SafePointer<BrovantaAudioProcessorEditor> editor (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (aboutWindow.get());
    aboutWindow->enterModalState (true,
                                  juce::ModalCallbackFunction::create ([editor, dialog] (int result)
                                                                       {
                                                                           if (editor == nullptr)
                                                                               return;

                                                                           if (auto* window = dialog.getComponent())
                                                                           {
                                                                               window->exitModalState (result);
                                                                               window->setVisible (false);
                                                                           }
                                                                       }),
                                  false);
    aboutWindow->grabKeyboardFocus();
}
