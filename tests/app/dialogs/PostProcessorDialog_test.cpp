// The post-processor chooser answered by code: list texts, the highlighted post's details shown as
// text, the output units, Cancel, and posts that did not load.

#include "dialogs/gcode/PostProcessorDialog.h"

#include "dialogsfixture.h"

#include "../forms/formwidgets.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <functional>

using namespace dialogtests;
using formtests::child;

namespace {

PostProcessorEntry post(const QString& fileName, const QString& description, const QString& path,
                        bool loaded = true, const QString& notes = {})
{
    PostProcessorEntry e;
    e.fileName = fileName;
    e.description = description;
    e.path = path;
    e.loaded = loaded;
    e.notes = notes;
    return e;
}

// The first two posts share file name and description and differ only in path and notes, so a
// mix-up of the two shows. The third has no description, and the last, at index 3, did not load.
// The cases below refer to these posts by index, so their order matters.
const std::vector<PostProcessorEntry> kPosts{
    post("grbl.post", "GRBL", "/home/u/.config/posts/grbl.post", true, "user notes"),
    post("grbl.post", "GRBL", ":/r/resources/posts/grbl.post", true, "built-in notes"),
    post("plain.post", "", ":/r/resources/posts/plain.post"),
    post("broken.post", "Broken", "/home/u/.config/posts/broken.post", false),
};

// Runs the chooser with the given answer; the dialog is handed to it as the user sees it.
int choose(bool& metric, int current, const std::function<int(PostProcessorDialog*)>& answer,
           const std::vector<PostProcessorEntry>& posts = kPosts)
{
    // The answer has to be in place before the chooser is called, because
    // selectPostProcessorDialog returns only after the dialog has closed. Each answer must
    // therefore end the dialog itself.
    ModalAnswers modal([&](QDialog* d) {
        auto* dialog = qobject_cast<PostProcessorDialog*>(d);
        REQUIRE(dialog);
        return answer(dialog);
    });
    return selectPostProcessorDialog(nullptr, posts, metric, current);
}

QPushButton* okButton(QDialog* d)
{
    return child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok);
}

// Clicking a disabled button does nothing, so with OK disabled this would leave the dialog open
// and return the unanswered result, which equals Rejected.
int pressOk(QDialog* d)
{
    okButton(d)->click();
    return d->result();
}

int pressCancel(QDialog* d)
{
    child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    return d->result();
}

} // namespace

TEST_CASE("post chooser: list texts, the first post for an unknown current, and its details as text")
{
    // The star goes to the post under the user's folder and not to its twin under the resource
    // path, so the path decides it.
    CHECK(PostProcessorDialog::entryText(kPosts[0]) == "*GRBL");
    CHECK(PostProcessorDialog::entryText(kPosts[1]) == "GRBL");
    // With an empty description the whole path stands in for it, so the row is never blank.
    CHECK(PostProcessorDialog::entryText(kPosts[2]) == ":/r/resources/posts/plain.post");

    // The valid indexes are 0 to 3, so 4 is the first one past the end. All three values fall back
    // to row 0.
    for (int current : {-1, 4, 99}) {
        CAPTURE(current);
        PostProcessorDialog d(nullptr, kPosts, true, current);
        CHECK(d.windowTitle() == "Select Post Processor");
        CHECK(d.objectName() == "PostDialog");
        CHECK(d.isModal());
        auto* list = child<QListWidget>(&d, "listWidget");
        // The post that did not load is listed too; it is only barred from being chosen.
        REQUIRE(list->count() == 4);
        CHECK(list->item(0)->text() == "*GRBL");
        CHECK(list->item(3)->text() == "*Broken");
        CHECK(list->currentRow() == 0);
        CHECK(d.currentIndex() == 0);
        CHECK(child<QLabel>(&d, "postName")->text() == "<b>Name:</b> grbl.post");
        CHECK(child<QLabel>(&d, "descriptionLabel")->text() == "<b>Desc:</b> GRBL");
        CHECK(child<QTextEdit>(&d, "notesEdit")->toPlainText() == "user notes");
        CHECK(child<QComboBox>(&d, "unitsCombo")->currentText() == "Metric");
    }

    // Names and descriptions from a post file are shown as written, never as markup.
    const std::vector<PostProcessorEntry> marked{
        post("<img src=x>.post", "<b>Bold</b> & <a href='http://x'>link</a>", "/p/m.post", true,
             "<h1>Notes</h1>\n<script>x</script>")};
    PostProcessorDialog d(nullptr, marked, false, 0);
    auto* name = child<QLabel>(&d, "postName");
    auto* description = child<QLabel>(&d, "descriptionLabel");
    CHECK(name->text() == "<b>Name:</b> &lt;img src=x&gt;.post");
    // Angle brackets and ampersands are escaped while apostrophes stay as they are, which is
    // enough for text that stands between tags.
    CHECK(description->text() ==
          "<b>Desc:</b> &lt;b&gt;Bold&lt;/b&gt; &amp; &lt;a href='http://x'&gt;link&lt;/a&gt;");
    // The bold caption needs rich text, so the label would also obey any markup in the value, and
    // escaping is what prevents that.
    CHECK(name->textFormat() == Qt::RichText);
    auto* notes = child<QTextEdit>(&d, "notesEdit");
    CHECK(notes->toPlainText() == "<h1>Notes</h1>\n<script>x</script>");
    // The escaped tag in the HTML form shows that the notes went in as characters. Notes taken as
    // HTML would have become a heading without its tags.
    CHECK(notes->toHtml().contains("&lt;h1&gt;"));
    CHECK(child<QComboBox>(&d, "unitsCombo")->currentText() == "Inch");
}

