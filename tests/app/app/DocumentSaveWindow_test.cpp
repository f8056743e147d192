// The design file through the main window: the save's dialog on the window, the window's own save
// on closing, and a file merged into a second window's design as one undo entry.
#include "app/WindowFrame.h"
#include "windowfixture.h"

#include "docfile/DocumentLoad.h"
#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"

#include "testsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>

using windowtests::WindowFixture;

namespace {

// Notes every progress dialog as it is shown: its label, its parent and its modality.
class ShownDialogs : public QObject
{
public:
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched))
                shown << dialog->labelText() + " / " + (dialog->parentWidget() ? "child" : "top") + " / " +
                             (dialog->isModal() || dialog->windowModality() != Qt::NonModal ? "modal"
                                                                                            : "modeless");
        return false;
    }

    QStringList shown;
};

void fill(CADDoc* doc, int count)
{
    for (int i = 0; i < count; ++i)
        doc->addElement(doctests::square(i % 30 * 12, i / 30 * 12, 8));
}

} // namespace

TEST_CASE("window: the save shows Saving File... on the window and marks the design saved")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    window.show();
    fill(window.document(), 300);
    tsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("window.qvd"));

    ShownDialogs dialogs;
    QString message;
    REQUIRE(DocWriters::saveDocument(&window, window.document(), path, true, message));
    CHECK(message.isEmpty());
    CHECK(dialogs.shown == QStringList{"Saving File... / child / modal"});
    const auto* dialog = window.findChild<QProgressDialog*>("savingFileDialog");
    CHECK(dialog == nullptr);
    CHECK_FALSE(window.document()->needsSave());
    CHECK(window.document()->fileName() == path);
    CHECK(QFileInfo(path).size() > 0);

    // Closing with changes saves through the window's own saver, onto the same file.
    window.document()->addElement(doctests::square(400, 400));
    f.boxes.saveAnswer = QMessageBox::Save;
    CHECK(window.frame().maybeSave());
    CHECK_FALSE(window.document()->needsSave());
    doctests::DocFixture reader;
    QStringList messages;
    REQUIRE(QVD_LoadFile(reader.doc.get(), path, false, messages));
    CHECK(reader.doc->elements().size() == 301);

    // A save that cannot be written shows why, and the design still needs saving.
    window.document()->addElement(doctests::square(500, 500));
    window.document()->setFileName(QString::fromStdString(dir.file("missing/window.qvd")));
    f.boxes.shown.clear();
    CHECK_FALSE(window.frame().maybeSave());
    REQUIRE(f.boxes.shown.size() == 2);
    CHECK(f.boxes.shown[1].startsWith(QStringLiteral("Error: ") + kSaveFailedMessage));
    CHECK(window.document()->needsSave());
}

TEST_CASE("window: a file merged into a second window's design is one undo entry that one undo removes")
{
    WindowFixture f;
    fill(f.window.document(), 5);
    tsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("parts.qvd"));
    QString message;
    REQUIRE(DocWriters::saveDocument(&f.window, f.window.document(), path, true, message));

    QuarvelWindow second;
    CADDoc* doc = second.document();
    fill(doc, 2);
    const CADDoc::ElementList before = doc->elements();
    const int entries = doc->undoStack().undoList().size();
    QStringList messages;
    REQUIRE(QVD_LoadFile(doc, path, true, messages));
    CHECK(doc->elements().size() == 7);
    CHECK(doc->undoStack().undoList().size() == entries + 1);
    CHECK(doc->fileName().isEmpty());
    doc->undo();
    CHECK(doc->elements() == before);
    CHECK(doc->undoStack().undoList().size() == entries);
}
