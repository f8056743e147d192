// The image import through the main window as a user reaches it: an image pasted from another
// program, "Import as 3D component" chosen, the queued "TextureModel" run to Done.
#include "app/ClipboardActions.h"
#include "app/CommandDispatcher.h"
#include "modeltests.h"
#include "scopedhook.h"

#include "app/ClipboardState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

using namespace cmdtests;
using namespace modeltests;

TEST_CASE("main window: a pasted image imported as a 3D component leaves a Heightmap in the model list")
{
    CommandDriver d;
    selectRectangle(d.doc(), 10, 10, 60, 40);
    int asked = 0;
    tsupport::ScopedHook question(ClipboardState::setImageQuestion, [&asked](QWidget*) {
        ++asked;
        return QStringLiteral("TextureModel");
    });
    QGuiApplication::clipboard()->setImage(rampImage(32, 24));

    // The queued command waits in its own loop: the user's Done has to come from inside it.
    bool paneSeen = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (ModelImportPane* pane = importPane(d)) {
            paneSeen = true;
            user.stop();
            clickPaneButton(pane, "doneButton");
        }
    });
    user.start();

    d.window().clipboardActions().paste();
    CHECK(asked == 1);
    // The request waits in the queue with the picture's bytes in Base64.
    REQUIRE(d.window().commands().queue().size() == 1);
    const CommandRequest request = d.window().commands().queue().first();
    CHECK(request.name == "TextureModel");
    REQUIRE(request.parameters.size() == 1);
    QImage sent;
    CHECK(sent.loadFromData(QByteArray::fromBase64(request.parameters[0].toLatin1())));
    CHECK(sent.size() == QSize(32, 24));

    REQUIRE(QTest::qWaitFor(
        [&] { return paneSeen && d.current() == nullptr && d.doc()->artDoc()->componentCount() == 1; },
        30000));
    CHECK(d.window().commands().queue().isEmpty());

    const ComponentList* list = d.doc()->artDoc()->components();
    REQUIRE(list->rowCount() == 1);
    CHECK(list->index(0, 0).data(Qt::DisplayRole).toString().startsWith("Heightmap "));
    CHECK(d.undoNames() == QStringList{"Create Heightmap Component"});
    CHECK(d.boxes().isEmpty());
}
