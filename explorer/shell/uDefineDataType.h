#pragma once
// The "Select data type" dialog: what a mixed file list holds.
#include <QDialog>
#include <cstdint>

class QRadioButton;
class QToolButton;

class TDefineDataTypeForm : public QDialog {
    Q_OBJECT
public:
    explicit TDefineDataTypeForm(QWidget* parent = nullptr);
    ~TDefineDataTypeForm() override;
    // DataKind from the checked button (whatever closes the dialog).
    void FormClose();
    void ToolButton1Click() { close(); }
    void done(int result) override;

    QRadioButton *ERP, *Stmx, *Crss, *None;
    QToolButton* ToolButton1;
    // 1 EEG/ERP text, 2 source images, 3 cross-spectra, 0 none of them.
    int32_t DataKind = 0;
};

extern TDefineDataTypeForm* DefineDataTypeForm;
