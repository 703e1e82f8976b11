// The background version check against a real local HTTP(S) server: what it sends, how each
// answer sets the editor's flag, how it gives up, and how it survives the editor closing.
#include "editor/PluginEditor.h"
#include "PluginProcessor.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
// The request target every check should use, with the build's version string joined on by literal
// concatenation; tests compare the received target against it and build every address from it.
const juce::String versionPath ("/brovanta_update.php?v=" BROVANTA_VERSION_STRING);

// Where the editor tests' entry point sends every other editor's check: nothing listens there.
const juce::String closedPortAddress ("http://127.0.0.1:9" + versionPath);

// The folder fixed at build time that holds update_server.py, which the server helper runs.
juce::File supportFolder()
{
    return juce::File (BROVANTA_TEST_SUPPORT_DIR);
}

// With numbering in brackets off, a taken name gets a plain number suffix instead; the caller owns
// the folder and must delete it.
juce::File newTemporaryFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false);
    folder.createDirectory();
    return folder;
}

// A temporary folder that goes with its contents when the test ends, however it ends.
struct ScopedTemporaryFolder
{
    explicit ScopedTemporaryFolder (const juce::String& name) : folder (newTemporaryFolder (name)) {}
    ~ScopedTemporaryFolder() { folder.deleteRecursively(); }

    // Const, so the destructor deletes exactly the folder the constructor made.
    const juce::File folder;
};

// One request as the server received it.
struct ReceivedRequest
{
    juce::String method, target;
    // Split from the server's comma-separated list; the header test compares them with lowercase
    // names, so they must be logged in lowercase.
    juce::StringArray headerNames;
    juce::String body; // "body=<bytes>"
};

// tests/support/update_server.py in a child process: an ephemeral port on 127.0.0.1, a bounded
// lifetime and request count, stopped when this object goes.
class UpdateServer
{
public:
    // The defaults give a server that answers once with 202 and the body "2.0.5", with no
    // redirects.
    struct Options
    {
        juce::String mode = "answer"; // answer, silent (never answers) or hold (answers once released)
        int status = 202;
        juce::String body = "2.0.5";
        int redirects = 0;
        juce::File certificate, privateKey; // set both for HTTPS
    };

    // HTTPS is chosen only by whether a certificate is set; the key is passed on without a check.
    explicit UpdateServer (const Options& options)
        : stateFolder (newTemporaryFolder ("brovanta_update_server")),
          https (options.certificate != juce::File())
    {
        // The lifetime and request cap bound the child by themselves, so it ends even if the
        // destructor never reaches it.
        juce::StringArray arguments { "python3",
                                      supportFolder().getChildFile ("update_server.py").getFullPathName(),
                                      "--state-dir=" + stateFolder.getFullPathName(),
                                      "--mode=" + options.mode,
                                      "--status=" + juce::String (options.status),
                                      "--body=" + options.body,
                                      "--redirects=" + juce::String (options.redirects),
                                      "--lifetime=20",
                                      "--max-requests=10" };

        if (https)
        {
            arguments.add ("--tls-cert=" + options.certificate.getFullPathName());
            arguments.add ("--tls-key=" + options.privateKey.getFullPathName());
        }

        // Stream flags of 0 leave the child's output uncaptured. If the start fails, port stays 0
        // and isListening() is false, which every test asserts before going on.
        if (process.start (arguments, 0))
            port = waitForPort();
    }

    // The child is stopped and given up to two seconds to exit before its state folder is removed,
    // so it is not still writing there.
    ~UpdateServer()
    {
        if (process.isRunning())
            process.kill();

        process.waitForProcessToFinish (2000);
        stateFolder.deleteRecursively();
    }

    bool isListening() const { return port > 0; }

    // The version-check address on this server.
    juce::String address() const
    {
        return juce::String (https ? "https" : "http") + "://127.0.0.1:" + juce::String (port) + versionPath;
    }

    // Lets a server in "hold" mode answer.
    void release() const { stateFolder.getChildFile ("release").create(); }

