/*
 * Builds the "Folders and files" window: a toolbar, then a splitter holding the folder tree, the
 * filtered file list, and the List A and List B editors. The constructor creates the widgets,
 * binds tree and list through a TShellViewPair whose list model takes the filter's mask, connects
 * the handlers and ends with FormCreate, which needs all of them. FormCreate applies the default
 * layout first, and then the saved folder and layout from the last-folder file; FormDestroy writes
 * them back once. The event filter routes the splitter's resizes to FitPanes, which works from
 * wantedPanes_ (set by ApplyLayout and by splitter moves), and routes drags onto both lists to the
 * shared drop handling.
 */
#include "uTree3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <optional>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "MemoListGroup.h"
#include "MemoLines.h"
#include "SafeOutput.h"
#include "ShellDrops.h"
#include "ShellViewPair.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "ToolBarButtons.h"
#include "ToolBarRows.h"
#include "uEEGsignals.h"
#include "uGetValModal.h"
#include "uInitDir01.h"
#include "uProgressForm1.h"
#include "uTOMIRAexplorer.h"

namespace {

const char* const kTreeHint =
    "Drag&drop folders to List A or B (behavior highly dependent on \"Include subfolders\" option) ";
const char* const kListHint =
    "Double-click to open a file; drag&drop folders/files to List A,B (behavior highly dependent on \"Include "
    "subfolders\" option) ";

// The filter's entries: description and mask.
const std::pair<const char*, const char*> kFilters[] = {
    {"All files (*.*)", "*.*"},
    {"ERP files (*.txt)", "*.txt"},
    {"ERP files (*.asc)", "*.asc"},
    {"ERP files (*.erp)", "*.erp"},
    {"sTOMIRA files (*.stmx)", "*.stmx"},
    {"sTOMIRA files (*.stmx3)", "*.stmx3"},
    {"Cross-spectrum files (*.crss)", "*.crss"},
    {"Transformation matrix (*.spinv)", "*.spinv"},
    {"Electrode coordinates (*.sxyz)", "*.sxyz"},
};

}  // namespace

// Skips empty lines; the first non-empty line sets the extension, and the first one that differs,
// compared with case, ends the scan with Uniform false. So {"a.TXT", "b.TXT"} gives Kind 1,
// because the kind test ignores case, while {"a.txt", "", "b.TXT"} gives Uniform false and Kind 0.
TListKind ListFileKind(const std::vector<std::string>& lines) {
    TListKind r;
    int count = 0;
    std::string ext;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        ++count;
        const std::string e = ExtractFileExt(line);
        if (count == 1) {
            ext = e;
        } else if (e != ext) {
            r.Uniform = false;
            break;
        }
    }
    // Kind stays 0 for an empty list, a mixed list, or an extension outside the three groups.
    r.Empty = count == 0;
    if (r.Empty || !r.Uniform) return r;
    if (SameText(ext, ".txt") || SameText(ext, ".asc") || SameText(ext, ".erp"))
        r.Kind = 1;
    else if (SameText(ext, ".stmx") || SameText(ext, ".stmx3"))
        r.Kind = 2;
    else if (SameText(ext, ".crss"))
        r.Kind = 3;
    return r;
}

