/*
 * Hands built-up MIME data and drag events to the main window and its clipboard and checks which
 * commands end up waiting in the window's queue. A local file is matched by the ending of its
 * path, and the matching command is queued with that path as its parameter; it runs only when
 * serveQueue is called. Where no file matches, the drop goes on to the handling that pasted
 * foreign data gets, which shows in the fixture's counts of SVG imports and questions. The
 * drag-enter check stands apart: it decides from the same kinds of data whether the window takes
 * the drag at all.
 */
#include "app/ClipboardActions.h"
#include "app/CommandDispatcher.h"
#include "clipfixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>

using cliptests::ClipFixture;

namespace {

// The object has no parent, so the caller owns it; the tests put it into a unique_ptr at once.
QMimeData* urlData(const QList<QUrl>& urls)
{
    auto* d = new QMimeData;
    d->setUrls(urls);
    return d;
}

} // namespace

TEST_CASE("drop: local files queue their import command in drop order and paste nothing")
{
    ClipFixture f;
    std::unique_ptr<QMimeData> d(
        urlData({QUrl::fromLocalFile("/tmp/a.DXF"), QUrl::fromLocalFile("/tmp/b.svg"),
                 QUrl::fromLocalFile("/tmp/c.txt")}));
    // A paste could import this text, so the import count of zero shows that the files took
    // precedence over it.
    d->setText("<svg/>");
    CHECK(f.window.clipboardActions().clipboard().dropMimeData(&f.window, f.doc.get(), d.get()));
    // c.txt leaves no entry, yet the drop counts as handled: one known file is enough.
    CHECK(f.queued() == QStringList{"InsertDXF[/tmp/a.DXF]", "Import2d[/tmp/b.svg]"});
    CHECK(f.svgImports() == 0);
    CHECK(f.window.commands().log().isEmpty());

    // The queue runs them after the drop, one per tick, in the same order.
    QStringList ran;
    // The substitute only notes name and parameters, so the files under /tmp need not exist.
    f.window.commands().setDispatch([&ran](QuarvelWindow*, const QString& name, const QStringList& p) {
        ran << name + ":" + p.join("|");
        return CommandResult();
    });
    f.window.commands().serveQueue();
    f.window.commands().serveQueue();
    CHECK(ran == QStringList{"InsertDXF:/tmp/a.DXF", "Import2d:/tmp/b.svg"});
}

TEST_CASE("drop: the path's ending picks the command, without a dot before it")
{
    ClipFixture f;
    const struct
    {
        const char* path;
        // An empty string marks a path that no command takes.
        const char* command;
    } cases[] = {{"/d/x.dxf", "InsertDXF"}, {"/d/x.QVD", "Import2d"}, {"/d/xsvg", "Import2d"},
                 {"/d/x.Png", "Trace"},     {"/d/x.jpg", "Trace"},    {"/d/x.JPEG", "Trace"},
                 {"/d/x.txt", ""},          {"/d/x.svgz", ""},        {"/d/x.gif", ""}};
    for (const auto& c : cases) {
        CAPTURE(c.path);
        // The queue is not served between rows and keeps growing: the second row starts with one
        // entry and must end with two.
        const int before = f.window.commands().queue().size();
        CHECK(f.window.clipboardActions().clipboard().dropFile(&f.window, c.path) == (*c.command != 0));
        if (*c.command) {
            REQUIRE(f.window.commands().queue().size() == before + 1);
            CHECK(f.window.commands().queue().last().name == c.command);
            CHECK(f.window.commands().queue().last().parameters == QStringList{c.path});
        } else {
            CHECK(f.window.commands().queue().size() == before);
        }
    }
}