    // The server appends one tab-separated line per event to events.log, the kind first; blank
    // lines are dropped so a trailing newline adds no event.
    juce::StringArray events() const
    {
        juce::StringArray lines;
        stateFolder.getChildFile ("events.log").readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    // A request line reads "request", then the request line, the header names, and the body field.
    // An out-of-range StringArray index yields an empty string, so a short line gives empty fields
    // rather than failing.
    std::vector<ReceivedRequest> requests() const
    {
        std::vector<ReceivedRequest> received;

        for (const auto& line : events())
        {
            // Empty quote characters: tabs inside quotes still split.
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");

            if (fields[0] != "request")
                continue;

            const auto requestLine = juce::StringArray::fromTokens (fields[1], " ", "");
            received.push_back ({ requestLine[0], requestLine[1], juce::StringArray::fromTokens (fields[2], ",", ""), fields[3] });
        }

        return received;
    }

    // Only an exact match on the first field counts, so "request" does not count "request-failed".
    int countEvents (const juce::String& kind) const
    {
        int count = 0;

        for (const auto& line : events())
            if (line.upToFirstOccurrenceOf ("\t", false, false) == kind)
                ++count;

        return count;
    }

    // Polls the log, since a separate process writes it at its own pace.
    bool waitForRequests (size_t count, int timeoutMs) const
    {
        return waitUntil ([this, count] { return requests().size() >= count; }, timeoutMs);
    }

    // The server notes how a connection ended a moment after the client has left.
    bool waitForEvent (const juce::String& kind, int timeoutMs) const
    {
        return waitUntil ([this, &kind] { return countEvents (kind) > 0; }, timeoutMs);
    }

private:
    // The condition is tried before the clock, so one that already holds returns true even with a
    // timeout of 0. It is polled every 10 ms, so a timeout of 5000 can take about 5010 ms before
    // giving up.
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    // Up to 1000 tries 10 ms apart (about ten seconds), stopping early if the child exits; 0 means
    // no port was ever written.
    int waitForPort() const
    {
        const auto portFile = stateFolder.getChildFile ("port");

        for (int attempt = 0; attempt < 1000 && process.isRunning(); ++attempt)
        {
            if (portFile.existsAsFile())
                return portFile.loadFileAsString().getIntValue();

            juce::Thread::sleep (10);
        }

        return 0;
    }

    juce::File stateFolder;
    bool https;
    // Mutable so that const members such as waitForPort can ask whether the child is running.
    mutable juce::ChildProcess process;
    int port = 0;
};

// The flag is shared between the caller and the check, which stores its result into the atomic.
brovanta::UpdateFlag makeFlag (bool value)
{
    return std::make_shared<std::atomic<bool>> (value);
}

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

//==============================================================================
TEST (UpdateCheckRequest, EditorAsksTheVendorHostForItsOwnVersion)
{
    // An empty address brings back the default, which is read and then replaced at once by the
    // closed port, so no later editor reaches the real host.
    brovanta::setUpdateCheckAddressForTesting ({});
    const auto address = brovanta::updateCheckAddress();
    brovanta::setUpdateCheckAddressForTesting (closedPortAddress);

    EXPECT_EQ (address, juce::String ("https://") + BROVANTA_VENDOR_HOST + versionPath);
}

TEST (UpdateCheckRequest, IsOnePlainGetOfTheVersionPath)
{
    UpdateServer server (UpdateServer::Options {});
    ASSERT_TRUE (server.isListening());

    // The log is read straight after the call, so this relies on runUpdateCheck returning only
    // once the exchange is over.
    brovanta::runUpdateCheck (server.address(), makeFlag (false));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].target, versionPath);
    // The server logs the body's length, so "body=0" means the GET carried no body.
    EXPECT_EQ (requests[0].body, "body=0");

    // Only what any HTTP client sends by itself: no headers of the plug-in's own.
    for (const auto& name : requests[0].headerNames)
        EXPECT_TRUE (juce::StringArray ({ "host", "user-agent", "accept" }).contains (name)) << name;
}

