#pragma once
// A line edit with its caption above it.
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

// A line edit with its caption above it (the labelled edit of the pages).
class TLabeledEdit : public QWidget {
    Q_OBJECT
public:
    TLabeledEdit(const QString& name, const QString& caption, QWidget* parent = nullptr,
                 const QString& text = QString());
    QString text() const;
    void setText(const QString& text);
    void SetHint(const QString& hint);
    QLabel* EditLabel;
    QLineEdit* Edit;
};

