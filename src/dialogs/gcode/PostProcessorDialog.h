#pragma once
// "Select Post Processor": the list of post-processors with the name, description and notes of the
// highlighted one, and the output units. A post that did not load can be looked at, not chosen.

#include "posts/PostProcessorList.h"

#include <QDialog>

#include <vector>

namespace Ui {
class PostProcessorDialog;
}

class PostProcessorDialog : public QDialog
{
    Q_OBJECT

public:
    // current outside the list starts on the first post.
    PostProcessorDialog(QWidget* parent, std::vector<PostProcessorEntry> posts, bool metric, int current);
    ~PostProcessorDialog() override;
    PostProcessorDialog(const PostProcessorDialog&) = delete;
    PostProcessorDialog& operator=(const PostProcessorDialog&) = delete;

    // The list text of a post: the description ("*" first for the user's own posts), or the path
    // when that is empty.
    static QString entryText(const PostProcessorEntry& post);

    int currentIndex() const { return m_index; }
    bool metric() const { return m_metric; }
    // Whether Ok is offered: the highlighted post loaded.
    bool canChoose() const;

    Ui::PostProcessorDialog* ui;

private:
    void showPost(int index);

    std::vector<PostProcessorEntry> m_posts;
    int m_index = 0;
    bool m_metric = true;
};

// Runs the chooser modally. Returns the chosen index and leaves the chosen units in metric; -1
// when cancelled (metric untouched).
int selectPostProcessorDialog(QWidget* parent, const std::vector<PostProcessorEntry>& posts, bool& metric,
                              int current);