// flagBefore is set against the expected outcome wherever the check should change the flag, so
// both a write and a missing write show.
struct AnswerCase
{
    const char* description;
    int status;
    const char* body;
    int redirects;
    bool flagBefore;
    bool flagAfter;
    size_t requestsExpected;
};

// Each redirect costs a request: five redirects plus the final 202 make six. With six redirects
// the client stops after its sixth request without following the last redirect, so the flag stays
// false.
const AnswerCase answerCases[] = {
    { "202 with a body", 202, "2.0.5", 0, false, true, 1 },
    { "202 with an empty body", 202, "", 0, false, true, 1 },
    { "200 naming this very version", 200, BROVANTA_VERSION_STRING, 0, true, false, 1 },
    { "404", 404, "not found", 0, true, false, 1 },
    { "500", 500, "server error", 0, true, false, 1 },
    { "five redirects, then 202", 202, "", 5, false, true, 6 },
    { "six redirects: the 202 lies beyond the limit", 202, "", 6, false, false, 6 },
};

TEST (UpdateCheckAnswers, Status202MeansANewerVersionAndAnyOtherStatusNone)
{
    for (const auto& testCase : answerCases)
    {
        SCOPED_TRACE (testCase.description);

        UpdateServer::Options options;
        options.status = testCase.status;
        options.body = testCase.body;
        options.redirects = testCase.redirects;

        // A fresh server per case keeps each case's log and request count apart.
        UpdateServer server (options);
        ASSERT_TRUE (server.isListening());

        const auto flag = makeFlag (testCase.flagBefore);
        brovanta::runUpdateCheck (server.address(), flag);

        EXPECT_EQ (flag->load(), testCase.flagAfter);
        EXPECT_EQ (server.requests().size(), testCase.requestsExpected);
    }
}

TEST (UpdateCheckFailures, RefusedConnectionLeavesTheFlag)
{
    // A port that was free a moment ago: nothing listens there now.
    int port = 0;
    {
        // A listener on port 0 gets a free ephemeral port; leaving the scope closes it, so the
        // port is free and nothing listens there.
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }
    ASSERT_GT (port, 0);

    const auto address = "http://127.0.0.1:" + juce::String (port) + versionPath;

    // Both starting values are tried, so a failure that cleared or set the flag would show.
    for (const auto flagBefore : { true, false })
    {
        const auto flag = makeFlag (flagBefore);
        brovanta::runUpdateCheck (address, flag);
        EXPECT_EQ (flag->load(), flagBefore);
    }
}

TEST (UpdateCheckFailures, ServerThatNeverAnswersIsAbandonedAndLeavesTheFlag)
{
    UpdateServer::Options options;
    options.mode = "silent";
    UpdateServer server (options);
    ASSERT_TRUE (server.isListening());

    // The check gives up by itself (the bound only keeps a hanging check from stalling the run).
    const auto flag = makeFlag (true);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    brovanta::runUpdateCheck (server.address(), flag);

    // This limit sits below the server's 20-second lifetime, so the server exiting cannot be what
    // ended the check.
    EXPECT_LT (millisecondsSince (start), 15000.0);
    EXPECT_TRUE (flag->load());
    EXPECT_EQ (server.requests().size(), 1u) << "the request never reached the server";
}

TEST (UpdateCheckFailures, UntrustedCertificateGivesNoAnswer)
{
    const ScopedTemporaryFolder temporary ("brovanta_update_certificate");
    const auto certificate = temporary.folder.getChildFile ("certificate.pem");
    const auto privateKey = temporary.folder.getChildFile ("key.pem");

    // Self-signed for the very address the check asks, so trust is the only thing missing.
    juce::ChildProcess openssl;
    // A P-256 key with no passphrase (-nodes), so the server can load it, valid for one day, with
    // CN and an IP subjectAltName of 127.0.0.1.
    ASSERT_TRUE (openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                                    "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                                    "-keyout", privateKey.getFullPathName(), "-out", certificate.getFullPathName() },
                                0));
    ASSERT_TRUE (openssl.waitForProcessToFinish (20000));
    ASSERT_TRUE (certificate.existsAsFile() && privateKey.existsAsFile());

    UpdateServer::Options options;
    options.certificate = certificate;
    options.privateKey = privateKey;
    UpdateServer server (options);
    ASSERT_TRUE (server.isListening());

    const auto flag = makeFlag (false);
    brovanta::runUpdateCheck (server.address(), flag);

    EXPECT_FALSE (flag->load()) << "the server's 202 was accepted over an untrusted connection";

    // The client did reach the server, and left without sending its request there.
    ASSERT_TRUE (server.waitForEvent ("connection-closed", 5000)) << server.events().joinIntoString ("; ");
    // No request was logged, so the TLS handshake was refused before any HTTP was sent.
    EXPECT_TRUE (server.requests().empty()) << server.events().joinIntoString ("; ");
}

