/*
 * Builds the three ROI pages of the utilities window and the helpers they share. Each page gathers
 * names through single-file fields, where a drop also proposes an output base. On Go, each page
 * checks its inputs in turn and rewrites the output field into its base. It then copies its
 * Engines table and passes one maker call to RunRoiJob, which runs the call under a job guard and
 * shows how it ended. Page 12 also keeps state_: Brodmann areas move from the left and right lists
 * into per-ROI bit sets, and Delete moves them back. DefaultRoiEngines returns a table that holds
 * the real makers.
 */
#include "uRoiPages.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "BinaryInput.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uGetValModal.h"
#include "uInitDir01.h"
#include "uPageKit.h"
#include "uRoiMakers.h"

namespace {
// Message texts shared by the three pages; RoiOutputCaption is also used as the title of the save
// dialog that picks an output base.
const char* const RoiOutputCaption = "Output files with ROIs (don't specify extension)";
const char* const MatrixHint = "Drop here an sTOMIRA transformation matrix (*.spinv) file";
const char* const CantReadMatrix = "Can't read input file with sTOMIRA transformation matrix";
const char* const CantCreateRois = "Can't create file for ROIs";
const char* const SetRoiCount = "Set number of ROIs to some value greater than zero";

QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QRadioButton* MakeRadio(const QString& name, const QString& caption, QWidget* parent) {
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    return r;
}

// The note is read-only and does not follow links; its minimum height of 120 keeps it visible in
// the lower row of its page.
QTextBrowser* MakeNote(const QString& name, QWidget* parent) {
    auto* t = new QTextBrowser(parent);
    t->setObjectName(name);
    t->setReadOnly(true);
    t->setOpenLinks(false);
    t->setMinimumHeight(120);
    return t;
}

// "Change output file name" of the three pages.
void ChangeOutputBase(TShellBrowser* browser, TLabeledEdit* field) {
    // In SaveDialog2, filter entry 2 (1-based) is "All files (*.*)", and there is no default
    // extension, so the typed name comes back unchanged before RoiOutputBase turns it into a base.
    TFileChoice choice = SaveDialog2(2, RoiOutputCaption, "");
    // The dialog starts in the folder currently shown in the shell tree.
    choice.InitialDir = browser->TreeFolder();
    std::string name;
    // A cancelled dialog leaves the field as it was.
    if (!UI().ChooseSaveFile(choice, name)) return;
    field->setText(QStr(RoiOutputBase(name)));
}

// The output check of the Go buttons: the field becomes its base, which must
// be creatable.
bool TakeOutputBase(TLabeledEdit* field, std::string& base) {
    // An empty field is refused with NoOutputNameReason as the reason, before any base is derived.
    const std::string text = StdStr(field->text());
    if (text.empty()) {
        ShowWarning(WithReason(CantCreateRois, NoOutputNameReason));
        return false;
    }
    base = RoiOutputBase(text);
    // The field is rewritten with the base even when the create check below fails, so the user
    // sees the exact name that was tested and would be passed to the maker.
    field->setText(QStr(base));
    std::string reason;
    // The base itself is tested; the reason that CanCreateFile fills in becomes part of the
    // warning.
    if (!CanCreateFile(base, &reason)) {
        ShowWarning(WithReason(CantCreateRois, reason));
        return false;
    }
    return true;
}

// Runs one ROI maker with the job's progress (no window: its events run
// while the job holds the program; a commit that waits shows it, with Stop
// and Abort); its errors end the job with their message, a Stop read in its
// commit with the Stop's (its files removed).
void RunRoiJob(TShellBrowser* browser, const std::function<void(TProgress&)>& job) {
    // The guard lives until the function returns, so the refresh and the end message below also
    // run while the job window is held.
    TJobGuard guard(browser->JobWindow());
    // A normal return reports "Finished" as information. Any std::exception replaces both the text
    // and the kind through JobEndMessageOf and JobEndKindOf; other exception types are not caught
    // here.
    std::string message = "Finished";
    TMessageKind kind = TMessageKind::Information;
    try {
        job(browser->JobProgress());
    } catch (const std::exception& e) {
        message = JobEndMessageOf(e);
        kind = JobEndKindOf(e);
    }
    // The shell views are refreshed after success and after failure alike, so files that were
    // written or removed show up.
    browser->RefreshButtClick();
    ShowJobEndMessage(message, kind);
}

// The page gets a margin-free outer layout that holds one group box. The returned layout belongs
// to that box, which is why the callers reach the box through parentWidget().
QVBoxLayout* PageBox(QWidget* page, const QString& name, const QString& caption) {
    auto* box = new QGroupBox(caption, page);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    return new QVBoxLayout(box);
}
}  // namespace

