/*
 * Covers the helpers around the local file server: the process-wide handle and the URL made from
 * the held server's port, the texts served by path, the MIME lookup by extension, and the random
 * names. The handle shares ownership of the server, so letting go of it destroys the server only
 * when nobody else holds it. The MIME answers are also compared with Python's own table.
 */
#include "links/LocalFileServer.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <set>

TEST_CASE("fileServerUrl names the held server on loopback, and nothing otherwise")
{
    // The handle is shared by the whole process, so an earlier test may have left a server in it.
    resetFileServer();
    CHECK(fileServerUrl().empty());

    auto server = std::make_shared<LocalFileServer>();
    holdFileServer(server);
    struct Case
    {
        std::int64_t port;
        const char* url;
    };
    // The port is a 64-bit number, and only 1 to 65535 gives a URL; the values just outside on
    // both sides give an empty text.
    const Case cases[] = {
        {0, ""},
        {1, "http://127.0.0.1:1/"},
        {8080, "http://127.0.0.1:8080/"},
        {65535, "http://127.0.0.1:65535/"},
        {65536, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.port);
        server->port = c.port;
        CHECK(fileServerUrl() == c.url);
    }

    // The handle lets go; a holder of its own keeps the server.
    std::weak_ptr<LocalFileServer> watch = server;
    // The local variable server still owns the object, so the watch must not have expired yet.
    // Moving it into the handle below makes the handle the sole owner, and the second reset then
    // destroys the server.
    resetFileServer();
    CHECK(fileServerUrl().empty());
    CHECK_FALSE(watch.expired());
    holdFileServer(std::move(server));
    resetFileServer();
    CHECK(watch.expired());
}

TEST_CASE("setServedText replaces by exact path")
{
    // Texts set here stay after the test, so a random prefix keeps these paths apart from those of
    // other tests.
    const std::string base = "/t-" + randomAlphanumeric(12);
    CHECK_FALSE(servedText(base + "/a.html").has_value());
    setServedText(base + "/a.html", "first");
    setServedText(base + "/a.html", "second");
    setServedText(base + "/A.html", "upper");
    setServedText(base + "/a.html/", "slash");
    setServedText(base + "/empty", "");
    CHECK(servedText(base + "/a.html") == std::optional<std::string>("second"));
    CHECK(servedText(base + "/A.html") == std::optional<std::string>("upper"));
    CHECK(servedText(base + "/a.html/") == std::optional<std::string>("slash"));
    // An empty text that was set is a value, unlike a path never set, which gives no value at all.
    CHECK(servedText(base + "/empty") == std::optional<std::string>(""));
    CHECK_FALSE(servedText(base + "/a.htm").has_value());
}

TEST_CASE("MIME table: 110 lower-case extensions over 82 types, looked up exactly")
{
    const auto& table = mimeTypes();
    CHECK(table.size() == 110);
    std::set<std::string> types;
    for (const auto& [extension, type] : table) {
        types.insert(type);
        CHECK_MESSAGE(extension.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ.") == std::string::npos, extension);
    }
    CHECK(types.size() == 82);

    struct Case
    {
        const char* extension;
        const char* type;
    };
    // The lookup neither folds case nor strips a dot or a blank, so a caller has to pass a bare
    // lower-case extension. An unknown one gives an empty text, not a default type.
    const Case cases[] = {
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"svg", "image/svg+xml"},
        {"svgz", "image/svg+xml"},
        {"msi", "application/octet-stream"},
        {"7z", "application/x-7z-compressed"},
        {"JPG", ""},
        {"Html", ""},
        {".html", ""},
        {"html ", ""},
        {"", ""},
        {"jp", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.extension);
        CHECK(mimeTypeForExtension(c.extension) == c.type);
    }

    // Python's table (with the system's /etc/mime.types) agrees on the common web types.
    const std::string exts = "html css txt json png gif jpg svg pdf zip woff2 mp4";
    const auto result =
        tsupport::RunPython("import mimetypes, sys\n"
                            "for e in sys.argv[1].split(): print(e, mimetypes.guess_type('x.' + e)[0])\n",
                            {exts});
    REQUIRE_MESSAGE(result.exitCode == 0, result.err);
    std::string expected;
    for (std::string::size_type start = 0; start < exts.size();) {
        // After the last word find returns npos, which min turns into the length; start then lands
        // one past the end and the loop stops. For "html css" the first word ends at 4 and the
        // next starts at 5.
        const auto end = std::min(exts.find(' ', start), exts.size());
        const std::string e = exts.substr(start, end - start);
        // Builds the same "extension type" lines the script prints, so one comparison covers the
        // whole list.
        expected += e + " " + mimeTypeForExtension(e) + "\n";
        start = end + 1;
    }
    CHECK(result.out == expected);
}

TEST_CASE("randomAlphanumeric gives the length asked, and independent texts")
{
    CHECK(randomAlphanumeric(0).empty());
    CHECK(randomAlphanumeric(1).size() == 1);
    // Two 32-character texts meet by chance with probability 62^-32.
    CHECK(randomAlphanumeric(32) != randomAlphanumeric(32));
}