//==============================================================================
// The editor's own check, pointed at a local server; every other test's editors go back to the
// closed port afterwards.
class UpdateCheckEditor : public ::testing::Test
{
protected:
    // Any check still running is waited for before the address goes back, so none is left talking
    // to a server the test has destroyed.
    void TearDown() override
    {
        brovanta::waitForUpdateChecks();
        brovanta::setUpdateCheckAddressForTesting (closedPortAddress);
    }
};

struct BadgeCase
{
    const char* description;
    int status;
    bool badgeShown;
};

const BadgeCase badgeCases[] = {
    { "202", 202, true },
    { "200", 200, false },
};

TEST_F (UpdateCheckEditor, BadgeAppearsAtTheNextTickOnlyWhenTheServiceAnswers202)
{
    for (const auto& testCase : badgeCases)
    {
        SCOPED_TRACE (testCase.description);

        UpdateServer::Options options;
        options.status = testCase.status;
        UpdateServer server (options);
        ASSERT_TRUE (server.isListening());
        brovanta::setUpdateCheckAddressForTesting (server.address());

        BrovantaAudioProcessor processor;
        auto editor = std::make_unique<BrovantaAudioProcessorEditor> (processor);
        // Put on the desktop and made visible so that isShowing holds, as asserted next.
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (editor->isShowing());

        // Once the check has finished the flag may already be set, yet the button stays hidden
        // until a tick.
        brovanta::waitForUpdateChecks();
        EXPECT_FALSE (editor->notificationButton.isVisible()) << "only the timer may show the badge";

        // Called directly to stand for one timer tick.
        editor->timerCallback();
        EXPECT_EQ (editor->notificationButton.isVisible(), testCase.badgeShown);
        EXPECT_EQ (editor->updateAvailable->load(), testCase.badgeShown);

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].method, "GET");
        EXPECT_EQ (requests[0].target, versionPath);
    }
}

TEST_F (UpdateCheckEditor, EditorClosedBeforeTheAnswerArrivesIsLeftAlone)
{
    UpdateServer::Options options;
    options.mode = "hold";
    UpdateServer server (options);
    ASSERT_TRUE (server.isListening());
    brovanta::setUpdateCheckAddressForTesting (server.address());

    BrovantaAudioProcessor processor;
    auto editor = std::make_unique<BrovantaAudioProcessorEditor> (processor);
    // This copy of the shared flag keeps the atomic alive after the editor goes, so its final
    // value can still be read.
    const auto firstFlag = editor->updateAvailable;

    // Waiting for the request to arrive means the editor is destroyed in the middle of an
    // exchange.
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    editor.reset();

    // The server answers 202 to the editor that has gone; the worker finishes on its own.
    server.release();
    brovanta::waitForUpdateChecks();
    EXPECT_TRUE (firstFlag->load()) << "the worker did not finish with the server's answer";

    // The next editor runs a check of its own.
    editor = std::make_unique<BrovantaAudioProcessorEditor> (processor);
    const auto secondFlag = editor->updateAvailable;
    // Each editor gets a flag of its own, so the old worker cannot touch the new editor's flag.
    EXPECT_NE (secondFlag, firstFlag);
    brovanta::waitForUpdateChecks();

    // One request per editor: the first editor's and the second's.
    EXPECT_EQ (server.requests().size(), 2u);
    EXPECT_TRUE (secondFlag->load());
}
} // namespace
