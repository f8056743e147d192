/*
 * Supplies the style sheet shared by the forms and applies it. The form itself gets just a
 * background colour, while its direct children get the full sheet, which Qt then cascades to the
 * widgets below them.
 */
#include "commands/base/CadCommandUtils.h"

#include <QWidget>

QString CadCommandUtils::formStyleSheet()
{
    // Kept as the forms have always had it, the two QLabel111 rules (which match nothing) included.
    return QStringLiteral(
        "\n\n"
        "    QWidget {color: #4a5359; background-color: #f1f1f1; font-family: Roboto;  font: 15px; }\n"
        "    QWidget:disabled {color: #BFBFBF; }\n"
        "\n"
        "    #CreateCircleForm {color: #fa5359; background-color: #f1f1f1; font-family: Roboto;  font: 15px; "
        "}\n"
        "\n"
        "    QLabel111 {-color: #4a5359; -background-color: #f1f1f1; }\n"
        "    QLabel111:disabled {color: #BFBFBF; }\n"
        "\n"
        "    QLabel#title { font-family: Roboto; padding-left:15; padding-right:15; font: 20px; height: "
        "50px;}\n"
        "\n"
        "    QPushButton {color: white; background-color: #80C473; font: 15px; border-radius: 1; border: 0;  "
        "padding-top: 8px; padding-bottom: 8px; padding-right: 15px; padding-left: 15px;}\n"
        "    QPushButton:hover:!pressed {background-color: #80C473; text-decoration: underline; }\n"
        "    QPushButton:pressed {background-color: #bee1b7; text-decoration: underline; }\n"
        "    QPushButton:disabled {background-color: #BFBFBF; }\n"
        "\n"
        "    ");
}

void CadCommandUtils::applyFormStyle(QWidget* form)
{
    if (!form)
        return;
    form->setStyleSheet(QStringLiteral("background-color: #f1f1f1;"));
    const QString sheet = formStyleSheet();
    // Direct children are enough, since a sheet set on a widget also covers its descendants. Only
    // children that exist now are reached, so call this after the form has been built; a child
    // added later gets just the form's background.
    for (QWidget* child : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setStyleSheet(sheet);
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet sets.
    form->setAttribute(Qt::WA_StyledBackground, true);
    form->setAutoFillBackground(true);
}
