#include "uPageKit.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include "UserInterface.h"
#include "uInitDir01.h"

// ---------------------------------------------------------------- help image

namespace {
constexpr int HelpIconSize = 32;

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
    if (!ShowHelpTopic(topic_)) UI().ShowMessage("Can't help");
}

void THelpImage::HelpImage1MouseDown() {
    const int grown = static_cast<int>(std::lround(HelpIconSize * 1.3));
    setFixedSize(grown, grown);
}

void THelpImage::HelpImage1MouseUp() { setFixedSize(HelpIconSize, HelpIconSize); }

void THelpImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    HelpImage1MouseDown();
    event->accept();
}

void THelpImage::mouseReleaseEvent(QMouseEvent* event) {
    bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    HelpImage1MouseUp();
    event->accept();
    if (click) HelpImageClick();
}

void THelpImage::leaveEvent(QEvent* event) {
    pressed_ = false;
    HelpImage1MouseUp();
    QLabel::leaveEvent(event);
}

// ---------------------------------------------------------------- drops

namespace {
// Drag-over of the pages: only the shell views are taken as sources.
bool HandleDragEvent(QEvent* event, const TShellBrowser& browser, bool listOnly,
                     const std::function<void(QObject*)>& drop) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        TDropSource src = browser.SourceOf(e->source());
        bool accept = listOnly ? src == TDropSource::List : src != TDropSource::Other;
        if (accept) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        e->setDropAction(Qt::CopyAction);
        e->accept();
        drop(e->source());
        return true;
    }
    default:
        return false;
    }
}
}  // namespace

void AddDroppedFiles(TShellBrowser& browser, QObject* source, QPlainTextEdit* memo, const QString& maskText,
                     bool includeSubfolders) {
    TDropSource src = browser.SourceOf(source);
    if (src == TDropSource::Other) return;
    std::vector<TShellItem> selection;
    std::string folder;
    if (src == TDropSource::List)
        selection = browser.ListSelection();
    else
        folder = browser.TreeFolder();
    AppendMemoLines(memo, DroppedFileNames(src, folder, selection, StdStr(maskText), includeSubfolders));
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
    Memo->viewport()->installEventFilter(this);
    Memo->installEventFilter(this);
    auto* memoLayout = new QVBoxLayout(MemoBox);
    memoLayout->setContentsMargins(4, 4, 4, 4);
    memoLayout->addWidget(Memo);
    if (!names.WorkMemo.isEmpty()) {
        WorkMemo = new QPlainTextEdit(this);
        WorkMemo->setObjectName(names.WorkMemo);
        WorkMemo->hide();
    }

    ClearButt = new QPushButton(names.ClearCaption, this);
    ClearButt->setObjectName(names.Clear);
    MaskTxt = new TLabeledEdit(names.Mask, "File mask", this, names.MaskDefault);
    SubfoldersChk = new QCheckBox("Include subfolders", this);
    SubfoldersChk->setObjectName(names.Subfolders);
    SubfoldersChk->setToolTip(names.SubfoldersHint);
    SubfoldersChk->setStatusTip(names.SubfoldersHint);
    Counter = new TLabeledEdit(names.Counter, "Number of lines", this, "0");
    Counter->Edit->setReadOnly(true);

    auto* side = new QVBoxLayout;
    side->addWidget(ClearButt);
    side->addWidget(MaskTxt);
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
        if (HandleDragEvent(event, *browser_, false, [this](QObject* s) { DropFrom(s); })) return true;
    return QWidget::eventFilter(watched, event);
}

void TFileListBox::DropFrom(QObject* source) {
    if (OnDrop)
        OnDrop(source);
    else
        AddDroppedFiles(*browser_, source, Memo, MaskTxt->text(), SubfoldersChk->isChecked());
}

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
        if (HandleDragEvent(event, *browser_, true, [this](QObject* s) { DropFrom(s); })) return true;
    return TLabeledEdit::eventFilter(watched, event);
}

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

void TMatrixFileField::AcceptName(const QString& path) {
    setText(path);
    if (path.contains("ROIspinv", Qt::CaseSensitive)) {
        setText(QString());
        UI().ShowMessage("Drop here a normal transformation matrix, no ROIs allowed here.");
        UI().ShowMessage("Use the module \"sTOMIRA to ROI\" to extract ROIs from sTOMIRA files.");
        return;
    }
    if (OnDropped) OnDropped(path);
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
const char* const TextFilter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
}  // namespace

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