// Each slot gets the maker of the same name. The pages call the makers only through a copy of such
// a table, never directly.
TRoiEngines DefaultRoiEngines() {
    TRoiEngines e;
    e.SingleVoxel = MakeRoisSingleVoxel;
    e.NearestSeed = MakeRoisNearestSeed;
    e.Radius = MakeRoisRadius;
    e.FromBrodmannAreas = MakeRoisFromBrodmannAreas;
    e.FromUserCsv = MakeRoisFromUserCsv;
    e.WriteBlankCsv = WriteBlankRoiCsv;
    return e;
}

std::string RoiOutputBase(const std::string& name) { return ChangeFileExt(name, "."); }

// Zero-pads one-digit numbers: 7 gives "07" and 12 gives "12". Padded texts sort in numeric order
// in the sorted lists, and SelectedRoi reads back exactly two digits.
std::string AreaItem(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Bit n marks right area n, and bit n + LastBrodmannArea marks left area n. For example, ROI 3
// holding bits 4 and 4 + LastBrodmannArea gives "ROI-03: 4R 4L". Areas are listed in ascending
// order, with R before L for the same area.
std::string RoiLine(int k, const TAreaSet& set) {
    std::string line = "ROI-" + AreaItem(k) + ":";
    for (int n = 1; n <= LastBrodmannArea; ++n) {
        if (set.test(static_cast<size_t>(n))) line += " " + std::to_string(n) + "R";
        if (set.test(static_cast<size_t>(n + LastBrodmannArea))) line += " " + std::to_string(n) + "L";
    }
    return line;
}

// Each area whose bit n is set in brodmannSet is offered once on each side. Every ROI set from 0
// to MaxAreaRois is cleared, so roiBaSets needs MaxAreaRois + 1 entries; index 0 is never used by
// the 1-based ROIs.
void FillBaLists(QListWidget* left, QListWidget* right, const TAreaSet& brodmannSet, TAreaSet* roiBaSets) {
    left->clear();
    right->clear();
    for (int n = 1; n <= LastBrodmannArea; ++n)
        if (brodmannSet.test(static_cast<size_t>(n))) {
            left->addItem(QStr(AreaItem(n)));
            right->addItem(QStr(AreaItem(n)));
        }
    for (int k = 0; k <= MaxAreaRois; ++k) roiBaSets[k].reset();
}

// ---------------------------------------------------------------- page 11

TRoiMaker1Page::TRoiMaker1Page(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("RoiMaker1Page");
    QVBoxLayout* boxLayout = PageBox(this, "RoiMaker1Box", "ROIs from seed points");
    QWidget* box = boxLayout->parentWidget();
    FnRoiSeedsTxt = new TSingleFileField(browser, "FnRoiSeedsTxt", "Input file with coordinates for the ROI seed points",
                                         "Drop file here (text file, same format as an electrode coordinates file)",
                                         box);
    FnTMroiTxt = new TSingleFileField(browser, "FnTMroiTxt", "Input file with transformation matrix (optional)",
                                      MatrixHint, box);
    FnRoiOut1Txt = new TLabeledEdit("FnRoiOut1Txt", RoiOutputCaption, box);
    // Dropping a seeds file proposes an output base from its name; the change button can replace
    // it later.
    FnRoiSeedsTxt->OnDropped = [this](const QString& path) {
        FnRoiOut1Txt->setText(QStr(RoiOutputBase(StdStr(path))));
    };
    ClrSeedsFN1butt = MakeButton("ClrSeedsFN1butt", "Clear all names", box);
    ClrRoiFN1butt = MakeButton("ClrRoiFN1butt", "Change output file name", box);

    auto* methodBox = new QGroupBox("Select method for defining the ROIs from the seed points : ", box);
    methodBox->setObjectName("RoiMethodBox");
    SingleButt = MakeRadio("SingleButt", "Single nearest voxel", methodBox);
    SingleButt->setChecked(true);
    AllButt = MakeRadio("AllButt", "All nearest voxels", methodBox);
    RadiusButt = MakeRadio("RadiusButt", "All voxels within a specified radius", methodBox);
    // The group keeps exactly one of the three methods checked; GoButt10Click reads whichever one
    // it is.
    auto* methods = new QButtonGroup(methodBox);
    for (QRadioButton* r : {SingleButt, AllButt, RadiusButt}) methods->addButton(r);
    RadiusRoi1txt = new TLabeledEdit("RadiusRoi1txt", "All voxels within a radius of (mm):", methodBox);
    RadiusRoi1txt->SetHint("Type in value");
    RadiusRoi1txt->Edit->setMaximumWidth(120);
    // The radius field shows only while RadiusButt is checked; RadiusButtClick switches it.
    RadiusRoi1txt->hide();
    auto* methodLayout = new QVBoxLayout(methodBox);
    for (QRadioButton* r : {SingleButt, AllButt, RadiusButt}) methodLayout->addWidget(r);
    methodLayout->addWidget(RadiusRoi1txt);
    methodLayout->addStretch(1);

    RichEditRoi = MakeNote("RichEditRoi", box);
    GoButt10 = MakeButton("GoButt10", "Go", box);
    GoButt10->setMinimumSize(120, 36);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClrSeedsFN1butt);
    buttons->addWidget(ClrRoiFN1butt);
    buttons->addStretch(1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(methodBox);
    lower->addWidget(RichEditRoi, 1);
    boxLayout->addWidget(FnRoiSeedsTxt);
    boxLayout->addWidget(FnTMroiTxt);
    boxLayout->addWidget(FnRoiOut1Txt);
    boxLayout->addLayout(buttons);
    boxLayout->addLayout(lower, 1);
    boxLayout->addWidget(GoButt10, 0, Qt::AlignRight);

    connect(ClrSeedsFN1butt, &QPushButton::clicked, this, &TRoiMaker1Page::ClrSeedsFN1buttClick);
    connect(ClrRoiFN1butt, &QPushButton::clicked, this, &TRoiMaker1Page::ClrRoiFN1buttClick);
    // All three radios call RadiusButtClick, so picking another method hides the radius field
    // again.
    for (QRadioButton* r : {SingleButt, AllButt, RadiusButt})
        connect(r, &QRadioButton::clicked, this, &TRoiMaker1Page::RadiusButtClick);
    connect(GoButt10, &QPushButton::clicked, this, &TRoiMaker1Page::GoButt10Click);
}

void TRoiMaker1Page::ClrSeedsFN1buttClick() {
    FnRoiSeedsTxt->setText(QString());
    FnTMroiTxt->setText(QString());
    FnRoiOut1Txt->setText(QString());
}

void TRoiMaker1Page::ClrRoiFN1buttClick() { ChangeOutputBase(browser_, FnRoiOut1Txt); }

void TRoiMaker1Page::RadiusButtClick() { RadiusRoi1txt->setVisible(RadiusButt->isChecked()); }

void TRoiMaker1Page::GoButt10Click() {
    // A Go pressed while a job is running is ignored.
    if (JobRunning()) return;
    const std::string seeds = StdStr(FnRoiSeedsTxt->text());
    const std::string matrix = StdStr(FnTMroiTxt->text());
    if (!FileExistsNonEmpty(seeds)) {
        ShowWarning(NamedFileRefusal("Can't read input file with seeds for the ROIs", seeds));
        return;
    }
    // The matrix is optional here: an empty field skips the check and reaches the maker as "".
    if (!matrix.empty() && !FileExistsNonEmpty(matrix)) {
        ShowWarning(NamedFileRefusal(CantReadMatrix, matrix));
        return;
    }
    std::string base;
    // This runs before the radius check, so a bad radius still leaves the field rewritten with its
    // base.
    if (!TakeOutputBase(FnRoiOut1Txt, base)) return;
    long double radius = 0;
    if (RadiusButt->isChecked()) {
        // The text is trimmed and must parse to a value above 0; "0", "-2" or text that is not a
        // number is refused, and a NaN also fails the !(radius > 0) test.
        if (!ParseNumber(TrimBlanks(StdStr(RadiusRoi1txt->text())), radius) || !(radius > 0)) {
            ShowWarning("Incorrect radius");
            return;
        }
    }
    // RunRoiJob calls the lambda before it returns, so capturing this copy and the locals by
    // reference keeps them valid for the whole job.
    const TRoiEngines engines = Engines;
    if (SingleButt->isChecked())
        RunRoiJob(browser_, [&](TProgress& p) { engines.SingleVoxel(p, seeds, matrix, base); });
    else if (AllButt->isChecked())
        RunRoiJob(browser_, [&](TProgress& p) { engines.NearestSeed(p, seeds, matrix, base); });
    else
        RunRoiJob(browser_, [&](TProgress& p) { engines.Radius(p, seeds, matrix, base, radius); });
}

// ---------------------------------------------------------------- page 12

TRoiMaker2Page::TRoiMaker2Page(TShellBrowser* browser, TRoiAreaState state, QWidget* parent)
    : QWidget(parent), browser_(browser), state_(state) {
    setObjectName("RoiMaker2Page");
    QVBoxLayout* boxLayout = PageBox(this, "RoiMaker2Box", "ROIs from Brodmann areas");
    QWidget* box = boxLayout->parentWidget();
    NroibaButt = MakeButton("NroibaButt", "Number of ROIs (click here to change) = 0", box);

    // Creates a group holding a sorted, single-selection list and stores the list through the
    // reference. Because of the sorting, areas returned by Delete fall back into numeric order.
    auto listBox = [box](const QString& name, const QString& caption, QListWidget*& list) {
        auto* group = new QGroupBox(caption, box);
        group->setObjectName(name + "Box");
        list = new QListWidget(group);
        list->setObjectName(name);
        list->setSortingEnabled(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        auto* l = new QVBoxLayout(group);
        l->addWidget(list, 1);
        return group;
    };
    QGroupBox* leftBox = listBox("ListBAleft", "Left Brodmann areas : ", ListBAleft);
    QGroupBox* rightBox = listBox("ListBAright", "Right Brodmann areas : ", ListBAright);
    QGroupBox* roisBox = listBox("RoisList", "ROIs : ", RoisList);
    RoisList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    leftBox->setMaximumWidth(180);
    rightBox->setMaximumWidth(180);
    AddBAleft = MakeButton("AddBAleft", "Add", leftBox);
    AddBAleft->setToolTip("Add left Brodmann area");
    AddBAleft->setStatusTip("Add left Brodmann area");
    leftBox->layout()->addWidget(AddBAleft);
    AddBAright = MakeButton("AddBAright", "Add", rightBox);
    AddBAright->setToolTip("Add right Brodmann area");
    AddBAright->setStatusTip("Add right Brodmann area");
    rightBox->layout()->addWidget(AddBAright);
    DelBAright = MakeButton("DelBAright", "Delete", roisBox);
    DelBAright->setToolTip("Clear all BAs from the selected ROI");
    DelBAright->setStatusTip("Clear all BAs from the selected ROI");
    ClrRoi3Butt = MakeButton("ClrRoi3Butt", "Clear all && start again", roisBox);
    auto* roiButtons = new QHBoxLayout;
    roiButtons->addWidget(DelBAright);
    roiButtons->addWidget(ClrRoi3Butt);
    roiButtons->addStretch(1);
    // The lambda gave each group a QVBoxLayout, so this cast matches the real layout type.
    static_cast<QVBoxLayout*>(roisBox->layout())->addLayout(roiButtons);

    FnTMroi3Txt = new TSingleFileField(browser, "FnTMroi3Txt", "Input file with transformation matrix (optional)",
                                       MatrixHint, box);
    FnRoiOut3Txt = new TLabeledEdit("FnRoiOut3Txt", RoiOutputCaption, box);
    // On this page the matrix is the only dropped file, so its name proposes the output base.
    FnTMroi3Txt->OnDropped = [this](const QString& path) {
        FnRoiOut3Txt->setText(QStr(RoiOutputBase(StdStr(path))));
    };
    ClrRoiFN3butt = MakeButton("ClrRoiFN3butt", "Change output file name", box);
    auto* voxelBox = new QGroupBox("Voxels to be used for the ROIs : ", box);
    voxelBox->setObjectName("RoiVoxelsBox");
    SingleButt3 = MakeRadio("SingleButt3", "Single voxel at ROI centroid", voxelBox);
    SingleButt3->setChecked(true);
    AllButt3 = MakeRadio("AllButt3", "All voxels", voxelBox);
    auto* voxelGroup = new QButtonGroup(voxelBox);
    voxelGroup->addButton(SingleButt3);
    voxelGroup->addButton(AllButt3);
    auto* voxelLayout = new QVBoxLayout(voxelBox);
    voxelLayout->addWidget(SingleButt3);
    voxelLayout->addWidget(AllButt3);
    voxelLayout->addStretch(1);
    RichEditRoi3 = MakeNote("RichEditRoi3", box);
    GoButt11 = MakeButton("GoButt11", "Go", box);
    GoButt11->setMinimumSize(120, 36);

    auto* lists = new QHBoxLayout;
    lists->addWidget(leftBox);
    lists->addWidget(rightBox);
    lists->addWidget(roisBox, 1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(voxelBox);
    lower->addWidget(RichEditRoi3, 1);
    boxLayout->addWidget(NroibaButt, 0, Qt::AlignLeft);
    boxLayout->addLayout(lists, 2);
    boxLayout->addWidget(FnTMroi3Txt);
    boxLayout->addWidget(FnRoiOut3Txt);
    boxLayout->addWidget(ClrRoiFN3butt, 0, Qt::AlignLeft);
    boxLayout->addLayout(lower, 1);
    boxLayout->addWidget(GoButt11, 0, Qt::AlignRight);

    connect(NroibaButt, &QPushButton::clicked, this, &TRoiMaker2Page::NroibaButtClick);
    connect(AddBAleft, &QPushButton::clicked, this, &TRoiMaker2Page::AddBAleftClick);
    connect(AddBAright, &QPushButton::clicked, this, &TRoiMaker2Page::AddBArightClick);
    connect(DelBAright, &QPushButton::clicked, this, &TRoiMaker2Page::DelBArightClick);
    connect(ClrRoi3Butt, &QPushButton::clicked, this, &TRoiMaker2Page::ClrRoi3ButtClick);
    connect(ClrRoiFN3butt, &QPushButton::clicked, this, &TRoiMaker2Page::ClrRoiFN3buttClick);
    connect(GoButt11, &QPushButton::clicked, this, &TRoiMaker2Page::GoButt11Click);
}

void TRoiMaker2Page::FillBaLists() {
    ::FillBaLists(ListBAleft, ListBAright, state_.BrodmannSet, state_.RoiBaSets);
}

void TRoiMaker2Page::ShowCount() {
    NroibaButt->setText("Number of ROIs (click here to change) = " + QString::number(state_.RoiCount));
}

int TRoiMaker2Page::SelectedRoi() const {
    QListWidgetItem* item = RoisList->currentItem();
    // Returns 0 when no row is selected, which the callers treat as "no target ROI".
    if (!item || !item->isSelected()) return 0;
    // Lines start "ROI-nn:".
    return item->text().mid(4, 2).toInt();
}

// Rebuilds every line from state_. Row selectRoi - 1 holds that ROI because the zero-padded lines
// sort in ROI order; a 0 selects nothing.
void TRoiMaker2Page::RebuildRoiLines(int selectRoi) {
    RoisList->clear();
    for (int k = 1; k <= state_.RoiCount; ++k) RoisList->addItem(QStr(RoiLine(k, state_.RoiBaSets[k])));
    if (selectRoi >= 1 && selectRoi <= state_.RoiCount) RoisList->setCurrentRow(selectRoi - 1);
}

void TRoiMaker2Page::NroibaButtClick() {
    // Confirmation is asked only when ROIs already exist. A new count between 0 and MaxAreaRois
    // clears every set through FillBaLists, restores all areas to both lists, and lists the new
    // ROIs empty with none selected.
    if (state_.RoiCount > 0 && !UI().Confirm("This will restart your ROI definitions. Continue?")) return;
    state_.RoiCount = GetIntValueModal("Number of ROIs", "(1...84)", 0, 0, MaxAreaRois);
    ShowCount();
    RoisList->clear();
    FillBaLists();
    RebuildRoiLines(0);
}

// Setting a bit that is already set changes nothing. The ROI is selected again so that more areas
// can be added to it at once.
void TRoiMaker2Page::AddBaToRoi(int bit) {
    const int roi = SelectedRoi();
    if (roi < 1) return;
    state_.RoiBaSets[roi].set(static_cast<size_t>(bit));
    RebuildRoiLines(roi);
}

// The checks run in order: a count must be set, a ROI must be selected, the list must not be empty
// (returns silently) and an area must be selected.
void TRoiMaker2Page::AddArea(QListWidget* list, bool left) {
    if (state_.RoiCount == 0) {
        ShowWarning(SetRoiCount);
        return;
    }
    if (SelectedRoi() == 0) {
        ShowWarning("Select your target ROI");
        return;
    }
    if (list->count() == 0) return;
    QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) {
        ShowWarning("Select a Brodmann area");
        return;
    }
    const int row = list->row(item);
    const int n = item->text().toInt();
    // A left area goes to bit n + LastBrodmannArea and a right area to bit n, matching RoiLine.
    AddBaToRoi(left ? n + LastBrodmannArea : n);
    // Removing the area from its list lets each area join at most one ROI per side. The next row
    // stays selected: taking row 2 of 3 selects the new row 2, and taking row 2 of 2 selects row
    // 1.
    delete list->takeItem(row);
    if (list->count() > 0) list->setCurrentRow(std::min(row, list->count() - 1));
}

void TRoiMaker2Page::AddBAleftClick() { AddArea(ListBAleft, true); }
void TRoiMaker2Page::AddBArightClick() { AddArea(ListBAright, false); }

void TRoiMaker2Page::DelBArightClick() {
    if (state_.RoiCount == 0) {
        ShowWarning(SetRoiCount);
        return;
    }
    const int roi = SelectedRoi();
    if (roi == 0) {
        ShowWarning("Select your target ROI");
        return;
    }
    TAreaSet& set = state_.RoiBaSets[roi];
    if (set.none()) {
        ShowWarning("The selectd ROI has no BAs to delete");
        return;
    }
    // Every area of the ROI returns to the list of its side; for example, bit 5 adds "05" to
    // ListBAright, and bit 5 + LastBrodmannArea adds "05" to ListBAleft.
    for (int n = 1; n <= LastBrodmannArea; ++n) {
        if (set.test(static_cast<size_t>(n))) ListBAright->addItem(QStr(AreaItem(n)));
        if (set.test(static_cast<size_t>(n + LastBrodmannArea))) ListBAleft->addItem(QStr(AreaItem(n)));
    }
    set.reset();
    RebuildRoiLines(roi);
}

void TRoiMaker2Page::ClrRoi3ButtClick() {
    // After confirmation the count drops to 0, every set is cleared and both area lists are
    // refilled.
    if (!UI().Confirm("Sure you want to clear all?")) return;
    state_.RoiCount = 0;
    ShowCount();
    RoisList->clear();
    FillBaLists();
}

void TRoiMaker2Page::ClrRoiFN3buttClick() { ChangeOutputBase(browser_, FnRoiOut3Txt); }

void TRoiMaker2Page::GoButt11Click() {
    if (JobRunning()) return;
    const std::string matrix = StdStr(FnTMroi3Txt->text());
    if (!matrix.empty() && !FileExistsNonEmpty(matrix)) {
        ShowWarning(NamedFileRefusal(CantReadMatrix, matrix));
        return;
    }
    std::string base;
    if (!TakeOutputBase(FnRoiOut3Txt, base)) return;
    // The output base is taken, and its field rewritten, before the ROI checks, so a refusal below
    // leaves the base in place.
    if (state_.RoiCount == 0) {
        ShowWarning(SetRoiCount);
        return;
    }
    // Every ROI from 1 to the count must hold at least one area; the first empty one is named in
    // the warning.
    for (int k = 1; k <= state_.RoiCount; ++k)
        if (state_.RoiBaSets[k].none()) {
            ShowWarning("ROI number " + std::to_string(k) + " is empty.");
            return;
        }
    // Copies sets 1 to RoiCount, skipping unused index 0, so sets[0] is ROI 1; a count of 3 copies
    // RoiBaSets[1] to RoiBaSets[3].
    const std::vector<TAreaSet> sets(state_.RoiBaSets + 1, state_.RoiBaSets + 1 + state_.RoiCount);
    const int count = state_.RoiCount;
    // Checked: the single voxel at each ROI centroid; otherwise all voxels.
    const bool single = SingleButt3->isChecked();
    const TRoiEngines engines = Engines;
    RunRoiJob(browser_, [&](TProgress& p) { engines.FromBrodmannAreas(p, count, sets, single, matrix, base); });
}

// ---------------------------------------------------------------- page 13

TRoiMaker3Page::TRoiMaker3Page(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("RoiMaker3Page");
    QVBoxLayout* boxLayout = PageBox(this, "RoiMaker3Box", "ROIs from a user-defined ROI table");
    QWidget* box = boxLayout->parentWidget();
    UserRoiFn = new TSingleFileField(browser, "UserRoiFn", "Input ROI-definitions file (*-ROI.csv)", "Drop file here",
                                     box);
    TmRoiFn5 = new TSingleFileField(browser, "TmRoiFn5", "Input file with transformation matrix", MatrixHint, box);
    FnRoiOut5 = new TLabeledEdit("FnRoiOut5", RoiOutputCaption, box);
    // Dropping the ROI-definitions file proposes the output base from its name.
    UserRoiFn->OnDropped = [this](const QString& path) { FnRoiOut5->setText(QStr(RoiOutputBase(StdStr(path)))); };
    ClrRoi5 = MakeButton("ClrRoi5", "Clear all names", box);
    ChngRoi5 = MakeButton("ChngRoi5", "Change output file name", box);
    ExportRois5 = MakeButton("ExportRois5", "Export a blank ROI-definitions file", box);
    RichEditRoi5 = MakeNote("RichEditRoi5", box);
    GoRoi5 = MakeButton("GoRoi5", "Go", box);
    GoRoi5->setMinimumSize(120, 36);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClrRoi5);
    buttons->addWidget(ChngRoi5);
    buttons->addStretch(1);
    buttons->addWidget(ExportRois5);
    boxLayout->addWidget(UserRoiFn);
    boxLayout->addWidget(TmRoiFn5);
    boxLayout->addWidget(FnRoiOut5);
    boxLayout->addLayout(buttons);
    boxLayout->addWidget(RichEditRoi5, 1);
    boxLayout->addWidget(GoRoi5, 0, Qt::AlignRight);

    connect(ClrRoi5, &QPushButton::clicked, this, &TRoiMaker3Page::ClrRoi5Click);
    connect(ChngRoi5, &QPushButton::clicked, this, &TRoiMaker3Page::ChngRoi5Click);
    connect(ExportRois5, &QPushButton::clicked, this, &TRoiMaker3Page::ExportRois5Click);
    connect(GoRoi5, &QPushButton::clicked, this, &TRoiMaker3Page::GoRoi5Click);
}

void TRoiMaker3Page::ClrRoi5Click() {
    UserRoiFn->setText(QString());
    TmRoiFn5->setText(QString());
    FnRoiOut5->setText(QString());
}

void TRoiMaker3Page::ChngRoi5Click() { ChangeOutputBase(browser_, FnRoiOut5); }

void TRoiMaker3Page::ExportRois5Click() {
    if (JobRunning()) return;
    // In SaveDialog1, entry 4 is "Blank User-Defined ROIs (*.csv)", with "csv" as the default
    // extension.
    TFileChoice choice = SaveDialog1(4, "Save a blank User-Defined ROIs file", "csv");
    choice.InitialDir = browser_->TreeFolder();
    std::string chosen;
    if (!UI().ChooseSaveFile(choice, chosen)) return;
    // The name written gets the .csv extension whatever extension was typed.
    const std::string name = ChangeFileExt(chosen, ".csv");
    // The dialog asked about the name chosen; another name that exists is asked about here.
    if (name != chosen && FileExistsNonEmpty(name) && !UI().Confirm(name + " exists. Replace it?")) return;
    TJobGuard guard(browser_->JobWindow());  // its commit may wait, with Stop
    try {
        Engines.WriteBlankCsv(name);
    } catch (const std::exception& e) {
        browser_->RefreshButtClick();
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
        return;
    }
    browser_->RefreshButtClick();
}

void TRoiMaker3Page::GoRoi5Click() {
    if (JobRunning()) return;
    const std::string csv = StdStr(UserRoiFn->text());
    const std::string matrix = StdStr(TmRoiFn5->text());
    if (!FileExistsNonEmpty(csv)) {
        ShowWarning(NamedFileRefusal("Can't read Input User-defined ROIs file (*.CSV)", csv));
        return;
    }
    // Unlike pages 11 and 12, an empty matrix field is not skipped here: it goes to
    // FileExistsNonEmpty like any other name.
    if (!FileExistsNonEmpty(matrix)) {
        ShowWarning(NamedFileRefusal(CantReadMatrix, matrix));
        return;
    }
    std::string base;
    if (!TakeOutputBase(FnRoiOut5, base)) return;
    const TRoiEngines engines = Engines;
    RunRoiJob(browser_, [&](TProgress& p) { engines.FromUserCsv(p, csv, matrix, base); });
}
