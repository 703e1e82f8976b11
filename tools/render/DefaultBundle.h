#pragma once

#include <juce_core/juce_core.h>

namespace brovanta::render
{
// The Brovanta.vst3 that brovanta-render uses when no --plugin is given: the first that exists of
// the bundle built beside this program in its build folder, the one installed with it (<prefix>/bin
// and <prefix>/lib/vst3, as the package installs them), the user's ~/.vst3, and the system's
// /usr/local/lib/vst3 and /usr/lib/vst3. Throws Failure naming the places when none holds it.
juce::File findDefaultBundle();
} // namespace brovanta::render
