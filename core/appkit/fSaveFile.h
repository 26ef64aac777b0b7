#pragma once
// The output-file-name frame: a group box with a read-only edit; a double
// click runs the save dialog (through the UI layer), CheckCanCreate tells
// whether the chosen file can be written (without touching an existing file)
// and shows the owner's message, with the system's reason when it gave one.
#include <QFrame>
#include <functional>
#include <string>

#include "UserInterface.h"

class QGroupBox;
class QLineEdit;

class TSaveF : public QFrame {
    Q_OBJECT
public:
    explicit TSaveF(QWidget* parent = nullptr, const QString& caption = "Save file");
    bool CheckCanCreate(const std::string& Msg);
    // Sets the chosen name (the dialog does it; owners may too).
    void SetSaveFileName(const QString& name);

    QGroupBox* GB;
    QLineEdit* FNedit;
    // The save dialog: title "Save file", asks before overwriting; owners
    // set its filter, entry, title and default extension.
    TFileChoice SD;
    QString SaveFileName;
    // The folder the dialog opens in while no name is chosen, when no name
    // was chosen in it before (then that name's folder): the owner's (the
    // folder of the files it lists); the current folder when it gives "".
    std::function<std::string()> StartFolder;

public slots:
    void FNeditDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string lastFolder_;  // of the last name chosen in the dialog
};
