#pragma once
// A small modal list of keys and what they do, with a title and a Close button. Escape,
// Backspace, Delete and Space close it too.

#include <QDialog>

class QGridLayout;
class QPushButton;

class ShortcutPopup : public QDialog
{
    Q_OBJECT
public:
    ShortcutPopup(QWidget* parent, const QString& title);

    // One row: the key text and its description.
    void addShortcut(const QString& key, const QString& description);

    QPushButton* closeButton() const { return m_close; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGridLayout* m_rows = nullptr;
    QPushButton* m_close = nullptr;
};
