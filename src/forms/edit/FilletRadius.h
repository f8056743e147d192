#pragma once
// The radius field and the count line that the two fillet forms share.

#include <QString>

class QLineEdit;
class QWidget;

constexpr double kFilletRadiusMinMM = 0.01;
constexpr double kFilletRadiusMaxMM = 1000.0;
constexpr double kFilletRadiusMinIn = 0.001;
constexpr double kFilletRadiusMaxIn = 50.0;

// Evaluates and checks the radius field in the display units. On a refusal the "Error" box names
// "Radius" and radiusMM keeps the value the command computes with, not the clamped entry.
bool readFilletRadius(QWidget* parent, QLineEdit* edit, bool metric, double& radiusMM);

// "No valid corners found", "1 Valid corner found", "2 Valid corners found" for the noun "corner".
QString filletCountText(int count, const QString& noun);
