#pragma once
// The stay-on-top window "Find supra-threshold voxels" holding the table
// frame; closing it only hides it.
#include <QWidget>

class TMainTOMIRAForm;
class TfMaxMin3;

class TwMaxMin3 : public QWidget {
    Q_OBJECT
public:
    TwMaxMin3(TMainTOMIRAForm& main, QWidget* parent);
    TfMaxMin3* fMaxMin31;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
};
