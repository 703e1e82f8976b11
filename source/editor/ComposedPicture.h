#pragma once

#include "EditorPicture.h"

#include <optional>
#include <vector>

// The editor's picture kept up to date: it remembers what it last composed, and recomposes only
// where a new state can change the picture.
namespace brovanta::picture
{
class ComposedPicture
{
public:
    // Brings `picture` to `state` at a display scale and returns the areas (picture pixels, which
    // are the editor's coordinates) that may have changed, empty when nothing did. The whole
    // picture is composed the first time, after forget(), when the scale changes, and when
    // `picture` is not the image this last composed.
    std::vector<juce::Rectangle<int>> update (juce::Image& picture, const PictureState& state, float scale);

    // The next update composes the whole picture.
    void forget();

private:
    std::optional<PictureState> composedState;
    float composedScale = 0.0f;
    juce::Image composedInto; // held, so that it is the same pixel data as long as it is held
    ChangedAreas changedAreas;
    // The artwork of the scale composed last: a window left alone for a while must not have to
    // decode it again at the next change.
    std::vector<juce::Image> heldArtwork;
};
} // namespace brovanta::picture
