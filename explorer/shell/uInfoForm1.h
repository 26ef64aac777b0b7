#pragma once
// The "Current information" dialog: the session state shown in read-only
// fields and saved as a ten-line text.
#include <QDialog>
#include <cstdint>
#include <string>

#include "uSessionFields.h"

class QAction;
struct TSession;

// The fields (NeLab ... DataTypeLab) come from TSessionFields.
class TInfoForm : public QDialog, public TSessionFields {
    Q_OBJECT
public:
    // Shows and saves `session` (which must outlive the dialog).
    TInfoForm(const TSession& session, QWidget* parent = nullptr);
    ~TInfoForm() override;
    // Fills the fields from the session, then shows the dialog modally.
    void ShowSessionInfo();
    // The fields from the session.
    void FillFields();
    // Asks for a file and writes the session's information into it.
    void Save1Click();
    void Close1Click() { close(); }

    QAction *Save1, *Close1;

private:
    const TSession& session_;
};

// The information text of a session, ten lines (CR LF); throws StmxError
// when the file cannot be written.
void WriteSessionInfo(const std::string& FileName, const TSession& s);

extern TInfoForm* InfoForm;