// The widgets are all created before FormCreate runs at the end, since it sets the buttons and the
// filter and applies a layout to the splitter.
TTreeForm::TTreeForm(TMainTOMIRAForm& main) : main_(main) {
    setObjectName("TreeForm");
    setWindowTitle("Folders and files");

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    RefreshButt = AddToolButton(ToolBar1, "RefreshButt", "Refresh", "Refresh folders/files");
    aveA = AddToolButton(ToolBar1, "aveA", "ave(A)", "Compute List A average");
    aveB = AddToolButton(ToolBar1, "aveB", "ave(B)", "Compute List B average");
    aveAminusB = AddToolButton(ToolBar1, "aveAminusB", "ave(A)-ave(B)", "Compute difference of averages (List A minus List B)");
    AplusBi = AddToolButton(ToolBar1, "AplusBi", "(Ai+Bi)/2", "Compute paired file by file average between List A and List B");
    AminusBi = AddToolButton(ToolBar1, "AminusBi", "(Ai-Bi)", "Compute paired file by file difference between List A and List B");
    IncldSubFlderChk = new QCheckBox("Include subfolders", ToolBar1);
    IncldSubFlderChk->setObjectName("IncldSubFlderChk");
    IncldSubFlderChk->setToolTip("Include subfolders during drag&drop");
    ToolBar1->addWidget(IncldSubFlderChk);
    NeButt = AddToolButton(ToolBar1, "NeButt", "NE=?", "Specify number of electrodes");
    NtButt = AddToolButton(ToolBar1, "NtButt", "NT=?", "Specify number of time frames");
    ToolButton4 = AddToolButton(ToolBar1, "ToolButton4", "Max", "Maximize window");
    DefaultLayout = AddToolButton(ToolBar1, "DefaultLayout", "DefaultLayout");
    HelpButt = AddToolButton(ToolBar1, "HelpButt", "Help");

    // The tree: folders only.
    Panel3 = new QWidget;
    Panel3->setObjectName("Panel3");
    Panel3->setMinimumWidth(50);
    ShellTreeView1 = new QTreeView(Panel3);
    ShellTreeView1->setObjectName("ShellTreeView1");
    auto* p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    p3->addWidget(ShellTreeView1);

    // The filter above the list of folders and files.
    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumWidth(50);
    FilterComboBox1 = new QComboBox(Panel1);
    FilterComboBox1->setObjectName("FilterComboBox1");
    // Each entry carries its mask as item data; FilterMask reads it back from the current entry.
    for (const auto& [caption, mask] : kFilters) FilterComboBox1->addItem(caption, QString(mask));
    ShellListView1 = new QTableView(Panel1);
    ShellListView1->setObjectName("ShellListView1");
    auto* p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    p1->addWidget(FilterComboBox1);
    p1->addWidget(ShellListView1, 1);
    TShellViewSetup shell;
    shell.TreeHint = kTreeHint;
    shell.ListHint = kListHint;
    // Name and size both in sight in the list's pane at the default layout.
    shell.NameColumnWidth = 110;
    // The list shows the files of the filter's mask (and all folders).
    shell.PrepareListModel = [this](QFileSystemModel* model) -> QAbstractProxyModel* {
        // Files that do not match are hidden rather than shown disabled; for "*.*" no name filter
        // is set, so every entry shows. The mask is read when this runs, not when the setup is
        // made, and no proxy model is added (nullptr).
        model->setNameFilterDisables(false);
        const std::string mask = FilterMask();
        if (mask != "*.*") model->setNameFilters({QStr(mask)});
        return nullptr;
    };
    // Made only after both views exist; the tree and list accessors below all go through it.
    shellViews_ = new TShellViewPair(ShellTreeView1, ShellListView1, shell, this);

    const TMemoListGroup listA = MakeMemoListGroup({"GroupBox1", "List A", "ClearA", "SortA", "NumLinesA", "MemoA"}, this);
    const TMemoListGroup listB = MakeMemoListGroup({"GroupBox2", "List B", "ClearB", "SortB", "NumLinesB", "MemoB"}, this);
    GroupBox1 = listA.Box;
    ClearA = listA.Clear;
    SortA = listA.Sort;
    NumLinesA = listA.Counter;
    MemoA = listA.Memo;
    GroupBox2 = listB.Box;
    ClearB = listB.Clear;
    SortB = listB.Sort;
    NumLinesB = listB.Counter;
    MemoB = listB.Memo;
    // The lists' bars wrap; each list is at least as wide as its widest
    // button (and so wider than the panes' 50 pixels).
    for (QToolBar* bar : {listA.Bar, listB.Bar}) {
        // Names each bar after its parent widget plus "Bar", e.g. "GroupBox1Bar".
        bar->setObjectName(bar->parentWidget()->objectName() + "Bar");
        new TWrappingToolBar(bar);
    }
    // Never shown: SortList only uses it as a buffer for the sorted lines.
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->hide();

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName("Splitter");
    // No pane can be dragged to zero width; the splitter keeps each at its minimum.
    Splitter->setChildrenCollapsible(false);
    for (QWidget* w : {Panel3, Panel1, static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2)})
        Splitter->addWidget(w);
    // Index 3 is List B, so room the splitter gains goes to it.
    Splitter->setStretchFactor(3, 1);
    // The splitter's resize events come through eventFilter to FitPanes.
    Splitter->installEventFilter(this);
    // A drag of a handle makes the new sizes the wanted ones, so later resizes keep them.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { wantedPanes_ = Splitter->sizes(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TWrappingToolBar(ToolBar1));
    layout->addWidget(Splitter, 1);

    // Handlers.
    connect(RefreshButt, &QToolButton::clicked, this, [this] { RefreshButtClick(); });
    connect(aveA, &QToolButton::clicked, this, [this] { aveAClick(); });
    connect(aveB, &QToolButton::clicked, this, [this] { aveBClick(); });
    connect(aveAminusB, &QToolButton::clicked, this, [this] { aveAminusBClick(); });
    connect(AplusBi, &QToolButton::clicked, this, [this] { AplusBiClick(); });
    connect(AminusBi, &QToolButton::clicked, this, [this] { AminusBiClick(); });
    connect(NeButt, &QToolButton::clicked, this, [this] { NeButtClick(); });
    connect(NtButt, &QToolButton::clicked, this, [this] { NtButtClick(); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(); });
    connect(DefaultLayout, &QToolButton::clicked, this, [this] { DefaultLayoutClick(); });
    connect(ClearA, &QToolButton::clicked, this, [this] { ClearAClick(); });
    connect(ClearB, &QToolButton::clicked, this, [this] { ClearBClick(); });
    connect(SortA, &QToolButton::clicked, this, [this] { SortAClick(); });
    connect(SortB, &QToolButton::clicked, this, [this] { SortBClick(); });
    connect(MemoA, &QPlainTextEdit::textChanged, this, [this] { MemoAChange(); });
    connect(MemoB, &QPlainTextEdit::textChanged, this, [this] { MemoBChange(); });
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, [this] { FilterComboBox1Change(); });
    connect(ShellListView1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { ShellListView1DblClick(i); });
    // Drag events on a scroll area arrive at its viewport, so both each editor and its viewport
    // are filtered.
    for (QObject* o : {static_cast<QObject*>(MemoA), static_cast<QObject*>(MemoA->viewport()),
                       static_cast<QObject*>(MemoB), static_cast<QObject*>(MemoB->viewport())})
        o->installEventFilter(this);
    // Minimised, the file tree window is hidden altogether.
    HideWhileMinimised();
    KeepMinimumSize();

    FormCreate();
}

