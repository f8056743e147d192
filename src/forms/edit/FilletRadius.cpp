/*
 * Checks a typed fillet radius and words the count of places that can take it.
 */
#include "forms/edit/FilletRadius.h"

#include "forms/FormFields.h"

bool readFilletRadius(QWidget* parent, QLineEdit* edit, bool metric, double& radiusMM)
{
    // The read works on a copy: with 5 mm in use, a metric entry of 1500 is over the 1000 limit
    // and radiusMM stays 5.
    double entered = radiusMM;
    if (!readDimensionInRange(parent, edit, entered, metric, QStringLiteral("Radius"), false,
                              kFilletRadiusMinMM, kFilletRadiusMaxMM, kFilletRadiusMinIn, kFilletRadiusMaxIn))
        return false;
    radiusMM = entered;
    return true;
}

QString filletCountText(int count, const QString& noun)
{
    if (count == 0)
        return QStringLiteral("No valid %1s found").arg(noun);
    if (count == 1)
        return QStringLiteral("1 Valid %1 found").arg(noun);
    return QStringLiteral("%1 Valid %2s found").arg(count).arg(noun);
}
