/*
 * Keeps the editor's picture current: update recomposes it whole or only where the previous and
 * new states differ, then records the state, scale and target image for the next comparison.
 */
#include "ComposedPicture.h"

namespace brovanta::picture
{
std::vector<juce::Rectangle<int>> ComposedPicture::update (juce::Image& picture, const PictureState& state, float scale)
{
    // The bounds check also catches a picture that was resized elsewhere since it was last
    // composed.
    const auto whole = ! composedState.has_value() || ! juce::exactlyEqual (scale, composedScale)
                       || picture != composedInto || picture.getBounds() != pixelBoundsForScale (scale);

    std::vector<juce::Rectangle<int>> areas;

    if (whole)
    {
        heldArtwork = artworkSet (densityForScale (scale));
        composeAtScale (picture, state, scale);
        areas.push_back ({ pictureWidth, pictureHeight });
    }
    else
    {
        areas = changedAreas.between (*composedState, state, scale);

        if (! areas.empty())
            composeAtScale (picture, state, scale, areas);
    }

    composedState = state;
    composedScale = scale;
    composedInto = picture;
    return areas;
}

void ComposedPicture::forget()
{
    composedState.reset();
}
} // namespace brovanta::picture
