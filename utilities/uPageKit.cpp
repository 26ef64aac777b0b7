/*
 * Provides building blocks shared by the utility pages. These include a help icon that opens a
 * topic on click, a file-list box that fills itself from shell drops filtered by a mask,
 * single-file fields that take one dropped name, a check-list box that can wrap into columns, and
 * file-dialog descriptions. The RunListBatch overloads join a list box to a batch: they point row
 * highlighting at the list, refresh the browser, and hold the job window during the run. The drop
 * widgets route their drag events through event filters to HandleShellDragEvent, which calls their
 * DropFrom.
 */
#include "uPageKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "ShellDrops.h"
#include "UserInterface.h"
#include "uGroupBatch.h"
#include "uInitDir01.h"

// ---------------------------------------------------------------- help image

namespace {
constexpr int HelpIconSize = 32;

// The icon is drawn at twice the displayed size, and the label scales it down, so a 64-pixel
// pixmap is shown at 32 pixels. The question mark is two-thirds of the pixmap's height.
QPixmap HelpIcon() {
    QPixmap pm(HelpIconSize * 2, HelpIconSize * 2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 140), 3));
    p.setBrush(QColor(90, 150, 230));
    p.drawEllipse(QRectF(3, 3, pm.width() - 6, pm.height() - 6));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(pm.height() * 2 / 3);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, "?");
    return pm;
}
}  // namespace

THelpImage::THelpImage(const QString& name, const std::string& topic, QWidget* parent)
    : QLabel(parent), topic_(topic), icon_(HelpIcon()) {
    setObjectName(name);
    setToolTip("Explain");
    setStatusTip("Explain");
    setPixmap(icon_);
    setScaledContents(true);
    setFixedSize(HelpIconSize, HelpIconSize);
    setCursor(Qt::PointingHandCursor);
}

void THelpImage::HelpImageClick() {
    if (!ShowHelpTopic(topic_)) ShowError("Can't help");
}

void THelpImage::HelpImage1MouseDown() {
    if (!grows_) return;
    // When growing is on, a press enlarges the icon to lround(32 * 1.3) = 42 pixels until release
    // or leave.
    const int grown = static_cast<int>(std::lround(HelpIconSize * 1.3));
    setFixedSize(grown, grown);
}

void THelpImage::HelpImage1MouseUp() { setFixedSize(HelpIconSize, HelpIconSize); }

void THelpImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    HelpImage1MouseDown();
    event->accept();
}

// A click counts only when the press began on the label and the release falls inside it. OnClick,
// when set, replaces opening the help topic.
void THelpImage::mouseReleaseEvent(QMouseEvent* event) {
    bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    HelpImage1MouseUp();
    event->accept();
    if (click) {
        if (OnClick)
            OnClick();
        else
            HelpImageClick();
    }
}

// Leaving the label cancels the press, so a release that follows is not a click.
void THelpImage::leaveEvent(QEvent* event) {
    pressed_ = false;
    HelpImage1MouseUp();
    QLabel::leaveEvent(event);
}

// The hidden widget keeps its place in the layout, so its neighbours do not move when it is shown
// or hidden.
void KeepPlaceWhenHidden(QWidget* control) {
    QSizePolicy policy = control->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    control->setSizePolicy(policy);
}

// ---------------------------------------------------------------- file list box

