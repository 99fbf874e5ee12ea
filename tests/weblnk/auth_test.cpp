// Authentication, proxies and trust.
#include <gtest/gtest.h>

#include <utility>

#include "platform/logger.hpp"
#include "tests/support/apache.hpp"
#include "tests/support/certificates.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scripted_server.hpp"
#include "tests/weblnk/driven.hpp"

using support::Answer;
using support::Apache;
using support::Authentication;
using support::ScriptedServer;

namespace weblnk_test {
namespace {

std::string bytes(size_t size) {
    std::string text;
    while (text.size() < size) text += "0123456789abcdef";
    text.resize(size);
    return text;
}

TEST(WeblnkAuth, aSessionIsAskedOnce) {
    for (const auto kind : {Authentication::basic, Authentication::digest}) {
        Apache server({.authentication = kind});
        auto log = [&, before = size_t{0}]() mutable {
            const std::string whole = server.transcript();
            return whole.substr(std::exchange(before, whole.size()));
        };
        Driven demo;
        demo.user = server.account().user;
        demo.password = server.account().password;
        EXPECT_EQ(demo.client(server.url()).head(), "200");
        for (const size_t size : {0u, 4097u, 3u << 20}) {
            auto member = demo.client(server.url("a"));
            const std::string content = bytes(size);
            EXPECT_EQ(member.put({content}), size == 0 ? "201" : "204");
            EXPECT_EQ(member.get(), "200 [" + content + "]");
        }
        EXPECT_EQ(log(),
                  "HEAD / 401\nHEAD / 200\nPUT /a 201\nGET /a 200\nPUT /a 204\nGET /a 200\n"
                  "PUT /a 204\nGET /a 200\n");
        EXPECT_EQ(server.connections(), 1);

        // A body that comes before the scheme is known is sent whole, never empty or cut.
        for (const size_t size : {5u, 3u << 20}) {
            Driven first;
            first.user = demo.user;
            first.password = demo.password;
            const std::string content = bytes(size);
            EXPECT_EQ(first.client(server.url("a")).put({content}), "204");
            EXPECT_EQ(support::readFile(server.documentRoot() / "a"), content);
            EXPECT_EQ(log(), "PUT /a 401\nPUT /a 204\n");
        }

        Driven refused;
        EXPECT_EQ(refused.client(server.url("a")).head(), "401");
        EXPECT_EQ(refused.client(server.url("a")).put({"new"}), "401");
        EXPECT_EQ(log(), "HEAD /a 401\nPUT /a 401\n");
        refused.user = demo.user;
        refused.password = "wrong";
        EXPECT_EQ(refused.client(server.url("a")).head(), "401");
        EXPECT_EQ(refused.client(server.url("a")).put({"new"}), "401");
        EXPECT_EQ(log(), "HEAD /a 401\nHEAD /a 401\nPUT /a 401\nPUT /a 401\n");
        EXPECT_EQ(support::readFile(server.documentRoot() / "a"), bytes(3u << 20));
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
        const std::vector<std::string> contents{bytes(3u << 20), bytes(10), "", bytes(2u << 20)};
        for (const auto& content : contents) EXPECT_EQ(client.put({content}), "200");
        EXPECT_EQ(stored, contents);
    }
}

// Basic, asked for.
Answer guarded(const support::Request& request) {
    return request.field("Authorization").empty()
               ? Answer(401).with("WWW-Authenticate", "Basic realm=\"r\"")
               : Answer(200).with("Set-Cookie", "id=secret");
}

TEST(WeblnkAuth, credentialsStayWithTheirServer) {
    ScriptedServer server;
    server.on("HEAD", "/a", guarded);
    ScriptedServer other;
    other.on("HEAD", "/a", Answer(401).with("WWW-Authenticate", "NTLM"));
    Driven driven;
    driven.user = "u";
    driven.password = "p";
    EXPECT_EQ(driven.client(server.url("a")).head(), "200");
    EXPECT_EQ(driven.client(other.url("a")).head(), "401");  // through the same context
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].field("Authorization"), "");

    // Credentials in the URL itself are not sent in the open, nor shown.
    std::string url = server.url("a");
    url.insert(url.find("127"), "u:secret@");
    server.clearRequests();
    server.on("HEAD", "/a", Answer(500));
    driven.user.clear();
    EXPECT_EQ(driven.client(url).head(), "500");
    EXPECT_EQ(server.requests().at(0).field("Host").find("secret"), std::string_view::npos);
    server.once("HEAD", "/a", Answer(302).with("Location", url + "/b"));
    server.on("HEAD", "/a/b", Answer(200));
    EXPECT_EQ(driven.client(url).head(), "200");
    EXPECT_EQ(server.requests().back().field("Authorization"), "");
    EXPECT_EQ(driven.sentences(), "");
}

TEST(WeblnkAuth, theWireTraceMasksCredentials) {
    ScriptedServer server;
    server.on("HEAD", "/a", guarded);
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
    Driven driven;
    driven.proxy = proxy.url();
    driven.proxy.insert(driven.proxy.find("127"), "me:proxy%20pass@");
    EXPECT_EQ(driven.client("http://nowhere.invalid/a").head(), "200");
    EXPECT_EQ(proxy.requests().at(0).field("Proxy-Authorization"), "Basic bWU6cHJveHkgcGFzcw==");
    EXPECT_EQ(driven.client("http://nowhere.invalid/closed").head(), "WEBLNK_PROXY_REFUSED -1");
    proxy.on("CONNECT", "nowhere.invalid:443", Answer(403));
    EXPECT_EQ(driven.client("https://nowhere.invalid/a").head(), "WEBLNK_PROXY_REFUSED -1");
    EXPECT_EQ(driven.sentences(),
              "HEAD http://nowhere.invalid/closed: the proxy asks for other credentials.\n"
              "HEAD https://nowhere.invalid/a: the proxy answered 403.\n");
}

TEST(WeblnkAuth, onlyTrustedServersAreSpokenTo) {
    Apache server({.tls = true});
    const auto headWith = [&](auto change) {
        Driven driven;
        change(driven.settings);
        return driven.client(server.url()).head();
    };
    EXPECT_EQ(headWith([](auto&) {}), "WEBLNK_TLS_REFUSED -1");
    EXPECT_EQ(headWith([](auto& s) { s.caFile = support::certificates().authority; }), "200");
    EXPECT_EQ(headWith([](auto& s) { s.insecure = true; }), "200");
    EXPECT_EQ(headWith([](auto& s) { s.caFile = "/nonexistent"; }), "WEBLNK_TLS_REFUSED -1");
}

}  // namespace
}  // namespace weblnk_test