// FormDestroy saves only once, so it does no harm if FormDestroy was already called before
// destruction.
TTreeForm::~TTreeForm() { FormDestroy(); }

// ---------------------------------------------------------------- shell browser

QObject* TTreeForm::ShellTree() const { return ShellTreeView1; }
QObject* TTreeForm::ShellList() const { return ShellListView1; }
std::string TTreeForm::TreeFolder() const { return shellViews_->TreeFolder(); }
std::vector<TShellItem> TTreeForm::ListSelection() const { return shellViews_->ListSelection(); }

QWidget* TTreeForm::JobWindow() { return &main_; }

// With no progress set through SetJobProgress, the progress window is used.
TProgress& TTreeForm::JobProgress() { return JobProgressOr(jobProgress_); }

// The path is cleaned (separators, "." and "..") first; a path that is not an existing folder
// returns false and leaves the views as they are.
bool TTreeForm::SetTreePath(const std::string& folder) {
    const QString path = QDir::cleanPath(QStr(folder));
    if (!QFileInfo(path).isDir()) return false;
    return shellViews_->SetTreePath(path);
}

// Needs at least one row, so a folder that is empty, or emptied by the filter, never counts as
// loaded.
bool TTreeForm::ListLoaded() const { return shellViews_->ListRead() && shellViews_->ListRowCount() > 0; }

