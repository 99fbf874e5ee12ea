// Whole cycles of lock, fetch, store and unlock, in which each request in turn goes wrong in each
// way: nobody's work is lost, nothing stays behind, and what happened is told.
#include <fmt/format.h>

#include "cli/terminal/exit_code.hpp"
#include "tests/cli/faulty_proxy.hpp"
#include "tests/cli/program.hpp"
#include "tests/support/certificate.hpp"

namespace quillon::cli {
namespace {

using support::certificate;

struct Cycle {
    const char* name;
    Arguments arguments;  // before the URL
    bool isNew = false;   // no such member is there before
    bool secure = false;  // with a password, and over TLS
};

const Cycle cycles[] = {
    {"edit", {"edit"}},
    {"put", {"put", "local"}},
    {"putNew", {"put", "local"}, true},
    {"editSecure", {"edit"}, false, true},
};

const Way ways[] = {
    {"cutBeforeTheRequest", Fault::beforeRequest},
    {"cutInTheRequest", Fault::inRequest},
    {"cutBeforeTheAnswer", Fault::beforeAnswer},
    {"cutInTheAnswer", Fault::inAnswer},
    {"stalled", Fault::stall},
};

class FaultCampaign : public ProgramTest,
                      public testing::WithParamInterface<std::tuple<Cycle, Way>> {
protected:
    FaultCampaign() {
        editWith("printf 'mine\\n' >>\"$1\" && : >\"$HOME/edited\"");
        writeFile(home / "netrc", "machine 127.0.0.1 login demo password \"open sesame: 100%\"");
        chmod((home / "netrc").c_str(), 0600);
        writeFile(work / "local", after);
    }

    Arguments with(const Arguments& more, Arguments arguments = {}) const {
        if (cycle.secure) arguments.insert(arguments.end(), {"--ca-file", certificate().file});
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    // In which the nth request goes wrong, unless it is 0.
    support::Outcome runCycle(size_t nth = 0) {
        proxy.on("*", "*", faultyHandler(server, std::get<Way>(GetParam()).second, countdown(nth)));
        proxy.clearRequests();
        std::filesystem::remove(server.documentRoot() / "member");
        if (!cycle.isNew) server.addMember("member", before);
        std::filesystem::remove(home / "edited");
        const auto outcome = quillon(with({"--timeout", "2", url}, cycle.arguments));
        server.waitUntilIdle();  // it may still be at work on what it got
        return outcome;
    }

    void nobodysWorkIsLost(const support::Outcome& outcome) const {
        const bool isThere = std::filesystem::exists(server.documentRoot() / "member");
        const std::string now = isThere ? content(server, "member") : std::string();
        EXPECT_TRUE(now == after || now == (cycle.isNew ? "" : before)) << now.size() << " bytes";
        EXPECT_TRUE(now == after || outcome.exitCode != exitDone);
        EXPECT_EQ(support::readFile(work / "local"), after);
        if (now == after || !std::filesystem::exists(home / "edited")) return;
        std::smatch told;
        const std::regex line("your version is in (.+)");
        ASSERT_TRUE(std::regex_search(outcome.errors, told, line));
        EXPECT_EQ(support::readFile(told[1].str()), after);
    }

    // A lock that stays is told of with the command that removes it, which works.
    void noLockStaysUnnoticed(const support::Outcome& outcome) const {
        const std::string who = "Authorization: Basic ZGVtbzpvcGVuIHNlc2FtZTogMTAwJQ==\r\n";
        for (const std::string& token : lockTokens(server, who)) {
            const std::string unlocking = fmt::format("quillon unlock {} --token {}", url, token);
            EXPECT_NE(outcome.errors.find(unlocking), std::string::npos) << unlocking;
            expect({{with({"unlock", url, "--token", token}), exitDone, ""}});
        }
        EXPECT_EQ(lockTokens(server, who), Arguments());
    }

    const Cycle cycle = std::get<Cycle>(GetParam());
    const std::string before = std::string(3000, 'x') + "\n";
    const std::string after = before + "mine\n";
    const Apache server{
        {.authentication = cycle.secure ? Authentication::basic : Authentication::none}};
    support::ScriptedServer proxy{cycle.secure};
    const std::string url = proxy.url("member");
};

TEST_P(FaultCampaign, losesNothing) {
    const auto smooth = runCycle();
    ASSERT_EQ(smooth.exitCode, exitDone) << smooth.errors;
    const auto requests = proxy.requests();
    ASSERT_GE(requests.size(), 4u);
    for (size_t nth = 1; nth <= requests.size(); ++nth) {
        const auto outcome = runCycle(nth);
        SCOPED_TRACE(fmt::format("request {} of {}, {}: exit code {}\n{}{}", nth, requests.size(),
                                 requests[nth - 1].method + ' ' + requests[nth - 1].target,
                                 outcome.exitCode, outcome.output, outcome.errors));
        EXPECT_GE(proxy.requests().size(), nth);
        EXPECT_TRUE(outcome.exitCode >= exitDone && outcome.exitCode <= exitLocal);
        EXPECT_EQ(outcome.exitCode == exitDone, outcome.errors.empty());
        nobodysWorkIsLost(outcome);
        noLockStaysUnnoticed(outcome);
        EXPECT_EQ(cacheDirectories(), Names{});
    }
}

INSTANTIATE_TEST_SUITE_P(, FaultCampaign,
                         testing::Combine(testing::ValuesIn(cycles), testing::ValuesIn(ways)),
                         [](const auto& row) {
                             return fmt::format("{}_{}", std::get<0>(row.param).name,
                                                std::get<1>(row.param).first);
                         });

// A server is found out by a scratch member, which goes whatever happens.
class ScratchCampaign : public ProgramTest, public testing::WithParamInterface<Way> {
protected:
    support::Outcome putTree(size_t nth = 0) {
        std::filesystem::remove_all(home / "state/quillon/servers");
        proxy.on("*", "*", faultyHandler(server, GetParam().second, countdown(nth)));
        proxy.clearRequests();
        server.addMember("tree/file", "old");
        const auto outcome = quillon({"--timeout", "2", "put", "-r", "--no-memory", "tree", url});
        server.waitUntilIdle();
        return outcome;
    }

    const Apache server;
    support::ScriptedServer proxy;
    const std::string url = proxy.url();
};

TEST_P(ScratchCampaign, leavesNothing) {
    std::filesystem::create_directory(work / "tree");
    std::filesystem::create_directory(server.documentRoot() / "tree");
    std::filesystem::permissions(server.documentRoot() / "tree", std::filesystem::perms::all);
    writeFile(work / "tree/file", "newer");
    ASSERT_EQ(putTree().exitCode, exitDone);
    const auto requests = proxy.requests();
    ASSERT_GE(requests.size(), 20u);
    for (size_t nth = 1; nth <= requests.size(); ++nth) {
        const auto outcome = putTree(nth);
        SCOPED_TRACE(
            fmt::format("request {}, {}: {}", nth, requests[nth - 1].method, outcome.errors));
        const std::filesystem::directory_iterator members(server.documentRoot() / "tree");
        for (const auto& member : members) {
            const std::string name = member.path().filename();
            EXPECT_TRUE(name == "file" || name == ".DAV") << name;
        }
        const std::string now = content(server, "tree/file");
        EXPECT_TRUE(now == "newer" || (now == "old" && outcome.exitCode != exitDone)) << now;
    }
}

// To the server a stall is a cut before the answer, and so many take their time.
INSTANTIATE_TEST_SUITE_P(, ScratchCampaign, testing::ValuesIn(std::begin(ways), std::end(ways) - 1),
                         [](const auto& row) { return row.param.first; });

}  // namespace
}  // namespace quillon::cli
