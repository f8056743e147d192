/*
 * Lays out the options for an already converted drawing and reads the user's choices back as
 * DxfImportOptions. The constructor builds one box per topic and leaves out controls that have
 * nothing to act on, so their pointers stay null and are tested before use. Combo box positions
 * carry meaning: the unit index is a row of dxfunits::rows(), and the layer index is compared with
 * 1. A change of unit only rewrites the size estimate through updateBounds(); the drawing itself
 * is not altered here.
 */
#include "commands/files/import/DxfImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kOpenVectorsSpacing = 8;

// By default a QLabel guesses whether its text is rich text. Fixing the format shows markup
// characters just as they are written.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Bounds, file factor and display unit are copied, so the set is needed only while the constructor
// runs.
DxfImportDialog::DxfImportDialog(QWidget* parent, const DxfImportSet& set, bool displayMM)
    : QDialog(parent), m_bounds(set.bounds), m_fileFactor(set.unitFactor), m_displayMM(displayMM)
{
    setWindowTitle(QStringLiteral("Import DXF Options"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);

    auto* groups = new QGroupBox(QStringLiteral("Groups"), this);
    auto* groupsLayout = new QVBoxLayout(groups);
    // Without groups the check box is not created, and options() then reports preserveGroups as
    // false.
    if (set.hasGroups) {
        m_preserveGroups = new QCheckBox(QStringLiteral("Preserve Groups"), groups);
        m_preserveGroups->setObjectName(QStringLiteral("preserveGroups"));
        m_preserveGroups->setChecked(true);
        groupsLayout->addWidget(m_preserveGroups);
    } else {
        groupsLayout->addWidget(plainLabel(QStringLiteral("File contains no groups"), groups));
    }
    layout->addWidget(groups);

    const auto& rows = dxfunits::rows();
    // Always a valid index, because rowFor() falls back to the MM row. A factor of 25.4 gives row
    // 0, Inch; a factor that fits no row gives row 2.
    const int detected = dxfunits::rowFor(set.unitFactor);
    auto* units = new QGroupBox(QStringLiteral("Units"), this);
    auto* unitsLayout = new QVBoxLayout(units);
    auto* detectedLabel = plainLabel(
        set.unitsDeclared ? QStringLiteral("Auto-detected Units: %1").arg(QLatin1String(rows[detected].name))
                          : QStringLiteral("The file did not define units"),
        units);
    detectedLabel->setObjectName(QStringLiteral("detectedUnits"));
    unitsLayout->addWidget(detectedLabel);
    // With no valid bounds there is no size to show; the label stays null and updateBounds() does
    // nothing.
    if (m_bounds.IsValid()) {
        m_boundsLabel = plainLabel(QString(), units);
        m_boundsLabel->setObjectName(QStringLiteral("approxBounds"));
        unitsLayout->addWidget(m_boundsLabel);
    }
    unitsLayout->addWidget(plainLabel(QStringLiteral("File Units:"), units));
    m_units = new QComboBox(units);
    m_units->setObjectName(QStringLiteral("fileUnits"));
    // The items must keep the table's order, since their index is passed on as the row number.
    for (const dxfunits::Row& row : rows)
        m_units->addItem(QLatin1String(row.name));
    m_units->setCurrentIndex(detected);
    unitsLayout->addWidget(m_units);
    layout->addWidget(units);
    // Connected only after the list is filled and the detected row selected, so those steps do not
    // trigger it. The direct call that follows writes the first text.
    connect(m_units, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { updateBounds(); });
    updateBounds();

    auto* layers = new QGroupBox(QStringLiteral("Layers"), this);
    auto* layersLayout = new QVBoxLayout(layers);
    layersLayout->addWidget(plainLabel(
        QStringLiteral("File defined %1 layers").arg(static_cast<int>(set.buckets.size())), layers));
    m_layers = new QComboBox(layers);
    m_layers->setObjectName(QStringLiteral("layerMode"));
    m_layers->addItem(QStringLiteral("Insert layers from file"));
    // Must stay at index 1, which options() reads as the choice of the current layer.
    m_layers->addItem(QStringLiteral("Insert file on current layer"));
    m_layers->setCurrentIndex(0);
    layersLayout->addWidget(m_layers);
    layout->addWidget(layers);

    if (set.openCount >= 1) {
        auto* open = new QGroupBox(QStringLiteral("Open Vectors"), this);
        auto* openLayout = new QVBoxLayout(open);
        openLayout->setSpacing(kOpenVectorsSpacing);
        openLayout->addWidget(
            plainLabel(QStringLiteral("File contained %1 open vectors").arg(set.openCount), open));
        m_tryJoin = new QCheckBox(QStringLiteral("Try to join"), open);
        m_tryJoin->setObjectName(QStringLiteral("tryJoin"));
        m_tryJoin->setChecked(true);
        openLayout->addWidget(m_tryJoin);
        layout->addWidget(open);
    }

    // Each warning ends with a line break; trimming drops the empty last line and keeps the box
    // away when only white space is left.
    const QString warnings = set.warnings.trimmed();
    if (!warnings.isEmpty()) {
        auto* box = new QGroupBox(QStringLiteral("Import Warnings"), this);
        auto* boxLayout = new QVBoxLayout(box);
        auto* text = new QPlainTextEdit(box);
        text->setObjectName(QStringLiteral("importWarnings"));
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setPlainText(warnings);
        text->setMinimumHeight(kWarningsMinHeight);
        text->setMaximumHeight(kWarningsMaxHeight);
        boxLayout->addWidget(text);
        layout->addWidget(box);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the widgets directly, so it gives their state at the moment of the call. A check box that
// was never created counts as not ticked.
DxfImportOptions DxfImportDialog::options() const
{
    DxfImportOptions options;
    options.unitRow = m_units->currentIndex();
    options.preserveGroups = m_preserveGroups && m_preserveGroups->isChecked();
    options.currentLayer = m_layers->currentIndex() == 1;
    options.tryJoin = m_tryJoin && m_tryJoin->isChecked();
    return options;
}

// The bounds are in the file's millimetres. With a file factor of 25.4, a width of 50.8 is 2
// drawing units: the Inch row has ratio 1 and shows 2.000 in, the Feet row has ratio 12 and shows
// 609.6 / 25.4 = 24.000 in.
QString DxfImportDialog::boundsText(const vx::Bounds2d& bounds, int row, double fileFactor, bool displayMM)
{
    const double ratio = dxfunits::boundsRatio(row, fileFactor);
    double width = bounds.GetWidth() * ratio;
    double height = bounds.GetHeight() * ratio;
    // The ratio yields millimetres, so only the inch display needs another division.
    if (!displayMM) {
        width /= kMmPerInch;
        height /= kMmPerInch;
    }
    // QString::number ignores the locale: the point stays a point.
    return QStringLiteral("Approx bounds: %1 x %2 %3")
        .arg(QString::number(width, 'f', 3), QString::number(height, 'f', 3),
             displayMM ? QStringLiteral("mm") : QStringLiteral("in"));
}

void DxfImportDialog::updateBounds()
{
    if (m_boundsLabel)
        m_boundsLabel->setText(boundsText(m_bounds, m_units->currentIndex(), m_fileFactor, m_displayMM));
}
