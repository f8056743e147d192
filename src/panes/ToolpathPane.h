#pragma once
// The Toolpaths tab: a button for every toolpath command, the tree of toolpath groups with its
// menus, the tile chooser and its outlines on the canvas, the simulation switch, and the way out of
// the program: the G-code file, or a hand-over to the sender program. Toolpaths, groups and tiles
// stay in the document; the pane runs commands by name and makes only the enable switches, group
// moves and new groups itself.

#include "dialogs/toolpaths/ToolpathVolumeDialog.h"

#include <QList>
#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CADDoc;
class CommandWindow;
class CPostJavaScript;
class IPCClient;
class QPushButton;
class TempItem;

namespace Ui {
class ToolpathPane;
}

class ToolpathPane : public QWidget
{
    Q_OBJECT

public:
    struct CommandButton
    {
        QString command;
        QPushButton* button;
    };

    static constexpr int kIconSize = 40;
    static constexpr int kToolTipMs = 15000;

    // Makes the pane's sender link; tests give ports of their own. An empty factory brings the
    // default client back. Returns the factory in use before.
    using ClientFactory = std::function<IPCClient*()>;
    static ClientFactory setClientFactory(ClientFactory factory);

    // WINDOW is never null and outlives the pane.
    ToolpathPane(QWidget* parent, CommandWindow* window);
    ~ToolpathPane() override;

    // The outlines of the current tile show only while the Toolpaths tab does.
    void setTileOutlinesVisible(bool visible);
    bool tileOutlinesVisible() const { return m_tileOutlinesVisible; }
    // Empty while tiling is off.
    const std::shared_ptr<TempItem>& innerTileOutline() const { return m_innerOutline; }
    const std::shared_ptr<TempItem>& outerTileOutline() const { return m_outerOutline; }

    IPCClient* ipcClient() const { return m_client; }
    CADDoc* document() const;
    // In the order the buttons were made.
    const std::vector<CommandButton>& commandButtons() const { return m_buttons; }
    // The next G-code file save starts in the folder of the last file.
    bool outputPathReset() const { return m_resetOutputPath; }
    // The file of a send under way; empty otherwise.
    QString pendingSendFile() const { return m_sendFile; }
    // What "Show Toolpath Volumes" lists; nothing opens while empty.
    void setVolumeRows(std::vector<ToolpathVolume> rows) { m_volumes = std::move(rows); }
    // The post the G-code saves and sends write with: the window's chooser; without one, the post
    // last used.
    void setPostSelector(std::function<std::shared_ptr<CPostJavaScript>(QWidget*)> select)
    {
        m_postSelector = std::move(select);
    }

    // ".nc" appended unless the name ends in ".nc", ".txt" or ".tap", in any case.
    static QString gcodeFileName(const QString& chosen);
    // The row text of tile number E (1 the bottom one) of N.
    static QString tileText(int e, int n);

public slots:
    void onNewDocument();
    void onDocumentLoaded();
    void onDocumentClosed();
    void onTilingChanged();
    void onToolpathsCalculatingChanged();
    void updateSimulationButton();
    void updateSimulationViewState();
    void onTreeDoubleClick(const QModelIndex& index);
    void onTreeMouseEntered(const QModelIndex& index);
    void onTreeMouseExit();
    void onItemExpanded(const QModelIndex& index);
    void onItemCollapsed(const QModelIndex& index);
    void onTreeMenu(const QPoint& point);
    void onIpcChanged();
    void onIpcSendError(const QString& message);
    void onIpcFileStatus(const QString& jobName, bool success);

private slots:
    void on_saveGcode_clicked();
    void on_sendToSendrel_clicked();
    void on_volumes_clicked();
    void on_simulationButton_clicked();
    void on_setupTile_clicked();
    void on_tiling_clicked(bool checked);
    void on_currentTile_activated(int row);
    void on_showToolpath_clicked(bool checked);
    void on_showRapids_clicked(bool checked);
    void on_showSimulation_clicked(bool checked);
    void on_materials_activated(int row);

private:
    void followDocument(CADDoc* doc);
    void addCommandButton(QPushButton* button, const QString& iconPath, const QString& command);
    void applySendRule();
    void setGroupExpanded(const QModelIndex& index, bool expanded);
    QString uuidAt(const QModelIndex& index) const;
    void followSimulationView();

    Ui::ToolpathPane* ui;
    CommandWindow* m_window;
    QPointer<CADDoc> m_doc;
    IPCClient* m_client = nullptr;
    bool m_resetOutputPath = false;
    bool m_tileOutlinesVisible = false;
    std::shared_ptr<TempItem> m_innerOutline;
    std::shared_ptr<TempItem> m_outerOutline;
    std::vector<ToolpathVolume> m_volumes;
    std::vector<CommandButton> m_buttons;
    std::function<std::shared_ptr<CPostJavaScript>(QWidget*)> m_postSelector;
    QString m_sendFile;
    QList<QMetaObject::Connection> m_docConnections;
};
