/*
 * Checks how a folder of posts becomes a list of entries and which posts come built in. The folder
 * case writes small scripts into a temporary directory and compares the entries flattened to text,
 * so order, fields and load state are settled in one comparison. The next case points the
 * application's folders at a temporary directory through environment variables, which must be set
 * before the application instance is made anew. The last loads the default post once for each
 * unit.
 */
#include "posts/PostProcessorList.h"

#include "posts/PostBrennick.h"
#include "posts/PostJavaScript.h"
#include "shell/QuarvelApp.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>

namespace {

// Empty fields leave their bars standing side by side, so an entry without description and
// extension reads "Cfolder|||failed".
QStringList summary(const std::vector<PostProcessorEntry>& entries)
{
    QStringList out;
    for (const PostProcessorEntry& e : entries)
        out << e.fileName + "|" + e.description + "|" + e.extension + "|" + (e.loaded ? "ok" : "failed");
    return out;
}

} // namespace

TEST_CASE("post list: a folder's entries by name, failures kept with the post's error texts")
{
    tsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    tsupport::WriteBytes(dir.file("b-mill.post"), "var description = \"Mill B\"; var extension = \"tap\";");
    tsupport::WriteBytes(dir.file("A-router.post"),
                         "var description = \"Router A\"; var extension = \"nc\";");
    tsupport::WriteBytes(dir.file("broken.post"), "var description = ;");
    tsupport::WriteBytes(dir.file("readme.txt"), "Put your posts here.");
    tsupport::WriteBytes(dir.file(".hidden.post"), "var description = \"Hidden\";");
    QDir().mkpath(root + "/Cfolder");

    // The path goes up to the parent and down again, so that it differs from the canonical one
    // checked below.
    const std::vector<PostProcessorEntry> entries =
        PostProcessors::listFolder(root + "/../" + QDir(root).dirName());
    CAPTURE(summary(entries).join(" / ").toStdString());
    // The order ignores case: plain character order would put Cfolder before b-mill.post. The
    // hidden file is left out, while the text file and the folder stay in as failures.
    CHECK(summary(entries) == QStringList{"A-router.post|Router A|nc|ok", "b-mill.post|Mill B|tap|ok",
                                          "broken.post|Error Loading Post||failed", "Cfolder|||failed",
                                          "readme.txt|Error Loading Post||failed"});
    REQUIRE(entries.size() == 5);
    // The folder's canonical path, not the one given.
    CHECK(entries[0].path == QDir(root).canonicalPath() + "/A-router.post");
    CHECK(entries[2].notes.startsWith("ERROR: "));
    CHECK(PostProcessors::listFolder(root + "/missing").empty());
    // A folder opens like a file but reads as nothing: it is no empty script.
    CPostJavaScript post;
    CHECK_FALSE(post.loadPost((root + "/Cfolder").toStdWString()));
}

TEST_CASE("post list: the user's posts come before the built-in ones")
{
    tsupport::TempDir data;
    qputenv("QUARVEL_DATA_DIR", QByteArray::fromStdString(data.path()));
    qputenv("QUARVEL_RESOURCES_DIR", QByteArray::fromStdString(data.path()));
    QuarvelApp::resetInstance();
    QuarvelApp* app = QuarvelApp::instance();
    tsupport::WriteBytes((app->postsFolder() + "zz-mine.post").toStdString(), "var description = \"Mine\";");

    const std::vector<PostProcessorEntry> entries = PostProcessors::postProcessors();
    REQUIRE(entries.size() >= 2);
    // By name alone "zz-mine.post" would come after "grbl.post", so its first place shows that the
    // user's folder is listed ahead of the built-in posts.
    CHECK(entries[0].fileName == "zz-mine.post");
    CHECK(entries[0].loaded);
    QStringList builtIn;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        CHECK(entries[i].path.startsWith(":/r/resources/posts/"));
        CHECK(entries[i].loaded);
        builtIn << entries[i].fileName;
    }
    CHECK(builtIn.contains("grbl.post"));
    // Dropping the instance along with the variables keeps the temporary folders from reaching
    // later cases.
    QuarvelApp::resetInstance();
    qunsetenv("QUARVEL_DATA_DIR");
    qunsetenv("QUARVEL_RESOURCES_DIR");
}

TEST_CASE("post list: the built-in post of the maker's machines takes millimetres")
{
    const auto metric = PostProcessors::defaultPostProcessor(true);
    const auto inch = PostProcessors::defaultPostProcessor(false);
    REQUIRE(metric.get() != nullptr);
    REQUIRE(inch.get() != nullptr);
    CHECK(metric->GetOutputMetric());
    CHECK_FALSE(inch->GetOutputMetric());
}
