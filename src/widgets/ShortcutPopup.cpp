/*
 * Stacks a heading, a two-column grid and a Close button in a dialog that closes on a few keys.
 * The grid starts without entries, and each addShortcut call appends one. The dialog is its own
 * event filter, so it sees those keys before QDialog's handling does.
 */
#include "widgets/ShortcutPopup.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

ShortcutPopup::ShortcutPopup(QWidget* parent, const QString& title) : QDialog(parent)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(20, 20, 20, 20);

    auto* heading = new QLabel(title);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet("font-weight: bold; font-size: 1.4rem;");
    layout->addWidget(heading);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    m_rows = new QGridLayout;
    m_rows->setHorizontalSpacing(20);
    layout->addLayout(m_rows);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    m_close = new QPushButton(tr("Close"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(m_close);

    setLayout(layout);
    installEventFilter(this);
}

void ShortcutPopup::addShortcut(const QString& key, const QString& description)
{
    // An empty QGridLayout already reports one row, so the first entry goes to row 1 and row 0
    // stays empty. The layout makes the dialog the labels' parent, which deletes them.
    const int row = m_rows->rowCount();
    m_rows->addWidget(new QLabel(key), row, 0);
    m_rows->addWidget(new QLabel(description), row, 1);
}

bool ShortcutPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Space:
            close();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
