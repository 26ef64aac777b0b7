/*
 * Builds one widget with a caption label stacked tightly over a line edit, naming both children
 * after the widget's own name, and passes text and hints through to the edit.
 */
#include "LabeledEdit.h"

#include <QVBoxLayout>

TLabeledEdit::TLabeledEdit(const QString& name, const QString& caption, QWidget* parent, const QString& text)
    : QWidget(parent) {
    setObjectName(name);
    EditLabel = new QLabel(caption, this);
    EditLabel->setObjectName(name + "Label");
    Edit = new QLineEdit(text, this);
    Edit->setObjectName(name + "Edit");
    // The caption's mnemonic moves the keyboard focus to the edit.
    EditLabel->setBuddy(Edit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(EditLabel);
    layout->addWidget(Edit);
}

QString TLabeledEdit::text() const { return Edit->text(); }
void TLabeledEdit::setText(const QString& text) { Edit->setText(text); }

void TLabeledEdit::SetHint(const QString& hint) {
    // The hint goes on both the whole widget and the edit, so hovering either one shows it.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Edit)}) {
        w->setToolTip(hint);
        w->setStatusTip(hint);
    }
}