std::vector<std::string> TTreeForm::ListedPaths() const {
    std::vector<std::string> paths;
    // Rows in the list model's order, each turned into a full path.
    for (int r = 0; r < shellViews_->ListRowCount(); ++r) paths.push_back(StdStr(shellViews_->ListRowPath(r)));
    return paths;
}

void TTreeForm::SelectListItems(const std::vector<std::string>& paths) {
    QStringList list;
    for (const std::string& p : paths) list << QStr(p);
    shellViews_->SelectListItems(list);
}

// Rereads only the list; the tree is left as it is.
void TTreeForm::RefreshButtClick() { shellViews_->ReadListAnew(); }

// ---------------------------------------------------------------- window

void TTreeForm::FormCreate() {
    // NE and NT start at 0, which makes AskListSizes ask for them before any text operation.
    ListNE = 0;
    NeButt->setText("NE=0");
    ListNT = 0;
    NtButt->setText("NT=0");
    FilterComboBox1->setCurrentIndex(0);
    // The default layout comes first; LoadLastFolder then replaces it only when the file's second
    // line parses.
    DefaultLayoutClick();
    std::string folder = LoadLastFolder();
    // Without a saved folder (or when it is gone) the home folder.
    if (folder.empty() || !QFileInfo(QStr(folder)).isDir()) folder = StdStr(QDir::homePath());
    SetTreePath(folder);
}

void TTreeForm::FormDestroy() {
    // The flag keeps a second call, e.g. from the destructor, from writing the file again.
    if (lastFolderSaved_) return;
    lastFolderSaved_ = true;
    SaveLastFolder();
}

void TTreeForm::FormResize() { FollowMinimisedState(); }

namespace {

// Line 2 of "LastFolder3.txt": five integers, each a size of at least 50.
bool ParseLayout(const std::string& line, TTreeLayout& layout) {
    // Blank tokens are skipped. A token that is not an integer in 50..100000 rejects the whole
    // line, as do fewer than five values; values past the fifth are ignored. "183 230 212 914 643"
    // is accepted, while "183 30 212 914 643" is rejected and the layout stays as it was.
    const std::vector<std::string_view> tokens = SplitBlanks(line);
    std::vector<int64_t> values;
    for (std::string_view t : tokens) {
        if (t.empty()) continue;
        int64_t n;
        if (!ParseInteger(t, n) || n < 50 || n > 100000) return false;
        values.push_back(n);
    }
    if (values.size() < 5) return false;
    layout = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
              static_cast<int>(values[3]), static_cast<int>(values[4])};
    return true;
}

}  // namespace

// A missing or empty file, a read error or no lines gives "" with the layout untouched. The first
// line is returned unchecked; FormCreate tests whether it is a folder.
std::string TTreeForm::LoadLastFolder() {
    const std::string name = ExeDir + LastFolderName;
    if (!FileExistsNonEmpty(name)) return std::string();
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(name);
    } catch (const StmxError&) {
        return std::string();
    }
    if (lines.empty()) return std::string();
    TTreeLayout layout;
    if (lines.size() >= 2 && ParseLayout(lines[1], layout)) ApplyLayout(layout);
    return lines[0];
}

void TTreeForm::SaveLastFolder() {
    const TTreeLayout l = CurrentLayout();
    try {
        TTextWriter w(ExeDir + LastFolderName);
        w.Line(TreeFolder());
        // Same order as ParseLayout reads: tree, file list and List A widths, then width and
        // height.
        w.PutInt(l.Panel3).Put(" ").PutInt(l.Panel1).Put(" ").PutInt(l.GroupBox1).Put(" ").PutInt(l.Width);
        w.Put(" ").PutInt(l.Height).EndLine();
        w.Commit();
    } catch (const std::exception&) {
        // Not reported (nor a Stop read in its commit): the next start opens
        // with the default layout.
    }
}

