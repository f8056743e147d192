/*
 * Registers the forms' pictures and styles toggle buttons with them; a resource path given to the
 * style sheet resolves only once the registration has run.
 */
#include "forms/FormPictures.h"

#include <QAbstractButton>
#include <QString>

// Outside any namespace: the resource's registration function is global.
static void registerFormsResource()
{
    Q_INIT_RESOURCE(forms);
}

void initFormPictures()
{
    registerFormsResource();
}

void setToggleIconButton(QAbstractButton* button, const QString& imagePath)
{
    // An empty text keeps the button from drawing a caption over the picture.
    button->setText(QString());
    button->setStyleSheet(
        QStringLiteral("QPushButton {border-image:url(%1); width: 32px; height: 32px; border-radius: 3px; "
                       "border-style: solid; border-color: #333; border-width: 1px;} "
                       "QPushButton:checked{background-color: white;} "
                       "QPushButton:hover{background-color: white;} QToolTip {border-image: none; } ")
            .arg(imagePath));
}
