/*
 * Turns an error message into HTML for a rich-text label and shows it in a dialog with buttons to
 * read more, copy or close. A link clicked in the label and the learn-more address both end in
 * openWebUrl, where isOpenableWebUrl decides. The copy button uses the raw message, so the
 * clipboard gets the notation as written and not the HTML.
 */
#include "widgets/UserErrorMessagePopup.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Non-greedy, so that two spans on a line stay two spans. The text is escaped before, so a
// quote in an address cannot end the attribute.
void replaceAll(QString& line, const QRegularExpression& pattern, const QString& replacement)
{
    // Repeats until nothing matches, because a replacement can bring a new match together. A
    // replacement that itself matched the pattern would make this endless.
    while (line.contains(pattern))
        line.replace(pattern, replacement);
}

void openWebUrl(const QUrl& url)
{
    if (isOpenableWebUrl(url))
        QDesktopServices::openUrl(url);
}

} // namespace

QString formatUserErrorMessage(const QString& message)
{
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.*?)\\*\\*"));
    static const QRegularExpression italic(QStringLiteral("\\*(.*?)\\*"));
    static const QRegularExpression link(QStringLiteral("\\[(.*?)\\]\\((.*?)\\)"));

    // Escaping after the tags are inserted would turn them into visible text.
    QStringList lines = message.toHtmlEscaped().split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Trimming lets an indented "- b" count as a list line, and cuts a bare "- " down to "-",
        // which is then ordinary text.
        line = line.trimmed();
        // Bold must come before italic. With a doubled star on each side of a word, the italic
        // pattern would take each pair as an empty span and leave the word plain.
        replaceAll(line, bold, QStringLiteral("<b>\\1</b>"));
        replaceAll(line, italic, QStringLiteral("<i>\\1</i>"));
        replaceAll(line, link, QStringLiteral("<a href=\"\\2\">\\1</a>"));
    }
    // Closes a list still open at the end.
    lines.append(QString());

    QString html;
    bool inList = false;
    // inList is true while a list is open, so neighbouring "- " lines share one. The lines "a" and
    // "- b" give a with a break, a list holding b, and, from the added empty line, the list's end
    // and another break.
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("- "))) {
            if (!inList)
                html += QLatin1String("<ul>");
            inList = true;
            html += QLatin1String("<li>") + line.mid(2) + QLatin1String("</li>");
        } else {
            if (inList)
                html += QLatin1String("</ul>");
            inList = false;
            html += line + QLatin1String("<br/>");
        }
        html += QLatin1Char('\n');
    }
    return html;
}

bool isOpenableWebUrl(const QUrl& url)
{
    // A relative address has neither scheme nor host and is refused, as are mailto and file
    // addresses.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

UserErrorMessagePopup::UserErrorMessagePopup(QWidget* parent, const QString& heading, const QString& message,
                                             const QString& learnMoreUrl)
    : QDialog(parent), m_learnMoreUrl(learnMoreUrl)
{
    setWindowTitle(QStringLiteral("Error"));

    auto* headingLabel = new QLabel(this);
    headingLabel->setObjectName(QStringLiteral("heading"));
    // The heading is the caller's text, never markup.
    headingLabel->setTextFormat(Qt::PlainText);
    headingLabel->setText(heading);
    QFont font = headingLabel->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(font.pointSize() + 2);
    headingLabel->setFont(font);

    auto* messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("message"));
    messageLabel->setTextFormat(Qt::RichText);
    messageLabel->setText(QStringLiteral("<html>") + formatUserErrorMessage(message) +
                          QStringLiteral("</html>"));
    messageLabel->setWordWrap(true);
    // Clicked links go through the scheme check instead of straight to the desktop.
    messageLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    messageLabel->setOpenExternalLinks(false);
    connect(messageLabel, &QLabel::linkActivated, this,
            [](const QString& link) { openWebUrl(QUrl(link, QUrl::TolerantMode)); });

    auto* okButton = new QPushButton(QStringLiteral("Ok"), this);
    auto* learnMoreButton = new QPushButton(QStringLiteral("Learn More.."), this);
    auto* copyButton = new QPushButton(QStringLiteral("Copy Message"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel);
    layout->addSpacing(10);
    layout->addWidget(messageLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(learnMoreButton);
    buttons->addWidget(copyButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
    okButton->setFocus();

    // An address of blanks alone counts as none and hides the button.
    const QString address = learnMoreUrl.trimmed();
    if (address.isEmpty())
        learnMoreButton->hide();

    connect(okButton, &QPushButton::clicked, this, &UserErrorMessagePopup::onOk);
    connect(learnMoreButton, &QPushButton::clicked, this, &UserErrorMessagePopup::onLeanMore);
    // Captures copies, because the constructor's reference parameters may be gone by the time of
    // the click. Heading "A" and message "b" without an address copy as A, an empty line, b and a
    // further empty line.
    connect(copyButton, &QPushButton::clicked, this, [heading, message, address] {
        const QString text =
            heading + QStringLiteral("\n\n") + message + QLatin1Char('\n') + address + QLatin1Char('\n');
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
        QApplication::beep();
    });

    setMinimumSize(300, 200);
    // Comes after the layout is filled and the unused button hidden, so that the size fits what is
    // shown, though not below 300 by 200.
    adjustSize();
}

UserErrorMessagePopup::~UserErrorMessagePopup() = default;

void UserErrorMessagePopup::onOk()
{
    close();
}

void UserErrorMessagePopup::onLeanMore()
{
    // The member holds the text as passed in, so it is trimmed here again.
    openWebUrl(QUrl(m_learnMoreUrl.trimmed(), QUrl::TolerantMode));
}
