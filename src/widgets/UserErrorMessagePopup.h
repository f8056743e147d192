#pragma once
// A modal pop-up for an error meant for the user: a bold heading, a message in a light notation
// (**bold**, *italic*, [text](address) links, "- " list lines) and the buttons "Learn More..",
// "Copy Message" and "Ok". Links open in the desktop's browser, and only http and https ones.

#include <QDialog>
#include <QString>

class QUrl;

// The message's HTML body: escaped first, then the notation turned into tags, one line per line.
QString formatUserErrorMessage(const QString& message);

// Whether a link of the message or the learn-more address may be handed to the desktop.
bool isOpenableWebUrl(const QUrl& url);

class UserErrorMessagePopup : public QDialog
{
    Q_OBJECT
public:
    UserErrorMessagePopup(QWidget* parent, const QString& heading, const QString& message,
                          const QString& learnMoreUrl);
    ~UserErrorMessagePopup() override;

public slots:
    void onOk();
    void onLeanMore();

private:
    QString m_learnMoreUrl;
};
