/*
 * Builds the data-type chooser: a tool bar with a Close button above four radio buttons, with
 * "None of the above" checked at the start. The Close button only closes the dialog. The
 * overridden done() runs FormClose before the base class finishes closing, so DataKind is set from
 * the checked button when the caller reads it.
 */
#include "uDefineDataType.h"

#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TDefineDataTypeForm* DefineDataTypeForm = nullptr;

TDefineDataTypeForm::TDefineDataTypeForm(QWidget* parent) : QDialog(parent) {
    setObjectName("DefineDataTypeForm");
    setWindowTitle("Select data type");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    ToolButton1 = new QToolButton(bar);
    ToolButton1->setObjectName("ToolButton1");
    ToolButton1->setText("Close");
    bar->addWidget(ToolButton1);
    layout->addWidget(bar);
    auto radio = [&](const char* name, const char* caption) {
        auto* r = new QRadioButton(caption, this);
        r->setObjectName(name);
        layout->addWidget(r);
        return r;
    };
    ERP = radio("ERP", "ERP");
    Stmx = radio("Stmx", "sTOMIRA");
    Crss = radio("Crss", "Cross spectrum");
    None = radio("None", "None of the above");
    // With nothing else picked, FormClose leaves DataKind at 0.
    None->setChecked(true);
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
}

TDefineDataTypeForm::~TDefineDataTypeForm() {
    if (DefineDataTypeForm == this) DefineDataTypeForm = nullptr;
}

void TDefineDataTypeForm::FormClose() {
    // The radio buttons share one parent and are auto-exclusive, so at most one of these tests
    // holds; "None of the above" maps to 0.
    DataKind = 0;
    if (ERP->isChecked()) DataKind = 1;
    if (Stmx->isChecked()) DataKind = 2;
    if (Crss->isChecked()) DataKind = 3;
}

void TDefineDataTypeForm::done(int result) {
    FormClose();
    QDialog::done(result);
}
