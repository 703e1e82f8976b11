#include "UpdateCheck.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX && JUCE_USE_CURL
    #include <curl/curl.h>
    #include <dlfcn.h>
#endif

#include <list>
#include <mutex>
#include <thread>

#ifndef BROVANTA_VENDOR_HOST
 #define BROVANTA_VENDOR_HOST "brovanta.example"
#endif

namespace brovanta
{
namespace
{
std::mutex seamLock;
juce::String addressOverride;
std::function<void (const juce::URL&)> browserOverride;

// The workers still running. The editor never waits for them; the module's shutdown does, so
// that no worker outlives the code it runs.
class UpdateWorkers final : private juce::DeletedAtShutdown
{
public:
    ~UpdateWorkers() override
    {
        joinAll();
        clearSingletonInstance();
    }

    void start (std::function<void()> job)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        reapFinished();

        auto& worker = workers.emplace_back();
        worker.done = std::make_shared<std::atomic<bool>> (false);

        try
        {
            worker.thread = std::thread ([job = std::move (job), done = worker.done]
                                         {
                                             job();
                                             done->store (true);
                                         });
        }
        catch (const std::system_error&)
        {
            // No thread, no check: the badge simply stays hidden.
            workers.pop_back();
        }
    }

    void joinAll()
    {
        std::list<Worker> running;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            running.swap (workers);
        }

        for (auto& worker : running)
            if (worker.thread.joinable())
                worker.thread.join();
    }

    JUCE_DECLARE_SINGLETON_INLINE (UpdateWorkers, false)

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void reapFinished()
    {
        for (auto it = workers.begin(); it != workers.end();)
        {
            if (it->done->load())
            {
                it->thread.join();
                it = workers.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    std::mutex mutex;
    std::list<Worker> workers;
};
} // namespace

juce::String updateCheckAddress()
{
    {
        const std::lock_guard<std::mutex> lock (seamLock);
        if (addressOverride.isNotEmpty())
            return addressOverride;
    }

    return juce::String ("https://") + BROVANTA_VENDOR_HOST + "/brovanta_update.php?v=" + BROVANTA_VERSION_STRING;
}

juce::URL vendorWebPage()
{
    return juce::URL (juce::String ("https://") + BROVANTA_VENDOR_HOST + "/");
}

void runUpdateCheck (const juce::String& address, UpdateFlag flag)
{
    juce::StringPairArray responseHeaders;
    int statusCode = 0;

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (3000)
                             .withResponseHeaders (&responseHeaders)
                             .withStatusCode (&statusCode)
                             .withNumRedirectsToFollow (5);

    // Only the status matters: the body is never read.
    if (auto stream = juce::URL (address).createInputStream (options))
        flag->store (statusCode == 202);
}

void startUpdateCheck (UpdateFlag flag)
{
    UpdateWorkers::getInstance()->start ([address = updateCheckAddress(), flag = std::move (flag)]
                                         { runUpdateCheck (address, flag); });
}

void waitForUpdateChecks()
{
    if (auto* workers = UpdateWorkers::getInstanceWithoutCreating())
        workers->joinAll();
}

void keepHttpsLibraryLoaded()
{
#if JUCE_LINUX && JUCE_USE_CURL
    // GnuTLS, which the system's libcurl loads, builds its tables (about 100 KiB) whenever it is
    // loaded and never frees them when it is unloaded. A host that scans plug-ins in its own process
    // loads and unloads Brovanta, and with it libcurl and GnuTLS, again and again: each time the
    // host would lose that memory. Loaded once and kept, they are built once.
    static const bool kept = []
    {
        Dl_info library{};
        if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &library) == 0 || library.dli_fname == nullptr)
            return false;

        return dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    juce::ignoreUnused (kept);
#endif
}

void openInBrowser (const juce::URL& page)
{
    std::function<void (const juce::URL&)> launcher;
    {
        const std::lock_guard<std::mutex> lock (seamLock);
        launcher = browserOverride;
    }

    if (launcher != nullptr)
        launcher (page);
    else
        page.launchInDefaultBrowser();
}

void setUpdateCheckAddressForTesting (const juce::String& address)
{
    const std::lock_guard<std::mutex> lock (seamLock);
    addressOverride = address;
}

void setBrowserLauncherForTesting (std::function<void (const juce::URL&)> launcher)
{
    const std::lock_guard<std::mutex> lock (seamLock);
    browserOverride = std::move (launcher);
}
} // namespace brovanta
