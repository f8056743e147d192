/*
 * Moves values between widgets and the variables bound to them by running through the links in the
 * order they were added. Loading writes the variable into the widget; storing and validating go
 * the other way and can overwrite the variable. Text and number conversion is left to the
 * FormFields helpers. The length and units links look up the units flag at each call, so a changed
 * flag takes effect at the next load or read.
 */
#include "forms/ValidateForm.h"

#include "forms/FormFields.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <utility>

void ValidateForm::add(std::shared_ptr<LinkedField> link)
{
    m_links.push_back(std::move(link));
}

void ValidateForm::loadAll()
{
    for (const auto& link : m_links)
        link->load();
}

bool ValidateForm::storeAll()
{
    bool all = true;
    // The store call stands left of the && so that it runs even when all is already false;
    // swapped, the first failure would skip the links after it. With results true, false, true,
    // all three links store and the answer is false.
    for (const auto& link : m_links)
        all = link->store() && all;
    return all;
}

bool ValidateForm::validateAll()
{
    for (const auto& link : m_links) {
        if (!link->validate())
            return false;
    }
    return true;
}

LineEditDimensionLink::LineEditDimensionLink(QLineEdit* edit, double* lengthMM, bool* metric,
                                             const QString& label, double minMM, double maxMM, double minIn,
                                             double maxIn)
    : m_edit(edit), m_value(lengthMM), m_metric(metric), m_label(label), m_minMM(minMM), m_maxMM(maxMM),
      m_minIn(minIn), m_maxIn(maxIn)
{}

void LineEditDimensionLink::load()
{
    setDimensionText(m_edit, *m_metric, -1, *m_value);
}

bool LineEditDimensionLink::store()
{
    return readDimension(m_edit, *m_value, *m_metric);
}

bool LineEditDimensionLink::validate()
{
    return readDimensionInRange(m_edit->parentWidget(), m_edit, *m_value, *m_metric, m_label, false, m_minMM,
                                m_maxMM, m_minIn, m_maxIn);
}

StaticDimensionLink::StaticDimensionLink(QLabel* label, double* lengthMM, bool* metric)
    : m_label(label), m_value(lengthMM), m_metric(metric)
{}

void StaticDimensionLink::load()
{
    setDimensionLabel(m_label, *m_metric, -1, *m_value);
}

LineEditLink::LineEditLink(QLineEdit* edit, double* value, const QString& label, double min, double max)
    : m_edit(edit), m_value(value), m_label(label), m_min(min), m_max(max)
{}

void LineEditLink::load()
{
    setNumberText(m_edit, 3, *m_value);
}

bool LineEditLink::store()
{
    return readNumber(m_edit, *m_value);
}

bool LineEditLink::validate()
{
    return readNumberInRange(m_edit->parentWidget(), m_edit, *m_value, m_label, false, m_min, m_max);
}

ComboBoxLink::ComboBoxLink(QComboBox* combo, int* index) : m_combo(combo), m_index(index) {}

void ComboBoxLink::load()
{
    m_combo->setCurrentIndex(*m_index);
}

// With nothing selected Qt reports index -1, which is written to the variable as it is and still
// counts as success.
bool ComboBoxLink::store()
{
    *m_index = m_combo->currentIndex();
    return true;
}

CheckBoxLink::CheckBoxLink(QAbstractButton* button, bool* checked) : m_button(button), m_checked(checked) {}

void CheckBoxLink::load()
{
    m_button->setChecked(*m_checked);
}

bool CheckBoxLink::store()
{
    *m_checked = m_button->isChecked();
    return true;
}

StaticUnitsLink::StaticUnitsLink(QLabel* label, bool* metric) : m_label(label), m_metric(metric) {}

void StaticUnitsLink::load()
{
    setUnitsLabel(m_label, *m_metric);
}
