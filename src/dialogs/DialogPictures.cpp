#include "dialogs/DialogPictures.h"

#include <QtGlobal>

// Outside any namespace: the resource's registration function is global.
static void registerDialogsResource()
{
    Q_INIT_RESOURCE(dialogs);
}

void initDialogPictures()
{
    registerDialogsResource();
}
