#pragma once
// A toolpath pane on a window stand-in: the stand-in records the commands the pane runs and
// queues, answers the G-code file dialog as the test says, and may carry a simulation view. The
// pane's sender link listens on free loopback ports and lists a ready machine when asked to.

#include "../docfile/writerfixture.h"
#include "../links/links_fixtures.h"
#include "panefixture.h"
#include "scopedhook.h"

#include "dialogs/gcode/SaveGcodeDialog.h"
#include "docfile/DocWriters.h"
#include "links/IPCClient.h"
#include "panes/ToolpathPane.h"
#include "posts/PostJavaScript.h"
#include "simulation/SimulationWidget.h"
#include "toolpaths/ToolpathModel.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <memory>

namespace tppanetests {

class ToolpathPaneWindow : public panetests::PaneWindow
{
public:
    QString askSaveFileName(const QString& caption, const QString& folder, const QString& filter) override
    {
        calls << "file? " + caption + " | " + folder + " | " + filter;
        return fileAnswer;
    }
    sim::SimulationWidget* simulationWidget() const override { return simulation; }

    QString fileAnswer;
    sim::SimulationWidget* simulation = nullptr;
};

// The client a pane makes: free loopback ports, ticking only when the test says.
struct LoopbackClient
{
    LoopbackClient()
        : udpPort(linktest::freeUdpPort()), tcpPort(linktest::freeTcpPort()),
          factory(ToolpathPane::setClientFactory, [this] {
              auto* client = new IPCClient(udpPort, tcpPort);
              client->setTickInterval(3600 * 1000);
              client->setReplyTimeout(5000);
              return client;
          })
    {}

    // A machine on 127.0.0.1 announces itself ready; the client's tick tells the pane.
    void announceReady(IPCClient* client) const
    {
        linktest::announce(udpPort, {{"127.0.0.1", "name:Bench;state:INIT;Sendrel:3"}});
        REQUIRE(linktest::waitUntil([&] { return client->machines().size() == 1; }));
        QMetaObject::invokeMethod(client, "onTimer", Qt::DirectConnection);
        REQUIRE(client->canSend());
    }

    quint16 udpPort;
    quint16 tcpPort;
    tsupport::ScopedHook<ToolpathPane::ClientFactory> factory;
};

// The post PANE's G-code saves and sends use for the life of the object.
struct UsePost
{
    UsePost(ToolpathPane& pane, std::function<std::shared_ptr<CPostJavaScript>()> make) : pane(pane)
    {
        pane.setPostSelector([make](QWidget*) { return make(); });
    }
    ~UsePost() { pane.setPostSelector({}); }
    ToolpathPane& pane;
};

inline std::shared_ptr<CPostJavaScript> loadPost(const QString& path)
{
    auto post = std::make_shared<CPostJavaScript>();
    post->setInputUnits(1);
    post->setOutputUnits(1);
    REQUIRE(post->loadPost(path.toStdWString()));
    return post;
}

inline std::shared_ptr<CPostJavaScript> basicPost()
{
    return loadPost(QStringLiteral(":/r/resources/posts/basic-gcode.post"));
}

// The text of the basic post, with extra script after it.
inline std::string basicPostWith(const std::string& extra)
{
    QFile file(QStringLiteral(":/r/resources/posts/basic-gcode.post"));
    REQUIRE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString() + "\n" + extra;
}

// Answers "Save Location" with the choice, or cancels it for a negative one.
inline int answerSaveLocation(QDialog* dialog, int choice)
{
    auto* save = qobject_cast<SaveGcodeDialog*>(dialog);
    CHECK_MESSAGE(save != nullptr, "not the save location dialog");
    if (!save || choice < 0)
        return int(QDialog::Rejected);
    const char* const names[] = {"thisFile", "newFile", "gcodeFile"};
    auto* button = save->findChild<QRadioButton*>(QString::fromLatin1(names[choice]));
    auto* box = save->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    CHECK((button && box));
    if (!button || !box)
        return int(QDialog::Rejected);
    button->setChecked(true);
    box->button(QDialogButtonBox::Ok)->click();
    return save->result();
}

struct ToolpathPaneFixture
{
    ToolpathPaneFixture()
    {
        doc->setDisplayMM(true);
        window.doc = doc.get();
        SaveGcodeDialog::resetRememberedChoice();
        pane = std::make_unique<ToolpathPane>(nullptr, &window);
    }
    ~ToolpathPaneFixture()
    {
        // The pane goes before the document it follows.
        pane.reset();
    }

    template <typename T> T* child(const char* name) const
    {
        T* found = pane->findChild<T*>(QString::fromLatin1(name));
        REQUIRE_MESSAGE(found, name);
        return found;
    }
    QTreeView* tree() const { return child<QTreeView>("toolpathView"); }
    QModelIndex rowOf(const ToolpathGroup* group) const
    {
        return doc->toolpathManager().model()->indexOfGroup(group);
    }
    QModelIndex rowOf(const IToolpath* toolpath) const
    {
        return doc->toolpathManager().model()->indexOfToolpath(toolpath);
    }
    // Shows the pane so that its tree has rows on screen.
    void showPane()
    {
        pane->resize(386, 1016);
        pane->show();
        REQUIRE(linktest::waitUntil([&] { return pane->isVisible(); }));
    }

    writers::WriterDoc docs;
    std::unique_ptr<CADDoc>& doc = docs.doc;
    ToolpathPaneWindow window;
    panetests::Recorded recorded;
    LoopbackClient link;
    std::unique_ptr<ToolpathPane> pane;
};

} // namespace tppanetests
