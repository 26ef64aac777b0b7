#pragma once
// The exact-matrix frame of the page "Electrode coordinates to
// transformation matrix": the page fills the inputs, shows the frame and
// calls ComputeExactTransfMatrix, which runs the whole job and shows its
// iteration in seven read-only fields.
#include <QFrame>
#include <QPointer>
#include <string>

#include "eTmxFrame037Engine.h"

class QLabel;
class QLineEdit;

class TeTmx037 : public QFrame {
    Q_OBJECT
public:
    explicit TeTmx037(QWidget* parent = nullptr);

    // Runs the job: writes the output name with its extension replaced by
    // "-eTOMIRA.spinv" and shows "Finished", or shows the failure's message.
    // Does nothing while a run is already going on. True when written.
    bool ComputeExactTransfMatrix();
    bool Running() const { return running_; }
    // The job on the frame's inputs, its iteration shown in the fields,
    // without messages: throws StmxError or std::bad_alloc on failure. For
    // callers that report the result themselves.
    TExactResult RunExactJob(TProgress& progress);

    // Inputs, set by the page before each call.
    TExactInputs Inputs;
    QPointer<QWidget> Owner;  // the window kept disabled during the run

    // The read-only fields, in declaration order.
    QLineEdit* IterLab;
    QLineEdit* ConvLab;
    QLineEdit* MaxIterLab;
    QLineEdit* EpsLab;
    QLineEdit* NElab;
    QLineEdit* NVlab;
    QLineEdit* RegLab;

private:
    bool running_ = false;
    QLineEdit* MakeField(const char* name, const char* caption, int left, int top);
};
