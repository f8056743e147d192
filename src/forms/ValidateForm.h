#pragma once
// Binds the widgets of a form to the variables the form keeps its values in, so that the form can
// fill, read back or check all of them in one call. A link keeps plain pointers to a widget and to
// variables of the form, which outlive it; a length link reads the form's units flag through its
// pointer, so a form that changes units keeps its links and only loads again.

#include <QString>

#include <memory>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

class ValidateForm
{
public:
    class LinkedField
    {
    public:
        virtual ~LinkedField() = default;
        // Puts the linked value into the widget.
        virtual void load() = 0;
        // Reads the widget into the linked value, without evaluating expressions.
        virtual bool store() = 0;
        // Reads the widget into the linked value and checks it; a failure is reported to the user.
        virtual bool validate() = 0;
    };

    // Links are checked in the order they are added.
    void add(std::shared_ptr<LinkedField> link);
    std::size_t size() const { return m_links.size(); }

    void loadAll();
    // Stores every link, also after one failed; true when all succeeded.
    bool storeAll();
    // Stops at the first link that fails; the links before it have stored their readings.
    bool validateAll();

private:
    std::vector<std::shared_ptr<ValidateForm::LinkedField>> m_links;
};

// A length in millimetres in a line edit shown in the form's units; checked against the interval of
// those units.
class LineEditDimensionLink : public ValidateForm::LinkedField
{
public:
    LineEditDimensionLink(QLineEdit* edit, double* lengthMM, bool* metric, const QString& label, double minMM,
                          double maxMM, double minIn, double maxIn);
    void load() override;
    bool store() override;
    bool validate() override;

private:
    QLineEdit* m_edit;
    double* m_value;
    bool* m_metric;
    QString m_label;
    double m_minMM;
    double m_maxMM;
    double m_minIn;
    double m_maxIn;
};

// A length shown in a label; never read back.
class StaticDimensionLink : public ValidateForm::LinkedField
{
public:
    StaticDimensionLink(QLabel* label, double* lengthMM, bool* metric);
    void load() override;
    bool store() override { return true; }
    bool validate() override { return true; }

private:
    QLabel* m_label;
    double* m_value;
    bool* m_metric;
};

// A plain number with 3 decimals.
class LineEditLink : public ValidateForm::LinkedField
{
public:
    LineEditLink(QLineEdit* edit, double* value, const QString& label, double min, double max);
    void load() override;
    bool store() override;
    bool validate() override;

private:
    QLineEdit* m_edit;
    double* m_value;
    QString m_label;
    double m_min;
    double m_max;
};

class ComboBoxLink : public ValidateForm::LinkedField
{
public:
    ComboBoxLink(QComboBox* combo, int* index);
    void load() override;
    bool store() override;
    bool validate() override { return store(); }

private:
    QComboBox* m_combo;
    int* m_index;
};

class CheckBoxLink : public ValidateForm::LinkedField
{
public:
    CheckBoxLink(QAbstractButton* button, bool* checked);
    void load() override;
    bool store() override;
    bool validate() override { return store(); }

private:
    QAbstractButton* m_button;
    bool* m_checked;
};

// "mm" or "in" after the form's units.
class StaticUnitsLink : public ValidateForm::LinkedField
{
public:
    StaticUnitsLink(QLabel* label, bool* metric);
    void load() override;
    bool store() override { return true; }
    bool validate() override { return true; }

private:
    QLabel* m_label;
    bool* m_metric;
};
