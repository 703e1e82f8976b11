#pragma once

#include <juce_core/juce_core.h>

// The vendor host compiled into this build's bundles. The editor sends its version check there,
// so tests that load the built bundle keep it on this machine: test builds are configured with
// -DBROVANTA_VENDOR_HOST=127.0.0.1:<port>.
namespace brovanta::testing
{
inline const juce::String vendorHost{ BROVANTA_VENDOR_HOST };

// True when the version check cannot leave this machine: the host is the loopback address.
inline bool vendorHostIsOnThisMachine()
{
    return vendorHost == "127.0.0.1" || vendorHost.startsWith ("127.0.0.1:");
}

// The port of a vendor host on this machine (443 when none is given), or 0 for any other host.
inline int localVendorPort()
{
    if (! vendorHostIsOnThisMachine())
        return 0;

    return vendorHost.containsChar (':') ? vendorHost.fromFirstOccurrenceOf (":", false, false).getIntValue() : 443;
}
} // namespace brovanta::testing