// Sets the client area to the layout's size and sizes the splitter panes; List B gets what
// remains.
void TTreeForm::ApplyLayout(const TTreeLayout& l) {
    SetClientSize(l.Width, l.Height);
    // The sub-window's frame (its size minus its widget's) is added to the client size, so the
    // content area ends up exactly Width x Height.
    if (QMdiSubWindow* w = MdiWindow()) w->resize(w->size() - w->widget()->size() + QSize(l.Width, l.Height));
    // Four panes have three handles between them.
    const int handles = 3 * Splitter->handleWidth();
    // For the default 914 width with 5-pixel handles, List B gets 914 - 183 - 230 - 212 - 15 =
    // 274; it never drops below 50.
    const int rest = std::max(50, l.Width - l.Panel3 - l.Panel1 - l.GroupBox1 - handles);
    wantedPanes_ = {l.Panel3, l.Panel1, l.GroupBox1, rest};
    Splitter->setSizes(wantedPanes_);
    layout_ = l;
}

// Starts from the last applied layout and takes the live sizes only while the splitter is visible
// with a nonzero first pane, so a hidden (minimised) window saves the last applied values.
TTreeLayout TTreeForm::CurrentLayout() const {
    TTreeLayout l = layout_;
    const QList<int> sizes = Splitter->sizes();
    if (Splitter->isVisible() && sizes.size() == 4 && sizes[0] > 0) {
        l.Panel3 = sizes[0];
        l.Panel1 = sizes[1];
        l.GroupBox1 = sizes[2];
        l.Width = width();
        l.Height = height();
    }
    return l;
}

void TTreeForm::DefaultLayoutClick() { ApplyLayout(TTreeLayout()); }

std::string TTreeForm::FilterMask() const { return StdStr(FilterComboBox1->currentData().toString()); }

void TTreeForm::FilterComboBox1Change() { shellViews_->ReadListAnew(); }

// An index without an item is ignored; a folder becomes the tree's folder (and the list follows),
// and a file is opened by the main window.
void TTreeForm::ShellListView1DblClick(const QModelIndex& index) {
    const std::optional<TShellItem> item = shellViews_->ListItem(index);
    if (!item) return;
    if (item->IsFolder)
        SetTreePath(item->Path);
    else
        main_.OpenDataFile(item->Path);
}

// ---------------------------------------------------------------- lists

void TTreeForm::ClearAClick() { ClearMemoList(MemoA, NumLinesA); }
void TTreeForm::ClearBClick() { ClearMemoList(MemoB, NumLinesB); }
void TTreeForm::MemoAChange() { ShowMemoLineCount(NumLinesA, MemoA); }
void TTreeForm::MemoBChange() { ShowMemoLineCount(NumLinesB, MemoB); }

// Drops are accepted only when they come from the tree or the file list.
bool TTreeForm::MemoADragOver(QObject* source) const { return SourceOf(source) != TDropSource::Other; }

void TTreeForm::MemoADragDrop(QObject* source) {
    AddDroppedToList(source, MemoA, FilterMask(), IncldSubFlderChk->isChecked());
}

void TTreeForm::MemoBDragDrop(QObject* source) {
    AddDroppedToList(source, MemoB, FilterMask(), IncldSubFlderChk->isChecked());
}

void TTreeForm::AddDroppedToList(QObject* source, QPlainTextEdit* list, const std::string& mask,
                                 bool includeSubfolders) {
    // The list shows only files of the mask: its selected files are taken as
    // they are.
    AddDroppedFiles(*this, source, list, mask, includeSubfolders, /*maskListFiles=*/false);
}

// A splitter resize is handled by FitPanes but not consumed, so it still reaches the base filter
// below.
bool TTreeForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Splitter && event->type() == QEvent::Resize)
        FitPanes(static_cast<QResizeEvent*>(event)->size().width());
    QPlainTextEdit* memo = nullptr;
    if (watched == MemoA || watched == MemoA->viewport()) memo = MemoA;
    if (watched == MemoB || watched == MemoB->viewport()) memo = MemoB;
    // Only drag events on List A or List B are taken here; a drop is sent to the handler of the
    // list it landed on.
    if (memo && HandleShellDragEvent(event, *this, false, [this, memo](QObject* source) {
            if (memo == MemoA)
                MemoADragDrop(source);
            else
                MemoBDragDrop(source);
        }))
        return true;
    return TMdiChildForm::eventFilter(watched, event);
}

