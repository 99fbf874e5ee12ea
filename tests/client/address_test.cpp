#include "client/address.hpp"

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct Typed {
    const char* typed;
    const char* collection;
    const char* segment;
};

TEST(Address, whatIsTypedIsSplitAndEncoded) {
    const Typed rows[] = {
        {"https://host/dav/", "https://host/dav/", ""},
        {"https://host", "https://host/", ""},
        {"HTTP://Host:8080/a", "http://host:8080/", "a"},
        {"https://host/dav/My file.txt", "https://host/dav/", "My%20file.txt"},
        {"https://host/dav/My%20file.txt", "https://host/dav/", "My%20file.txt"},
        {"https://host/dav/50% off", "https://host/dav/", "50%25%20off"},
        {"https://host/dav/what? #1", "https://host/dav/", "what%3F%20%231"},
        {"https://host/dav/\xC3\xBC/\xF0\x9F\x98\x80", "https://host/dav/%C3%BC/", "%F0%9F%98%80"},
        {"https://host/dav/\xFF", "https://host/dav/", "%FF"},
        {"https://host/dav/a@b:c", "https://host/dav/", "a@b:c"},
        {"https://host/a/./b/../c", "https://host/a/", "c"},
        {"https://host/a/b/..", "https://host/a/", ""},
        {"https://host/a/b/%2e%2E/%2E", "https://host/a/", ""},
        {"https://host/../../c", "https://host/", "c"},
        {"https://[::1]:8443/x/", "https://[::1]:8443/x/", ""},
    };
    for (const Typed& row : rows) {
        const Result<Address> address = Address::parse(row.typed);
        ASSERT_TRUE(address) << row.typed;
        EXPECT_EQ(address->collection(), row.collection) << row.typed;
        EXPECT_EQ(address->segment(), row.segment) << row.typed;
        EXPECT_FALSE(address->hasCredentials()) << row.typed;
    }
}

TEST(Address, whatIsNoUrlIsRefusedWithoutShowingAPassword) {
    const char* rows[] = {"",
                          "host/dav/",
                          "ftp://ann:secret@host/dav/",
                          "ann:secret@host/dav/",
                          "https://",
                          "https:///dav/",
                          "https://ann:secret@/dav/",
                          "https://ann:secret@host:port/",
                          "https://ann:secret@host:65536/",
                          "https://ho st/",
                          "https://host?x",
                          "https://host:1:2/",
                          "https://ho[st/",
                          "https://[]/",
                          "https://[:/",
                          "https://[::1 x]/",
                          "https://ann:secret@ho\nst/"};
    for (const char* typed : rows) {
        const Result<Address> address = Address::parse(typed);
        ASSERT_FALSE(address) << typed;
        EXPECT_EQ(address.error().kind, Kind::usage) << typed;
        EXPECT_EQ(address.error().sentences.at(0).find("secret"), std::string::npos) << typed;
    }
}

TEST(Address, credentialsAreTakenOutOfTheUrl) {
    struct Row {
        const char* typed;
        const char* user;
        const char* password;
        const char* url;
    };
    const Row rows[] = {
        {"https://ann:pass@host/dav/x", "ann", "pass", "https://host/dav/x"},
        {"https://ann@host/dav/x", "ann", "", "https://host/dav/x"},
        {"https://a%40b:p%3Aq%2F@host:1/", "a@b", "p:q/", "https://host:1/"},
        {"https://ann:pa:ss@host/", "ann", "pa:ss", "https://host/"},
        {"https://ann:p@ss@host/", "ann", "p@ss", "https://host/"},
    };
    for (const Row& row : rows) {
        const Result<Address> address = Address::parse(row.typed);
        ASSERT_TRUE(address) << row.typed;
        EXPECT_EQ(address->user(), row.user);
        EXPECT_EQ(address->password().view(), row.password);
        EXPECT_EQ(address->url(), row.url);
    }
}

TEST(Address, aCollectionIsAMemberOfItsParentAndBack) {
    const Result<Address> address = Address::parse("https://host/dav/sub%20dir/");
    ASSERT_TRUE(address);
    const Address member = address->asMember();
    EXPECT_EQ(member.collection(), "https://host/dav/");
    EXPECT_EQ(member.segment(), "sub%20dir");
    EXPECT_EQ(member.name(), "sub dir");
    EXPECT_EQ(address->name(), "sub dir");
    EXPECT_EQ(member.asCollection().url(), address->url());

    const Result<Address> root = Address::parse("https://host/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->asMember().url(), "https://host/");
    EXPECT_EQ(root->name(), "/");
}

TEST(Address, everyCharacterOfAPlainNameIsTheNames) {
    const Result<Address> collection = Address::parse("https://host/dav/");
    ASSERT_TRUE(collection);
    const std::pair<const char*, const char*> rows[] = {
        {"a b", "a%20b"}, {"50%20", "50%2520"}, {"a/b", "a%2Fb"}, {"?#", "%3F%23"}};
    for (const auto& [name, segment] : rows) {
        const Result<Address> member = collection->member(name);
        ASSERT_TRUE(member);
        EXPECT_EQ(member->segment(), segment);
        EXPECT_EQ(member->name(), name);
    }
    for (const char* name : {"", ".", ".."}) EXPECT_FALSE(collection->member(name)) << name;
}

TEST(Address, originsAndHosts) {
    const std::pair<const char*, std::pair<const char*, const char*>> rows[] = {
        {"https://Host:443/a", {"https://host", "host"}},
        {"http://host:8080/", {"http://host:8080", "host"}},
        {"https://[::1]:8443/", {"https://[::1]:8443", "::1"}},
    };
    for (const auto& [typed, expected] : rows) {
        const Result<Address> address = Address::parse(typed);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->origin(), expected.first);
        EXPECT_EQ(address->host(), expected.second);
    }
}

}  // namespace
}  // namespace quillon
