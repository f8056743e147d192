#pragma once
// "Design Elements Library": categories on the left, thumbnails of the chosen category on the
// right; a double-click on a thumbnail accepts and keeps that drawing's source and SVG text.

#include <QDialog>
#include <QString>

#include <memory>

class QListView;
class QListWidget;
class QModelIndex;
class QPushButton;
class CategoryFilterProxyModel;
class Library;
class LibraryModel;

class LibraryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LibraryDialog(QWidget* parent = nullptr);

    void setLibrary(std::shared_ptr<Library> library);

    QString selectedSource() const { return m_selectedSource; }
    QString selectedSvg() const { return m_selectedSvg; }

private slots:
    void on_listView_doubleClicked(const QModelIndex& index);
    void on_categoryList_currentRowChanged(int row);
    void on_cancelButton_clicked();
    void on_selectButton_clicked();

private:
    void choose(const QModelIndex& index);

    QListWidget* m_categoryList = nullptr;
    QListView* m_listView = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_selectButton = nullptr;
    std::shared_ptr<Library> m_library;
    CategoryFilterProxyModel* m_proxy = nullptr;
    LibraryModel* m_model = nullptr;
    QString m_selectedSource;
    QString m_selectedSvg;
};