// List B fills the rest of the width beside the chosen widths of the other
// panes. Where the width is short of that, the room comes from List B, then
// List A, then the folder tree and last the file list (whose names and sizes
// stay in sight while they can), each down to its smallest. (The splitter
// alone would narrow all panes alike and give all new room to List B.)
void TTreeForm::FitPanes(int width) {
    // Does nothing until ApplyLayout or a handle drag has filled wantedPanes_.
    if (wantedPanes_.size() != 4) return;
    QList<int> sizes = wantedPanes_;
    // List B first gets whatever the three chosen widths and the handles leave, which may be
    // negative.
    sizes[3] = width - 3 * Splitter->handleWidth() - sizes[0] - sizes[1] - sizes[2];
    int missing = 0;
    // Example with 5-pixel handles, a width of 700 and wanted sizes 183, 230, 212: List B gets 60.
    // If its least width is, say, 150, 90 pixels are missing; List A at 212 with a least of 150
    // gives 62, and the tree gives the remaining 28, ending at 155.
    for (int i : {3, 2, 0, 1}) {
        const QWidget* pane = Splitter->widget(i);
        // An explicit minimum width (50 for the tree and file panes) is used; otherwise the pane's
        // minimum size hint, which for the list boxes follows their buttons.
        const int least = pane->minimumWidth() > 0 ? pane->minimumWidth() : pane->minimumSizeHint().width();
        if (i == 3) {
            missing = std::max(0, least - sizes[3]);
            sizes[3] = std::max(sizes[3], least);
            continue;
        }
        const int taken = std::min(missing, std::max(0, sizes[i] - least));
        sizes[i] -= taken;
        missing -= taken;
    }
    Splitter->setSizes(sizes);
}

// Drops blank lines and sorts the rest without regard to case, byte by byte, keeping the order of
// lines that tie. "b.txt", "A.txt", "a.txt" becomes "A.txt", "a.txt", "b.txt". A list of blank
// lines only ends up cleared.
void TTreeForm::SortList(QPlainTextEdit* list) {
    std::vector<std::string> lines = MemoLinesStd(list);
    if (lines.empty()) return;
    std::vector<std::string> kept;
    for (const std::string& l : lines)
        if (!l.empty()) kept.push_back(l);
    std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
            return std::tolower(x) < std::tolower(y);
        });
    });
    ListBox1->clear();
    // The lines pass through the hidden list in sorted order and are read back from it into the
    // editor, and then it is emptied.
    for (const std::string& l : kept) ListBox1->addItem(QStr(l));
    list->clear();
    std::vector<std::string> sorted;
    for (int i = 0; i < ListBox1->count(); ++i) sorted.push_back(StdStr(ListBox1->item(i)->text()));
    AppendMemoLines(list, sorted);
    ListBox1->clear();
}

void TTreeForm::SortAClick() { SortList(MemoA); }
void TTreeForm::SortBClick() { SortList(MemoB); }

void TTreeForm::ToolButton4Click() {
    // Only acts when the form sits in an MDI sub-window.
    if (MdiWindow()) MdiWindow()->showMaximized();
}

void TTreeForm::NeButtClick() {
    // The dialog starts from the session's electrode count and takes 0..512; 0 leaves NE
    // undefined, so list operations ask again.
    ListNE = GetIntValueModal("Type in value", "Number of electrodes", main_.Session.NumElectrodes, 0, 512);
    NeButt->setText("NE=" + QString::number(ListNE));
}

void TTreeForm::NtButtClick() {
    // Without loaded EEG signals the dialog starts at 0; it accepts 0..8192 frames.
    const int32_t frames = main_.EEGsignals ? main_.EEGsignals->TotalFrames : 0;
    ListNT = GetIntValueModal("Type in value", "Number of time frames", frames, 0, 8192);
    NtButt->setText("NT=" + QString::number(ListNT));
}
