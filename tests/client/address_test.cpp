#include "client/address.hpp"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// "COLLECTION|SEGMENT", and " USER|PASSWORD" where there are any.
std::string shown(const Address& address) {
    std::string text = address.collection() + "|" + address.segment();
    if (address.hasCredentials())
        text.append(" ").append(address.user()).append("|").append(address.password().view());
    return text;
}

TEST(Address, whatIsTypedIsSplitAndEncoded) {
    const std::pair<const char*, const char*> rows[] = {
        {"https://host/dav/", "https://host/dav/|"},
        {"https://host", "https://host/|"},
        {"HTTP://Host:8080/a", "http://host:8080/|a"},
        {"davs://host/a", "https://host/|a"},
        {"webdav://ann:p@host/a", "http://host/|a ann|p"},
        {"https://host/dav/My file.txt", "https://host/dav/|My%20file.txt"},
        {"https://host/50% off", "https://host/|50%25%20off"},
        {"https://host/what? #1", "https://host/|what%3F%20%231"},
        {"https://host/\xC3\xBC/\xF0\x9F\x98\x80", "https://host/%C3%BC/|%F0%9F%98%80"},
        {"https://host/\xFF", "https://host/|%FF"},
        {R"(https://host/\x1B\xe9\x5Cx0A\x41\x)", "https://host/|%1B%E9%5Cx0A%5Cx41%5Cx"},
        {"https://host/a@b:c", "https://host/|a@b:c"},
        {"https://host/a/b/%2e%2E/%2E", "https://host/a/|"},
        {"https://host/../../c", "https://host/|c"},
        {"https://[::1]:8443/x/", "https://[::1]:8443/x/|"},
        {"https://ann:pass@host/x", "https://host/|x ann|pass"},
        {"https://ann@host/%20x", "https://host/|%20x ann|"},
        {"https://a%40b:p%3Aq%2F@host:1/", "https://host:1/| a@b|p:q/"},
        {"https://ann:p:a@ss@host/", "https://host/| ann|p:a@ss"},
    };
    for (const auto& [typed, expected] : rows) {
        const Result<Address> address = Address::parse(typed);
        ASSERT_TRUE(address) << typed;
        EXPECT_EQ(shown(*address), expected);
    }
}

TEST(Address, credentialsAreFoundInAnySpelling) {
    const std::pair<const char*, const char*> rows[] = {
        {"https://ann:secret@host/a@b:c", "https://***@host/a@b:c"},
        {"https://host:8443/a@b:c", "https://host:8443/a@b:c"},
        {"http://ann:sec/ret@host/a", "http://***@host/a"},
        {"http://ann:1#secret@host/", "http://***@host/"},
        {"http:/ann:secret@host/", "http:/***@host/"},
        {"HTTP:ann@secret@host/", "HTTP:***@host/"},
        {"http:\\\\ann:secret@host", "http:\\\\***@host"},
        {"htp//ann:secret@host/", "***@host/"},
        {"ftp://ann:secret@host/", "ftp://***@host/"},
        {"ann:http://secret@host/", "***@host/"},
        {"--proxy=ann:secret@host:3128", "--proxy=***@host:3128"},
        {"-pann%3Asecret@host", "-p***@host"},
        {"http://ann:secret%40host/", "http://***host/"},
        {"http://ann:secret", "http://***"},
        {"https://ann:secret/host/", "https://***/host/"},
        {"--proxy=http://host:3128/", "--proxy=http://host:3128/"},
        {"socks5://host:1080", "socks5://host:1080"},
        {"https://@host/", "https://@host/"},
        {"work:reports/q3", "work:reports/q3"},
        {"ann@host.txt", "ann@host.txt"},
        {"--user=ann", "--user=ann"},
        {"2026-11-24T20:32:05Z", "2026-11-24T20:32:05Z"},
    };
    for (const auto& [typed, shown] : rows) EXPECT_EQ(withoutCredentials(typed), shown);
}

TEST(Address, whatIsNoUrlIsRefusedWithoutShowingAPassword) {
    for (const char* typed :
         {"", "host/dav/", "ftp://ann:secret@host/dav/", "ann:secret@host/dav/", "https://",
          "https:///dav/", "https://ann:secret@/dav/", "https://ann:secret@host:port/",
          "https://ann:secret@host:65536/", "https://ho st/", "https://host?x", "https://host:1:2/",
          "https://ho[st/", "https://[]/", "https://[:/", "https://[::1 x]/",
          "https://ann:secret@ho\nst/"}) {
        const Result<Address> address = Address::parse(typed);
        ASSERT_FALSE(address) << typed;
        EXPECT_EQ(address.error().kind, Kind::usage) << typed;
        EXPECT_EQ(address.error().sentences.at(0).find("secret"), std::string::npos) << typed;
    }
}

TEST(Address, membersCollectionsAndOrigins) {
    const Address collection = *Address::parse("https://host/dav/sub%20dir/");
    EXPECT_EQ(collection.name(), "sub dir");
    EXPECT_EQ(shown(collection.asMember()), "https://host/dav/|sub%20dir");
    EXPECT_EQ(shown(collection.asMember().asCollection()), shown(collection));
    const Address root = *Address::parse("https://host/");
    EXPECT_EQ(root.name(), "/");
    EXPECT_EQ(shown(root.asMember()), shown(root));
    for (const char* name : {"a b", "50%20", "a/b", "?#"})
        EXPECT_EQ(collection.member(name)->name(), name);
    for (const char* name : {"", ".", ".."}) EXPECT_FALSE(collection.member(name)) << name;

    const Address named = *Address::parse("https://Host:443/a");
    EXPECT_EQ(named.origin() + " " + named.host(), "https://host host");
    const Address numbered = *Address::parse("http://[::1]:8080/");
    EXPECT_EQ(numbered.origin() + " " + numbered.host(), "http://[::1]:8080 ::1");
}

}  // namespace
}  // namespace quillon