TEST_CASE("post chooser answers: the chosen post and units on Ok, -1 and units untouched otherwise")
{
    // The returned value is an index into the list of posts, or -1 for no choice. Each case starts
    // in metric, so metricAfter is false only where Inch was picked and the choice accepted.
    struct Case
    {
        const char* what;
        int current;
        std::function<int(PostProcessorDialog*)> answer;
        int returned;
        bool metricAfter;
    };
    // Builds an action that clicks the given row. The event goes to the viewport because item
    // rectangles are in its coordinates and it is the part of the list that receives the mouse.
    const auto click = [](int row) {
        return [row](PostProcessorDialog* d) {
            auto* list = child<QListWidget>(d, "listWidget");
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
        };
    };
    // Index 1 is Inch, the entry shown when metric is false.
    const auto inch = [](PostProcessorDialog* d) { child<QComboBox>(d, "unitsCombo")->setCurrentIndex(1); };
    // The answers that use click or inch hold them by reference, so both helpers have to outlive
    // this table.
    const Case cases[] = {
        {"second post, Inch, Ok", -1,
         [&](PostProcessorDialog* d) {
             click(1)(d);
             inch(d);
             return pressOk(d);
         },
         1, false},
        {"preselected post, Ok", 2, [](PostProcessorDialog* d) { return pressOk(d); }, 2, true},
        {"Inch then Cancel", 1,
         [&](PostProcessorDialog* d) {
             // The unit is changed first, so the case shows that Cancel also drops a change
             // already made in the dialog.
             inch(d);
             return pressCancel(d);
         },
         -1, true},
        {"current -1 and Cancel", -1, [](PostProcessorDialog* d) { return pressCancel(d); }, -1, true},
        {"closed by the window", 0,
         [](PostProcessorDialog* d) {
             // Closing the window counts as a rejection, so it ends like Cancel.
             d->close();
             return d->result();
         },
         -1, true},
        {"keys move the choice", 0,
         [](PostProcessorDialog* d) {
             auto* list = child<QListWidget>(d, "listWidget");
             list->setFocus();
             // Two steps down from row 0 reach row 2, and the details follow the current row
             // without any click.
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Down);
             CHECK(child<QLabel>(d, "postName")->text() == "<b>Name:</b> plain.post");
             return pressOk(d);
         },
         2, true},
        {"a post that did not load cannot be chosen", 0,
         [&](PostProcessorDialog* d) {
             // A failed post can still be highlighted and its details read, but OK is off while it
             // is current.
             click(3)(d);
             inch(d);
             CHECK_FALSE(okButton(d)->isEnabled());
             CHECK(child<QLabel>(d, "postName")->text() == "<b>Name:</b> broken.post");
             // Accepted some other way, it is still no choice.
             d->accept();
             // The result here is Accepted, yet the caller gets -1 and its units stay metric. So
             // selectPostProcessorDialog cannot go by the dialog's result alone; it must also
             // refuse a post that did not load.
             return d->result();
         },
         -1, true},
        {"back from a failed post to a loaded one", 3,
         [&](PostProcessorDialog* d) {
             // Index 3 is in range, so the dialog opens on the failed post instead of falling back
             // to row 0, and OK has to be off from the start. It comes back on as soon as a loaded
             // post is current.
             CHECK_FALSE(okButton(d)->isEnabled());
             click(0)(d);
             CHECK(okButton(d)->isEnabled());
             return pressOk(d);
         },
         0, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        // Set anew for each case, so that a switch to Inch in one cannot hide a missing or wrong
        // write in the next.
        bool metric = true;
        CHECK(choose(metric, c.current, c.answer) == c.returned);
        CHECK(metric == c.metricAfter);
    }

    // An empty list offers nothing to choose.
    bool metric = false;
    // The last argument, an empty list, replaces the default kPosts. Even a forced accept then
    // gives -1, as there is no row to return.
    CHECK(choose(metric, -1,
                 [](PostProcessorDialog* d) {
                     CHECK_FALSE(okButton(d)->isEnabled());
                     d->accept();
                     return d->result();
                 },
                 {}) == -1);
    CHECK_FALSE(metric);
}

TEST_CASE("post chooser on the application's list: a user post first, marked, then the built-in ones")
{
    // The application folder must exist and the post file must be written before postProcessors()
    // builds the list, or the user post would be missing from it.
    doctests::AppFolder folder;
    QDir().mkpath(folder.app()->postsFolder());
    // The file name is appended with no separator, so postsFolder() has to end in a slash. The
    // description set in the script becomes the row text "*My Router" below.
    tsupport::WriteBytes((folder.app()->postsFolder() + "mine.post").toStdString(),
                         "var description = \"My Router\";\nvar notes = \"mine\";\n");
    const std::vector<PostProcessorEntry> posts = PostProcessors::postProcessors();
    // One user post and at least one built-in are needed, because row 1 and posts[1] are used
    // below without further checks.
    REQUIRE(posts.size() >= 2);
    bool metric = true;
    const int chosen = choose(
        metric, -1,
        [](PostProcessorDialog* d) {
            auto* list = child<QListWidget>(d, "listWidget");
            CHECK(list->item(0)->text() == "*My Router");
            CHECK(list->item(1)->text().left(1) != "*");
            list->setCurrentRow(1);
            child<QComboBox>(d, "unitsCombo")->setCurrentIndex(1);
            return pressOk(d);
        },
        posts);
    CHECK(chosen == 1);
    CHECK_FALSE(metric);
    // The returned index refers to the vector that was passed in, so it can be used on posts
    // directly, and here it leads to a built-in post.
    CHECK(posts[1].path.startsWith(":/r/resources/posts/"));
}