TEST_CASE("drop: remote URLs and unknown files fall through to the foreign-data paste")
{
    ClipFixture f;
    SUBCASE("a remote URL alone")
    {
        std::unique_ptr<QMimeData> d(urlData({QUrl("https://example.com/a.svg")}));
        // The text gives the paste something to import, while the URL's own .svg ending must not
        // queue a command.
        d->setText(ClipFixture::svgLine());
        CHECK(f.window.clipboardActions().clipboard().dropMimeData(&f.window, f.doc.get(), d.get()));
        CHECK(f.queued().isEmpty());
        CHECK(f.svgImports() == 1);
    }
    SUBCASE("a plain-text file alone runs nothing")
    {
        std::unique_ptr<QMimeData> d(urlData({QUrl::fromLocalFile("/tmp/notes.txt")}));
        CHECK(!f.window.clipboardActions().clipboard().dropMimeData(&f.window, f.doc.get(), d.get()));
        CHECK(f.queued().isEmpty());
    }
    SUBCASE("an image from another program asks, as a paste does")
    {
        QMimeData d;
        d.setImageData(QImage(2, 2, QImage::Format_RGB32));
        f.imageAnswer = "TextureModel";
        QDropEvent event(QPointF(1, 1), Qt::CopyAction, &d, Qt::LeftButton, Qt::NoModifier);
        CHECK(f.window.clipboardActions().clipboard().dropEventFiles(&f.window, f.doc.get(), &event));
        CHECK(f.questions == 1);
        REQUIRE(f.window.commands().queue().size() == 1);
        CHECK(f.window.commands().queue()[0].name == "TextureModel");
    }
}

TEST_CASE("drop: file URLs with blanks and escapes give the paths urllib gives")
{
    ClipFixture f;
    // The last one decodes to /tmp/été/c+d.png: %C3%A9 is one letter in two UTF-8 bytes, and %2B
    // is a plus sign that must not turn into a blank.
    const QByteArray urls[] = {"file:///tmp/my%20file.svg", "file:///tmp/dir with blank/b.dxf",
                               "file:///tmp/%C3%A9t%C3%A9/c%2Bd.png"};
    for (const QByteArray& raw : urls) {
        CAPTURE(raw.constData());
        // Writing bytes to the buffer keeps Python's output encoding and a closing line break out
        // of the comparison.
        const auto r = tsupport::RunPython(
            "import sys, urllib.parse\n"
            "sys.stdout.buffer.write(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path)."
            "encode('utf-8'))\n",
            {raw.toStdString()});
        REQUIRE(r.exitCode == 0);
        std::unique_ptr<QMimeData> d(urlData({QUrl(QString::fromUtf8(raw))}));
        const int before = f.window.commands().queue().size();
        CHECK(f.window.clipboardActions().clipboard().dropMimeData(&f.window, f.doc.get(), d.get()));
        REQUIRE(f.window.commands().queue().size() == before + 1);
        CHECK(f.window.commands().queue().last().parameters == QStringList{QString::fromStdString(r.out)});
    }
}

TEST_CASE("drop: the window accepts drags of known files or images only")
{
    ClipFixture f;
    const struct
    {
        const char* what;
        QList<QUrl> urls;
        bool image;
        bool accepted;
    } cases[] = {
        {"svg file", {QUrl::fromLocalFile("/t/a.SVG")}, false, true},
        {"text then jpeg", {QUrl::fromLocalFile("/t/a.txt"), QUrl::fromLocalFile("/t/b.jpeg")}, false, true},
        {"text file", {QUrl::fromLocalFile("/t/a.txt")}, false, false},
        {"remote svg", {QUrl("http://h/a.svg")}, false, false},
        {"image data", {}, true, true},
        {"nothing", {}, false, false},
    };
    for (const auto& c : cases) {
        CAPTURE(c.what);
        QMimeData d;
        if (!c.urls.isEmpty())
            d.setUrls(c.urls);
        if (c.image)
            d.setImageData(QImage(2, 2, QImage::Format_RGB32));
        QDragEnterEvent event(QPoint(1, 1), Qt::CopyAction, &d, Qt::LeftButton, Qt::NoModifier);
        // Starting from refused, an accepted event can only be the handler's doing.
        event.setAccepted(false);
        f.window.dragEnterEvent(&event);
        CHECK(event.isAccepted() == c.accepted);
    }
}
