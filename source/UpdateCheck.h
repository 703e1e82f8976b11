#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// The background version check and the link to the vendor's web site.
namespace brovanta
{
// The flag a check sets. The editor and its worker share it, so a result that arrives after the
// editor has closed lands here and reaches nothing else.
using UpdateFlag = std::shared_ptr<std::atomic<bool>>;

// "https://<vendor host>/brovanta_update.php?v=<version>", the address the editor asks.
juce::String updateCheckAddress();

// The vendor's top page, offered when a newer version is known.
juce::URL vendorWebPage();

// One check, blocking: GET the address; status 202 sets the flag, any other status clears it, no
// answer at all leaves it untouched. Runs on the worker thread.
void runUpdateCheck (const juce::String& address, UpdateFlag flag);

// Starts runUpdateCheck for the editor's address on a background worker and returns at once.
void startUpdateCheck (UpdateFlag flag);

// Waits until every started worker has finished (they end by themselves within the request's
// time-outs). Called when the plug-in's module shuts down; never by an editor.
void waitForUpdateChecks();

// Keeps the HTTPS library that the check uses (the system's libcurl with its TLS library) in the
// host's process once the plug-in has been loaded, even after the host unloads the plug-in.
void keepHttpsLibraryLoaded();

// Opens a page in the user's browser (replaceable so that tests can record the request).
void openInBrowser (const juce::URL& page);

// Seams for tests: a different address for the editor's check (for a local server), and a
// replacement for the browser. Empty / null restore the normal behaviour.
void setUpdateCheckAddressForTesting (const juce::String& address);
void setBrowserLauncherForTesting (std::function<void (const juce::URL&)> launcher);
} // namespace brovanta
