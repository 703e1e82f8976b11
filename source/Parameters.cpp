/*
 * Builds the four host parameters from the Description table in the order enable, width, colour,
 * duo, and hands each one to the processor, which takes ownership. Before each release, the
 * processor's typed pointer is set, so enableParam, mainParam, colorParam and duoParam are all
 * valid once addTo() returns.
 */
#include "Parameters.h"

#include "PluginProcessor.h"

#include <memory>

namespace brovanta::parameters
{
namespace
{
juce::ParameterID parameterId (const Description& description)
{
    return { description.id, versionHint };
}
} // namespace

void addTo (BrovantaAudioProcessor& processor)
{
    // A switch defaults to on when its table value is at least 0.5, so enable starts on and duo
    // starts off.
    auto enableParameter = std::make_unique<juce::AudioParameterBool> (parameterId (enable), enable.name, enable.defaultValue >= 0.5f);
    processor.enableParam = enableParameter.get();
    processor.addParameter (enableParameter.release());

    // Created with the 0..1 convenience form (which fixes the text to two decimals), then given a
    // finer step so that automation and the editor move in thousandths.
    auto widthParameter = std::make_unique<juce::AudioParameterFloat> (parameterId (width), width.name, width.minimum, width.maximum, width.defaultValue);
    // An interval of 0.001 with skew 1 keeps the mapping linear while snapping to thousandths.
    widthParameter->range = juce::NormalisableRange<float> (width.minimum, width.maximum, width.step, 1.0f, false);
    processor.mainParam = widthParameter.get();
    processor.addParameter (widthParameter.release());

    auto colourParameter = std::make_unique<juce::AudioParameterInt> (parameterId (colour), colour.name, static_cast<int> (colour.minimum),
                                                                      static_cast<int> (colour.maximum), static_cast<int> (colour.defaultValue));
    processor.colorParam = colourParameter.get();
    processor.addParameter (colourParameter.release());

    auto duoParameter = std::make_unique<juce::AudioParameterBool> (parameterId (duo), duo.name, duo.defaultValue >= 0.5f);
    processor.duoParam = duoParameter.get();
    processor.addParameter (duoParameter.release());
}
} // namespace brovanta::parameters
