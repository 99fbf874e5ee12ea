// Authentication, proxies and trust.
#include <gtest/gtest.h>

#include <utility>

#include "platform/logger.hpp"
#include "tests/support/apache.hpp"
#include "tests/support/files.hpp"
#include "tests/weblnk/driven.hpp"

using support::Answer;
using support::Apache;
using support::Authentication;
using support::ScriptedServer;

namespace weblnk_test {
namespace {

const std::string large(3 << 20, 'x');

TEST(WeblnkAuth, aSessionIsAskedOnce) {
    for (const auto kind : {Authentication::basic, Authentication::digest}) {
        Apache server({.authentication = kind});
        auto log = [&, before = size_t{0}]() mutable {
            const std::string whole = server.transcript();
            return whole.substr(std::exchange(before, whole.size()));
        };
        const auto as = [&](Driven& driven, const std::string& password) {
            driven.user = server.account().user;
            driven.password = password;
            return driven.client(server.url("a"));
        };
        const std::string& right = server.account().password;
        Driven demo;
        auto member = as(demo, right);
        EXPECT_EQ(member.head(), "404");
        for (const std::string& content : {std::string(), std::string(4097, 'y'), large}) {
            EXPECT_EQ(member.put({content}), content.empty() ? "201" : "204");
            EXPECT_EQ(member.get(), "200 [" + content + "]");
        }
        EXPECT_EQ(log(),
                  "HEAD /a 401\nHEAD /a 404\nPUT /a 201\nGET /a 200\nPUT /a 204\nGET /a 200\n"
                  "PUT /a 204\nGET /a 200\n");
        EXPECT_EQ(server.connections(), 1);

        // A body that comes before the scheme is known is sent whole, never empty or cut.
        for (const std::string& content : {std::string("small"), large + "!"}) {
            Driven first;
            EXPECT_EQ(as(first, right).put({content}), "204");
            EXPECT_EQ(support::readFile(server.documentRoot() / "a"), content);
            EXPECT_EQ(log(), "PUT /a 401\nPUT /a 204\n");
        }

        Driven anonymous, wrong;
        EXPECT_EQ(anonymous.client(server.url("a")).put({"new"}), "401");
        EXPECT_EQ(log(), "PUT /a 401\n");
        for (int i = 0; i < 2; ++i) EXPECT_EQ(as(wrong, "wrong").put({"new"}), "401");
        EXPECT_EQ(log(), "PUT /a 401\nPUT /a 401\nPUT /a 401\nPUT /a 401\n");
        EXPECT_EQ(support::readFile(server.documentRoot() / "a"), large + "!");
    }
}

// The server accepts one nonce at a time, and another one after each PUT that it took.
TEST(WeblnkAuth, anExpiredNonceCostsNoContent) {
    for (const std::string staleness : {", stale=true", ""}) {
        std::string nonce = "n";
        std::vector<std::string> stored;
        ScriptedServer server;
        server.on("*", "*", [&](const support::Request& request) {
            const auto given = request.field("Authorization");
            EXPECT_FALSE(given.starts_with("Basic"));
            if (given.find("nonce=\"" + nonce + "\"") == given.npos) {
                return Answer(401)
                    .with("WWW-Authenticate", "Basic realm=\"r\"")
                    .with("WWW-Authenticate", "Digest realm=\"r\", qop=\"auth\", nonce=\"" + nonce +
                                                  "\"" + (given.empty() ? "" : staleness));
            }
            if (request.method == "PUT") {
                stored.push_back(request.body);
                nonce += 'x';
            }
            return Answer(200);
        });
        Driven driven;
        driven.user = "u";
        driven.password = "p";
        auto client = driven.client(server.url("a"));
        EXPECT_EQ(client.head(), "200");
        const std::vector<std::string> contents{large, "small", "", large + "!"};
        for (const auto& content : contents) EXPECT_EQ(client.put({content}), "200");
        EXPECT_EQ(stored, contents);
    }
}

const Answer askForBasic = Answer(401).with("WWW-Authenticate", "Basic realm=\"r\"");

TEST(WeblnkAuth, credentialsStayWithTheirServer) {
    ScriptedServer server, other;
    server.once("HEAD", "/a", askForBasic).once("HEAD", "/a", Answer(200));
    server.once("HEAD", "/a", askForBasic).on("HEAD", "/a*", Answer(200));
    other.on("HEAD", "/a", Answer(401).with("WWW-Authenticate", "NTLM"));
    Driven driven;
    driven.user = "u";
    driven.password = "p";
    EXPECT_EQ(driven.client(server.url("a")).head(), "200");
    EXPECT_EQ(server.requests().back().field("Authorization"), "Basic dTpw");
    driven.password = "q";  // not sent before it is asked for, either
    EXPECT_EQ(driven.client(server.url("a")).head(), "200");
    EXPECT_EQ(seen(server), "HEAD /a 401, HEAD /a 200, HEAD /a 401, HEAD /a 200");
    EXPECT_EQ(server.requests().at(2).field("Authorization"), "");
    EXPECT_EQ(driven.client(other.url("a")).head(), "401");  // through the same context
    EXPECT_EQ(seen(other), "HEAD /a 401");
    EXPECT_EQ(other.requests().at(0).field("Authorization"), "");

    // Credentials in the URL itself, or in one that a server names, are not sent.
    std::string url = server.url("a");
    url.insert(url.find("127"), "u:secret@");
    server.once("HEAD", "/a", Answer(302).with("Location", url + "/b"));
    driven.user.clear();
    server.clearRequests();
    EXPECT_EQ(driven.client(url).head(), "200");
    EXPECT_EQ(seen(server), "HEAD /a 302, HEAD /a/b 200");
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.field("Authorization"), "");
        EXPECT_EQ(request.field("Host").find("secret"), std::string_view::npos);
    }
}

