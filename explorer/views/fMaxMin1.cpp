/*
 * Panel that lists the voxels of the slice viewer's current image whose values pass a typed
 * threshold, for positive values, negative values or both. Go fills TableRows and the list box,
 * with a header at list row 0, so list row k shows TableRows[k-1]. Save writes the list text to a
 * file inside its own job. A double click moves the slice viewer cursor to the chosen row's
 * coordinates. Clear empties only the list and leaves TableRows as it is.
 */
#include "fMaxMin1.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "JobNotices.h"
#include "JobGuard.h"
#include "FontFamilies.h"
#include "LabeledEdit.h"
#include "NumRound.h"
#include "OutputConflicts.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "ToolBarRows.h"
#include "VoxelGrid.h"
#include "UserInterface.h"
#include "uTOMIRAexplorer.h"

TfMaxMin3::TfMaxMin3(TMainTOMIRAForm& main, QWidget* parent) : QWidget(parent), main_(main) {
    auto* layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox("Find supra-threshold voxels : ", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* g1 = new QHBoxLayout(GroupBox1);
    ThreshTxt = new TLabeledEdit("ThreshTxt", "Threshold (type in value) : ", GroupBox1, "0");
    ThreshTxt->SetHint("Type in threshold value");
    g1->addWidget(ThreshTxt);
    auto* radios = new QVBoxLayout;
    MaxMinButt = new QRadioButton("Positive && Negative", GroupBox1);
    MaxMinButt->setObjectName("MaxMinButt");
    MaxMinButt->setChecked(true);
    MaxButt = new QRadioButton("Positive only", GroupBox1);
    MaxButt->setObjectName("MaxButt");
    MinButt = new QRadioButton("Negative only", GroupBox1);
    MinButt->setObjectName("MinButt");
    for (QRadioButton* r : {MaxMinButt, MaxButt, MinButt}) radios->addWidget(r);
    g1->addLayout(radios);
    auto* bar = new QToolBar(GroupBox1);
    bar->setObjectName("ToolBar1");
    auto button = [&](const char* name) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(name);
        bar->addWidget(b);
        return b;
    };
    Go = button("Go");
    Save = button("Save");
    Clear = button("Clear");
    g1->addWidget(new TWrappingToolBar(bar));
    layout->addWidget(GroupBox1);
    GroupBox2 = new QGroupBox("Double click to view voxel : ", this);
    GroupBox2->setObjectName("GroupBox2");
    auto* g2 = new QVBoxLayout(GroupBox2);
    ListBox1 = new QListWidget(GroupBox2);
    ListBox1->setObjectName("ListBox1");
    QFont f = PictureFont("Courier New", 12);
    // The pixel size replaces the point size given to PictureFont.
    f.setPixelSize(16);
    ListBox1->setFont(f);
    // Result lines can be wider than the box, so the horizontal bar stays visible.
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g2->addWidget(ListBox1);
    // Stretch 1 gives the list all the spare height.
    layout->addWidget(GroupBox2, 1);

    connect(Go, &QToolButton::clicked, this, [this] { GoClick(); });
    connect(Save, &QToolButton::clicked, this, [this] { SaveClick(); });
    connect(Clear, &QToolButton::clicked, this, [this] { ClearClick(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
}

void TfMaxMin3::GoClick() {
    TSliceViewer* viewer = main_.SliceViewer;
    // An image shorter than the solution space counts as none.
    if (!SliceViewerNeedsRedraw() || !viewer || viewer->Data.CurrentImage.Count < VoxelCount) {
        ShowWarning("No sTOMIRA image loaded");
        return;
    }
    double t;
    const std::string text = ThreshTxt->text().toStdString();
    // The text must parse as a number after blanks are trimmed. On failure the field is reset to
    // 0.
    if (!ParseNumber(TrimBlanks(text), t)) {
        ShowWarning("Can't read threshold");
        ThreshTxt->setText("0");
        return;
    }
    VoxelThreshold = t;
    if (VoxelThreshold == 0) {
        ShowWarning("Type in a non-zero threshold value");
        ThreshTxt->setText("0");
        return;
    }
    // A negative entry runs no search. It stores the absolute value, drops the first character of
    // the raw text (for example "-2.5" becomes "2.5"), and waits for Go to be pressed again.
    if (VoxelThreshold < 0) {
        VoxelThreshold = -VoxelThreshold;
        ThreshTxt->setText(QString::fromStdString(text.substr(1)));
        return;
    }
    // Both is the fallback when neither single-sign button is checked.
    const TMaxMinMode mode = MaxButt->isChecked()   ? TMaxMinMode::Positive
                             : MinButt->isChecked() ? TMaxMinMode::Negative
                                                    : TMaxMinMode::Both;
    TableRows = CollectMaxMinRows(viewer->Data.CurrentImage, viewer->Data.VoxelCoords, VoxelCount, VoxelThreshold, mode);
    // RowCount counts data rows only, not the header.
    RowCount = static_cast<int32_t>(TableRows.size());
    ListBox1->clear();
    ListBox1->addItem(QString::fromStdString(MaxMinHeader));
    // If a row fails to format, filling stops there and the rows already added stay in the list.
    try {
        for (const TMaxMinRow& r : TableRows) ListBox1->addItem(QString::fromStdString(MaxMinLine(r)));
    } catch (const StmxError& e) {
        ShowError(e.what());
    }
}

void TfMaxMin3::SaveClick() {
    // The count includes the header, so a list holding only the header still saves.
    if (ListBox1->count() == 0) {
        ShowWarning("List Box is empty");
        return;
    }
    TFileChoice c;
    c.Title = "Save supra-threshold voxels";
    c.DefaultExt = "csv";
    c.Filter = "comma separated values (*.csv)|*.csv|text file (*.txt)|*.txt|all files (*.*)|*.*";
    std::string name;
    if (!UI().ChooseSaveFile(c, name)) return;
    // When another job is running, the chosen file is dropped without a message.
    if (JobRunning()) return;
    // A job of its own: its commit may wait, with Stop and Abort.
    TJobGuard guard(&main_);
    try {
        // Throws before anything is written if the name would overwrite one of the session's input
        // files.
        RefuseOutputReplacingInput(name, SessionFiles(main_.Session));
        TTextWriter out(name);
        for (int i = 0; i < ListBox1->count(); ++i) out.Line(ListBox1->item(i)->text().toStdString());
        // Any failure, including one while committing, is reported as a job end message.
        out.Commit();
    } catch (const std::exception& e) {
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
    }
}

void TfMaxMin3::ClearClick() { ListBox1->clear(); }

void TfMaxMin3::ListBox1DblClick() {
    const int index = ListBox1->currentRow();
    TSliceViewer* viewer = main_.SliceViewer;
    // Row 0 is the header. Rows past TableRows, and the -1 returned when no row is current, are
    // ignored.
    if (index < 1 || index > static_cast<int>(TableRows.size()) || !viewer) return;
    const TMaxMinRow& r = TableRows[static_cast<size_t>(index - 1)];
    int32_t x = 0, y = 0, z = 0;
    // A coordinate that cannot be rounded stays 0.
    TryRoundToInt32(r.X, x);
    TryRoundToInt32(r.Y, y);
    TryRoundToInt32(r.Z, z);
    viewer->Data.CursorMm[0] = x;
    viewer->Data.CursorMm[1] = y;
    viewer->Data.CursorMm[2] = z;
    // The millimetre cursor is converted to a grid index before the slices are drawn and the
    // cursor spin controls are updated.
    viewer->CursorToGridIndex();
    viewer->DrawSlices();
    viewer->SyncCursorUpDowns();
}