TFileListBox::TFileListBox(TShellBrowser* browser, const TFileListNames& names, QWidget* parent)
    : QWidget(parent), browser_(browser) {
    setObjectName(names.Memo + "Box");
    MemoBox = new QGroupBox(names.MemoCaption, this);
    MemoBox->setObjectName(names.Memo + "Group");
    Memo = new QPlainTextEdit(MemoBox);
    Memo->setObjectName(names.Memo);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (!names.MemoHint.isEmpty()) {
        Memo->setToolTip(names.MemoHint);
        Memo->setStatusTip(names.MemoHint);
    }
    Memo->setAcceptDrops(true);
    Memo->viewport()->setAcceptDrops(true);
    // Drag-and-drop events arrive at the viewport of a QPlainTextEdit, not at the editor, so both
    // are filtered.
    Memo->viewport()->installEventFilter(this);
    Memo->installEventFilter(this);
    auto* memoLayout = new QVBoxLayout(MemoBox);
    memoLayout->setContentsMargins(4, 4, 4, 4);
    memoLayout->addWidget(Memo);
    // The hidden second memo is created only when it is named, and code must test it for null
    // before use.
    if (!names.WorkMemo.isEmpty()) {
        WorkMemo = new QPlainTextEdit(this);
        WorkMemo->setObjectName(names.WorkMemo);
        WorkMemo->hide();
    }

    ClearButt = new QPushButton(names.ClearCaption, this);
    ClearButt->setObjectName(names.Clear);
    QWidget* maskWidget;
    // With no mask entries, the mask is a free text edit. Otherwise it is a combo whose item data
    // holds the mask and whose caption is what the user sees.
    if (names.MaskEntries.empty()) {
        maskWidget = MaskTxt = new TLabeledEdit(names.Mask, "File mask", this, names.MaskDefault);
        if (!names.MaskHint.isEmpty()) MaskTxt->SetHint(names.MaskHint);
    } else {
        MaskCombo = new QComboBox(this);
        MaskCombo->setObjectName(names.Mask);
        for (const auto& [caption, mask] : names.MaskEntries) MaskCombo->addItem(caption, mask);
        MaskCombo->setCurrentIndex(0);
        if (!names.MaskHint.isEmpty()) {
            MaskCombo->setToolTip(names.MaskHint);
            MaskCombo->setStatusTip(names.MaskHint);
        }
        maskWidget = MaskCombo;
    }
    SubfoldersChk = new QCheckBox("Include subfolders", this);
    SubfoldersChk->setObjectName(names.Subfolders);
    SubfoldersChk->setToolTip(names.SubfoldersHint);
    SubfoldersChk->setStatusTip(names.SubfoldersHint);
    // The folder modes hide it; the column beside the list keeps its width.
    KeepPlaceWhenHidden(SubfoldersChk);
    Counter = new TLabeledEdit(names.Counter, "Number of lines", this, "0");
    Counter->Edit->setReadOnly(true);

    auto* side = new QVBoxLayout;
    side->addWidget(ClearButt);
    side->addWidget(maskWidget);
    side->addWidget(SubfoldersChk);
    side->addWidget(Counter);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MemoBox, 1);
    layout->addLayout(side);

    connect(Memo, &QPlainTextEdit::textChanged, this, &TFileListBox::UpdateCounter);
    connect(ClearButt, &QPushButton::clicked, this, &TFileListBox::ClearClick);
}

bool TFileListBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo || watched == Memo->viewport())
        if (HandleShellDragEvent(event, *browser_, false, [this](QObject* s) { DropFrom(s); })) return true;
    return QWidget::eventFilter(watched, event);
}

// lines is overwritten even when the result is false.
bool TFileListBox::ReadLines(const char* emptyMessage, std::vector<std::string>& lines) const {
    lines = LinesStd();
    if (lines.empty()) {
        ShowWarning(emptyMessage);
        return false;
    }
    return true;
}

QString TFileListBox::MaskText() const {
    if (MaskCombo) return MaskCombo->currentData().toString();
    return MaskTxt->text();
}

// In combo mode, a mask that matches no item's data leaves the current choice unchanged.
void TFileListBox::SetMaskText(const QString& mask) {
    if (MaskTxt) {
        MaskTxt->setText(mask);
        return;
    }
    int i = MaskCombo->findData(mask);
    if (i >= 0) MaskCombo->setCurrentIndex(i);
}

// OnDrop, when set, takes precedence. Folder mode adds folders and ignores the mask. Otherwise
// files are added, filtered by the current mask and the subfolder box.
void TFileListBox::DropFrom(QObject* source) {
    if (OnDrop) {
        OnDrop(source);
        return;
    }
    if (FolderMode) {
        AddDroppedFolders(*browser_, source, Memo);
        return;
    }
    AddDroppedFiles(*browser_, source, Memo, StdStr(MaskText()), SubfoldersChk->isChecked());
}

// Clearing the memo also fires textChanged, which recounts to the same 0.
void TFileListBox::ClearClick() {
    Counter->setText("0");
    Memo->clear();
    if (WorkMemo) WorkMemo->clear();
}

void TFileListBox::UpdateCounter() {
    Counter->setText(QString::number(MemoLines(Memo).size()));
    // Painted at once so that the count follows a long drop as it grows; no
    // events are processed here, so nothing else can start meanwhile.
    Counter->Edit->repaint();
}

// ---------------------------------------------------------------- list jobs

void RunListBatch(TShellBrowser& browser, TFileListBox* list, TFileBatch& batch, TBatchReport& report) {
    // The lambdas capture the list and the browser by reference, so both must outlive the batch
    // run.
    batch.Highlight = [list](int i) { list->Highlight(i); };
    batch.Refresh = [&browser] { browser.RefreshButtClick(); };
    // The guard holds the job window until the batch returns, and the report is replaced by the
    // result of this run.
    TJobGuard guard(browser.JobWindow());
    report = RunFileBatch(batch, browser.JobProgress());
}

void RunListBatch(TShellBrowser& browser, TFileListBox* list, TGroupBatch& batch, TBatchReport& report) {
    batch.Highlight = [list](int i) { list->Highlight(i); };
    batch.Refresh = [&browser] { browser.RefreshButtClick(); };
    TJobGuard guard(browser.JobWindow());
    report = RunGroupBatch(batch, browser.JobProgress());
}

// ---------------------------------------------------------------- single-file fields

TSingleFileField::TSingleFileField(TShellBrowser* browser, const QString& name, const QString& caption,
                                   const QString& hint, QWidget* parent)
    : TLabeledEdit(name, caption, parent), browser_(browser) {
    if (!hint.isEmpty()) SetHint(hint);
    Edit->setAcceptDrops(true);
    Edit->installEventFilter(this);
}