TEST(WeblnkAuth, theWireTraceMasksCredentials) {
    ScriptedServer server;
    server.once("HEAD", "/a", askForBasic);
    server.on("HEAD", "/a", Answer(200).with("Set-Cookie", "id=secret"));
    std::string trace;
    vxhost::KernelSettings logging;
    logging.logThreshold = vxhost::LOG_WIRE;
    logging.log = [&](uint32_t, std::string_view channel, std::string_view text) {
        trace.append(channel).append(" ").append(text).append("\n");
    };
    vxhost::configureLogging(logging);
    Driven driven;
    driven.user = "u";
    driven.password = "secret";
    EXPECT_EQ(driven.client(server.url("a")).head(), "200");
    vxhost::configureLogging({});
    for (const char* line : {"App.WebDAV > HEAD /a HTTP/1.1\n", "App.WebDAV < HTTP/1.1 401 ",
                             "App.WebDAV > Authorization: ***\n", "App.WebDAV < Set-Cookie: ***\n",
                             "App.WebDAV HEAD http://127.0.0.1"}) {
        EXPECT_NE(trace.find(line), trace.npos) << line << trace;
    }
    EXPECT_EQ(trace.find("secret"), trace.npos) << trace;
    EXPECT_EQ(trace.find("dTpzZWNyZXQ"), trace.npos) << trace;  // u:secret
}

TEST(WeblnkAuth, requestsGoThroughTheProxy) {
    ScriptedServer proxy;
    proxy.on("HEAD", "http://nowhere.invalid/a", Answer(200));
    proxy.on("HEAD", "http://nowhere.invalid/closed", Answer(407));
    proxy.on("CONNECT", "nowhere.invalid:443", Answer(403));
    Driven driven;
    driven.proxy = proxy.url();
    driven.proxy.insert(driven.proxy.find("127"), "me:proxy%20pass@");
    EXPECT_EQ(driven.client("http://nowhere.invalid/a").head(), "200");
    EXPECT_EQ(proxy.requests().at(0).field("Proxy-Authorization"), "Basic bWU6cHJveHkgcGFzcw==");
    EXPECT_EQ(driven.client("http://nowhere.invalid/closed").head(), "PROXY_REFUSED");
    EXPECT_EQ(driven.client("https://nowhere.invalid/a").head(), "PROXY_REFUSED");
    EXPECT_EQ(driven.sentences(),
              "HEAD http://nowhere.invalid/closed: the proxy asks for other credentials.\n"
              "HEAD https://nowhere.invalid/a: the proxy answered 403.\n");
}

}  // namespace
}  // namespace weblnk_test
