/*
 * Installing it changes nothing, since eventFilter answers false for every event.
 */
#include "widgets/TouchInputFilter.h"

TouchInputFilter::TouchInputFilter(QObject* parent) : QObject(parent) {}

bool TouchInputFilter::eventFilter(QObject*, QEvent*)
{
    return false;
}