bool TSingleFileField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit)
        if (HandleShellDragEvent(event, *browser_, true, [this](QObject* s) { DropFrom(s); })) return true;
    return TLabeledEdit::eventFilter(watched, event);
}

// Only a drop from the browser's file list is taken, and only when it yields one non-empty name.
void TSingleFileField::DropFrom(QObject* source) {
    TDropSource src = browser_->SourceOf(source);
    if (src != TDropSource::List) return;
    std::string name = SingleDroppedName(src, browser_->ListSelection());
    if (name.empty()) return;
    AcceptName(QStr(name));
}

void TSingleFileField::AcceptName(const QString& path) {
    setText(path);
    if (OnDropped) OnDropped(path);
}

// A path containing "ROIspinv" (the test is case-sensitive) is rejected: the field is cleared, two
// warnings are shown, and OnDropped is not called.
void TMatrixFileField::AcceptName(const QString& path) {
    setText(path);
    if (path.contains("ROIspinv", Qt::CaseSensitive)) {
        setText(QString());
        ShowWarning("Drop here a normal transformation matrix, no ROIs allowed here.");
        ShowWarning("Use the module \"sTOMIRA to ROI\" to extract ROIs from sTOMIRA files.");
        return;
    }
    if (OnDropped) OnDropped(path);
}

// ---------------------------------------------------------------- check list box

TCheckListBox::TCheckListBox(const QString& name, int columns, QWidget* parent)
    : QListWidget(parent), columns_(columns < 1 ? 1 : columns) {
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    if (columns_ > 1) {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void TCheckListBox::AddItem(const QString& caption, bool checked) {
    auto* item = new QListWidgetItem(caption, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // Once a scroll width is set, new items take that fixed width, the same as the items
    // SetScrollWidth has already resized.
    if (scrollWidth_ > 0) item->setSizeHint(QSize(scrollWidth_, fontMetrics().height() + 4));
}

// An out-of-range index reads as unchecked, and SetChecked ignores it.
bool TCheckListBox::Checked(int index) const {
    const QListWidgetItem* it = item(index);
    return it && it->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool on) {
    if (QListWidgetItem* it = item(index)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TCheckListBox::SetAllChecked(bool on) {
    for (int i = 0; i < count(); ++i) SetChecked(i, on);
}

void TCheckListBox::SetItemEnabled(int index, bool on) {
    if (QListWidgetItem* it = item(index))
        it->setFlags(on ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
}

bool TCheckListBox::ItemEnabled(int index) const {
    const QListWidgetItem* it = item(index);
    return it && (it->flags() & Qt::ItemIsEnabled);
}

// A fixed item width makes wide lists scroll sideways. It applies to the existing items, and
// AddItem applies it to later ones.
void TCheckListBox::SetScrollWidth(int pixels) {
    scrollWidth_ = pixels;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(pixels, fontMetrics().height() + 4));
}

void TCheckListBox::ArrangeColumns() {
    if (columns_ < 2) return;
    // Each grid cell is an equal share of the viewport width; for example, 400 pixels over 4
    // columns gives cells 100 wide and RowHeight tall.
    const int width = viewport()->width() / columns_;
    if (width > 0) setGridSize(QSize(width, RowHeight()));
}

// The filter page uses this value to size its electrode list to show eight rows.
int TCheckListBox::RowHeight() const { return fontMetrics().height() + 6; }

void TCheckListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    ArrangeColumns();
}

// ---------------------------------------------------------------- dialogs

namespace {
TFileChoice DialogOf(const char* filter, int filterIndex, const std::string& title, const std::string& defaultExt,
                     bool overwritePrompt) {
    TFileChoice c;
    c.Filter = filter;
    c.FilterIndex = filterIndex;
    c.Title = title;
    c.DefaultExt = defaultExt;
    c.OverwritePrompt = overwritePrompt;
    return c;
}
// Each filter entry is a caption and a pattern, separated by "|".
const char* const TextFilter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
}  // namespace

// The save dialogs ask before overwriting an existing file; the open dialog does not.
TFileChoice SaveDialog1(int filterIndex, const std::string& title, const std::string& defaultExt) {
    return DialogOf(
        "All files (*.*)|*.*|Electrode coordinates (*.sxyz)|*.sxyz|Transformation matrix (*.spinv)|*.spinv|"
        "Blank User-Defined ROIs (*.csv)|*.csv",
        filterIndex, title, defaultExt, true);
}

TFileChoice OpenDialog1(int filterIndex, const std::string& title, const std::string& defaultExt) {
    return DialogOf(TextFilter, filterIndex, title, defaultExt, false);
}

TFileChoice SaveDialog2(int filterIndex, const std::string& title, const std::string& defaultExt) {
    return DialogOf(TextFilter, filterIndex, title, defaultExt, true);
}
