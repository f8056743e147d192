/*
 * Lets the user pick one entry of a list and a unit system, and gives the pick back as an index.
 * The list's current row drives everything: a row change updates m_index, and showPost then
 * refreshes the texts and the Ok button. The function at the end wraps construction, the modal run
 * and reading the result.
 */
#include "dialogs/gcode/PostProcessorDialog.h"

#include "widgets/DialogRunner.h"

#include "ui_PostProcessorDialog.h"

#include <QPushButton>

PostProcessorDialog::PostProcessorDialog(QWidget* parent, std::vector<PostProcessorEntry> posts, bool metric,
                                         int current)
    : QDialog(parent), ui(new Ui::PostProcessorDialog), m_posts(std::move(posts)), m_metric(metric)
{
    ui->setupUi(this);
    const int count = static_cast<int>(m_posts.size());
    m_index = current >= 0 && current < count ? current : 0;

    for (const PostProcessorEntry& post : m_posts)
        ui->listWidget->addItem(entryText(post));
    // Descriptions and names come from files: shown as text, never as markup.
    ui->notesEdit->setAcceptRichText(false);
    // Rich text is needed for the bold captions, so showPost must escape what it puts behind them.
    ui->postName->setTextFormat(Qt::RichText);
    ui->descriptionLabel->setTextFormat(Qt::RichText);
    // Signals are connected further down, so this row change does not reach the handler and
    // showPost is called by hand. With an empty list the row is -1, and showPost(0) just disables
    // Ok.
    ui->listWidget->setCurrentRow(count > 0 ? m_index : -1);
    showPost(m_index);

    ui->unitsCombo->setCurrentIndex(m_metric ? 0 : 1);
    connect(ui->unitsCombo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_metric = text == QLatin1String("Metric"); });
    // The highlight is the choice, whether moved by mouse or keys.
    connect(ui->listWidget, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when nothing is current; the last valid index then stays in force.
        if (row < 0 || row >= static_cast<int>(m_posts.size()))
            return;
        m_index = row;
        showPost(row);
    });
}

PostProcessorDialog::~PostProcessorDialog()
{
    delete ui;
}

QString PostProcessorDialog::entryText(const PostProcessorEntry& post)
{
    QString text = post.path.startsWith(':') ? post.description : "*" + post.description;
    if (text.isEmpty())
        text = post.path;
    return text;
}

bool PostProcessorDialog::canChoose() const
{
    // The range test comes first, so an empty list gives false instead of reading past its end.
    return m_index >= 0 && m_index < static_cast<int>(m_posts.size()) && m_posts[m_index].loaded;
}

void PostProcessorDialog::showPost(int index)
{
    if (index >= 0 && index < static_cast<int>(m_posts.size())) {
        const PostProcessorEntry& post = m_posts[static_cast<std::size_t>(index)];
        // A file name such as "a<b" becomes "a&lt;b" here and is displayed as typed.
        ui->postName->setText("<b>Name:</b> " + post.fileName.toHtmlEscaped());
        ui->descriptionLabel->setText("<b>Desc:</b> " + post.description.toHtmlEscaped());
        ui->notesEdit->setPlainText(post.notes);
    }
    // Runs for an index outside the list as well, so Ok never keeps the state of an earlier post.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(canChoose());
}

int selectPostProcessorDialog(QWidget* parent, const std::vector<PostProcessorEntry>& posts, bool& metric,
                              int current)
{
    // The dialog works on its own copy of the list in the same order, so its index also fits the
    // caller's vector.
    PostProcessorDialog dialog(parent, posts, metric, current);
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted || !dialog.canChoose())
        return -1;
    metric = dialog.metric();
    return dialog.currentIndex();
}
