/*
 * Builds and runs one colour-scale panel set up by a TScaleKind: a toolbar, a 600 x 100 scale bar,
 * and controls for exponent, maximum, sign mode, patchiness and tick count. FormCreate, called
 * last by the constructor, loads the font, palette and gamma from the kind's files in the system
 * folder, creates any file that is missing, and then draws the bar. Value handlers change State,
 * Symmetric, NumTicks or Font, refresh their text, and redraw through DrawScaleBar, which posts
 * the kind's event. Gamma and font changes are written to their files at once. Palette actions go
 * through the editor and end in PaletteChanged.
 */
#include "uColorScaleBody.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

#include "AppUserInterface.h"
#include "DrawnTexts.h"
#include "ExplorerViews.h"
#include "FontFamilies.h"
#include "JobNotices.h"
#include "NumRound.h"
#include "OutputConflicts.h"
#include "PictureFile.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "ToolBarRows.h"
#include "UserInterface.h"
#include "uColScaleFiles.h"
#include "uColorScaleDialog.h"
#include "uInitDir01.h"
#include "uTOMIRAexplorer.h"

namespace {

// The bar size in pixels, and the scroll bar's half range: positions run from -10000 to +10000.
constexpr int kBarW = 600, kBarH = 100;
constexpr int kGammaMax = 10000;

// Fixed notation with `decimals` decimals, locale-free.
std::string Fixed(long double x, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// This is the inverse of GammaScrollScroll: position = ln(g) * 2000, rounded half to even. Gamma 1
// gives 0 and gamma 2 gives 1386. The full range covers gammas from about 0.0067 to about 148.4.
int GammaPosition(long double g) {
    return static_cast<int>(RoundHalfEvenE(std::log(g) * kGammaMax / 5));
}

}  // namespace

TColorScaleBody::TColorScaleBody(const TScaleKind& kind, TColScaleDialogForm& editor, QRadioButton* selfMax,
                                 QRadioButton* fixedMax, QWidget* parent)
    : QWidget(parent), SelfMaxChk(selfMax), FixedMaxChk(fixedMax), kind_(kind), editor_(editor) {
    PostEvent = PostViewEvent;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 4);
    auto* bar = new QToolBar(this);
    bar->setObjectName("ScaleToolBar");
    SavImg = AddViewToolButton(bar, "SavImg", "SavImg", "Save scale as image file");
    SavPal = AddViewToolButton(bar, "SavPal", "SavePal", "Save color scheme");
    LodSysPal = AddViewToolButton(bar, "LodSysPal", "LodSPal", "Select from System predefined color schemes");
    PopupMenu1 = new QMenu(LodSysPal);
    LodSysPal->setMenu(PopupMenu1);
    LodSysPal->setPopupMode(QToolButton::InstantPopup);
    LodPal = AddViewToolButton(bar, "LodPal", "LodAPal", "Load any color scheme");
    DefPal = AddViewToolButton(bar, "DefPal", "DefltPal", "Set default color scheme");
    NewPal = AddViewToolButton(bar, "NewPal", "NewPal", "New color scheme");
    FontButt = AddViewToolButton(bar, "FontButt", "Font", "Font for numbers");
    HelpButt = AddViewToolButton(bar, "HelpButt", "Help", "");
    layout->addWidget(new TWrappingToolBar(bar));

    Image = new TPictureBox(this);
    Image->setObjectName("Image");
    Image->setFixedSize(kBarW, kBarH);
    layout->addWidget(Image);

    auto* controls = new QHBoxLayout;
    GammaGroup = new QGroupBox("Scale exponent ", this);
    auto* g = new QGridLayout(GammaGroup);
    // Tight groups: the window's design height holds bar and controls.
    g->setContentsMargins(6, 2, 6, 4);
    g->setVerticalSpacing(2);
    GammaScroll = new TEndScrollBar(Qt::Horizontal, GammaGroup);
    GammaScroll->setObjectName("GammaScroll");
    GammaScroll->setRange(-kGammaMax, kGammaMax);
    // One arrow step of 500 multiplies gamma by e^0.25, about 1.28. One page step multiplies it by
    // e^0.5, about 1.65.
    GammaScroll->setSingleStep(500);
    GammaScroll->setPageStep(1000);
    GammaScroll->setToolTip("Change scale exponent");
    GammaTxt = new QLineEdit(GammaGroup);
    GammaTxt->setObjectName("GammaTxt");
    GammaTxt->setToolTip("Exponent (to change, type in number (0.01...140) and hit [ENTER])");
    ResetGamma = new QToolButton(GammaGroup);
    ResetGamma->setObjectName("ResetGamma");
    ResetGamma->setText("Reset");
    ResetGamma->setToolTip("Set linear scale (exponent=1)");
    g->addWidget(GammaScroll, 0, 0, 1, 2);
    g->addWidget(GammaTxt, 1, 0);
    g->addWidget(ResetGamma, 1, 1);
    controls->addWidget(GammaGroup);

    MaxGroup = new QGroupBox("Maximum value in scale window ", this);
    auto* m = new QGridLayout(MaxGroup);
    m->setContentsMargins(6, 2, 6, 4);
    m->setVerticalSpacing(2);
    MaxTxt = new QLineEdit(MaxGroup);
    MaxTxt->setObjectName("MaxTxt");
    MaxTxt->setToolTip("Maximum value in scale (>0) (to change, type in number and hit [ENTER])");
    MaxUpDown = new TUpDown(0, 100, false, MaxGroup);
    MaxUpDown->setObjectName("MaxUpDown");
    MaxUpDown->setToolTip("Change maximum");
    m->addWidget(MaxTxt, 0, 0);
    m->addWidget(MaxUpDown, 0, 1);
    ResetMax = new QToolButton(MaxGroup);
    ResetMax->setObjectName("ResetMax");
    ResetMax->setText("Reset");
    ResetMax->setToolTip("Set default Max=255");
    GlobalMaxButt = new QToolButton(MaxGroup);
    GlobalMaxButt->setObjectName("GlobalMaxButt");
    GlobalMaxButt->setText("GlobalMax");
    // The MRI scale offers Reset to 255 and no global maximum. Other scales hide Reset and place
    // the caller's optional maximum radio buttons beside GlobalMax.
    if (kind_.Anatomy) {
        m->addWidget(ResetMax, 0, 2);
        GlobalMaxButt->hide();
    } else {
        ResetMax->hide();
        if (SelfMaxChk) m->addWidget(SelfMaxChk, 1, 0);
        if (FixedMaxChk) m->addWidget(FixedMaxChk, 1, 1);
        m->addWidget(GlobalMaxButt, 1, 2);
    }
    controls->addWidget(MaxGroup);

    auto* misc = new QGridLayout;
    OnlyPos = new QCheckBox("+Only", this);
    OnlyPos->setObjectName("OnlyPos");
    OnlyPos->setToolTip("Show positive only");
    Patchy = new QCheckBox("Patch", this);
    Patchy->setObjectName("Patchy");
    Patchy->setToolTip("Force patchy-style scale");
    SpinEdit = new QSpinBox(this);
    SpinEdit->setObjectName("SpinEdit");
    SpinEdit->setRange(2, 9);
    // The value is set before the signals are connected, so it draws nothing. FormCreate sets
    // NumTicks to the same 9.
    SpinEdit->setValue(9);
    SpinEdit->setToolTip("Number of ticks");
    misc->addWidget(OnlyPos, 0, 0);
    misc->addWidget(Patchy, 1, 0);
    misc->addWidget(new QLabel("Ticks:", this), 0, 1);
    misc->addWidget(SpinEdit, 1, 1);
    controls->addLayout(misc);
    layout->addLayout(controls);

    connect(MaxUpDown, &TUpDown::Click, this, [this](bool up) { MaxUpDownClick(up); });
    // Enter reaches the handler as key 13, the only key the KeyDown handlers act on.
    connect(MaxTxt, &QLineEdit::returnPressed, this, [this] { MaxTxtKeyDown(13); });
    connect(GammaScroll, &TEndScrollBar::EndScroll, this, [this](int p) { GammaScrollScroll(p); });
    connect(GammaTxt, &QLineEdit::returnPressed, this, [this] { GammaTxtKeyDown(13); });
    connect(ResetGamma, &QToolButton::clicked, this, [this] { ResetGammaClick(); });
    connect(ResetMax, &QToolButton::clicked, this, [this] { ResetMaxClick(); });
    connect(SpinEdit, &QSpinBox::valueChanged, this, [this] { SpinEditChange(); });
    connect(OnlyPos, &QCheckBox::clicked, this, [this] { OnlyPosClick(); });
    connect(Patchy, &QCheckBox::clicked, this, [this] { PatchyClick(); });
    connect(FontButt, &QToolButton::clicked, this, [this] { FontButtClick(); });
    connect(SavImg, &QToolButton::clicked, this, [this] { SavImgClick(); });
    connect(SavPal, &QToolButton::clicked, this, [this] { SavPalClick(); });
    connect(LodPal, &QToolButton::clicked, this, [this] { LodPalClick(); });
    connect(DefPal, &QToolButton::clicked, this, [this] { DefPalClick(); });
    connect(NewPal, &QToolButton::clicked, this, [this] { NewPalClick(); });
    connect(GlobalMaxButt, &QToolButton::clicked, this, [this] { GlobalMaxButtClick(); });
    if (SelfMaxChk) connect(SelfMaxChk, &QRadioButton::clicked, this, [this] { SelfMaxChkClick(); });
    // Both radio buttons lead to the same handler.
    if (FixedMaxChk) connect(FixedMaxChk, &QRadioButton::clicked, this, [this] { SelfMaxChkClick(); });
    FormCreate();
}

void TColorScaleBody::FormCreate() {
    BarBitmap = QImage(kBarW, kBarH, QImage::Format_RGB32);
    BarBitmap.fill(Qt::white);
    Image->SetPicture(&BarBitmap);
    // The MRI scale starts at 0..255 and positive only, with +Only checked and locked. Other
    // scales start symmetric around 0 with a maximum of 1.
    State.ScaleMax = kind_.Anatomy ? 255 : 1;
    Symmetric = !kind_.Anatomy;
    if (kind_.Anatomy) {
        OnlyPos->setChecked(true);
        OnlyPos->setEnabled(false);
    }
    NumTicks = 9;
    FontFileName = SysDir + kind_.FontFile;
    // A font file that exists but cannot be parsed keeps the default font and is not rewritten. A
    // missing or empty font file is created from the default font.
    if (FileExistsNonEmpty(FontFileName)) {
        try {
            ReadScaleFontFile(Font, FontFileName);
        } catch (const StmxError& e) {
            ShowError(e.what());  // the default font stays
        }
    } else
        WriteScaleFontFile(Font, FontFileName);
    PaletteFileName = SysDir + kind_.PaletteFile;
    // Segments are recounted after each palette load, here and in PaletteChanged.
    editor_.LoadOrCreatePalette(State.Palette, PaletteFileName);
    CountSegments(State);
    State.Gamma = 1;
    GammaFileName = SysDir + kind_.GammaFile;
    // A missing or empty gamma file is created holding 1, the linear scale.
    if (FileExistsNonEmpty(GammaFileName))
        State.Gamma = ReadGamma(GammaFileName);
    else
        WriteGamma(GammaFileName, 1);
    ShowGamma();
    ShowMax();
    LoadPaletteList();
    DrawScaleBar(true);
}

void TColorScaleBody::LoadPaletteList() {
    PopupMenu1->clear();
    PaletteFiles.clear();
    QActionGroup* group = nullptr;
    // Only the MRI scale's menu is an exclusive, checkable list; the other menus are plain
    // commands.
    if (kind_.Anatomy) group = new QActionGroup(PopupMenu1);
    int tag = 0;
    for (const TPaletteListEntry& e : ReadPaletteList(SysDir + PaletteListName)) {
        // Tags start at 1, so tag - 1 indexes the PaletteFiles entry pushed in the same pass.
        ++tag;
        QAction* a = PopupMenu1->addAction(QString::fromStdString(e.Caption));
        a->setData(tag);
        if (group) {
            a->setCheckable(true);
            group->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, tag] { Default1mClick(tag); });
        PaletteFiles.push_back(e.FileName);
    }
}

void TColorScaleBody::ShowMax() {
    MaxTxt->setText(QString::fromStdString(GeneralText(State.ScaleMax)));
    MaxTxt->setCursorPosition(0);  // a long number shows its leading digits
}

void TColorScaleBody::ShowGamma() {
    GammaTxt->setText(QString::fromStdString(Fixed(State.Gamma, 2)));
    // The blocker stops the thumb move from emitting a signal, so the rounded position cannot feed
    // back into Gamma or its file.
    const QSignalBlocker block(GammaScroll);
    GammaScroll->setValue(GammaPosition(State.Gamma));
}

void TColorScaleBody::DrawScaleBar(bool Notify) {
    const int W = kBarW, H = kBarH;
    DrawnTexts.clear();
    {
        QPainter p(&BarBitmap);
        p.setPen(Qt::black);
        p.fillRect(0, 0, W, H, Qt::white);
        p.drawRect(0, 0, W - 1, H - 1);
        p.drawRect(40, 20, W - 38 - 40 - 1, H - 38 - 20 - 1);
    }
    // Columns 41..560 hold the colours, one value per column. Symmetric runs from -Max at column
    // 41 to +Max at column 560; positive only runs from 0 to Max. For example, with Max 255 and
    // positive only, column 300 gets 259 * 255 / 519, about 127.3.
    for (int c = 41; c <= W - 40; ++c) {
        const long double v = Symmetric ? (static_cast<long double>(c - 41) / (W - 81) - 0.5L) * 2 * State.ScaleMax
                                        : static_cast<long double>(c - 41) * State.ScaleMax / (W - 81);
        const TColorRef col = kind_.Anatomy ? AnatValueToColor(State, v) : ValueToColor(State, v);
        // TColorRef keeps one channel in its low byte and another in bits 16..23, and the image
        // wants them the other way round. So the two bytes swap and alpha is set to opaque.
        const uint32_t px = 0xFF000000u | ((col & 0xFFu) << 16) | (col & 0xFF00u) | ((col >> 16) & 0xFFu);
        // Rows 21..60 are filled, inside the frame drawn at (40, 20).
        for (int r = 21; r < H - 39; ++r) reinterpret_cast<uint32_t*>(BarBitmap.scanLine(r))[c] = px;
    }
    // n is the power of ten factored out of the labels, lowered by one more when negative. Max 255
    // gives n = 2, labels 0.000..2.550 and the suffix (x10^2). Max 0.05 gives -1 - 1 = -2, labels
    // up to 5.000 and (x10^-2). Max above 0.1 and below 10 gives n = 0 and no suffix.
    int n = static_cast<int>(std::trunc(std::log10(static_cast<double>(State.ScaleMax))));
    if (n < 0) n -= 1;
    const long double s = std::pow(10.0L, n);
    {
        QPainter p(&BarBitmap);
        QFont f = PictureFont(Font.Name, Font.Size);
        f.setBold(Font.Bold);
        f.setItalic(Font.Italic);
        f.setUnderline(Font.Underline);
        f.setStrikeOut(Font.StrikeOut);
        p.setFont(f);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        const long double half = (NumTicks - 1) / 2.0L;
        for (int k = 0; k < NumTicks; ++k) {
            // Tick k sits at round(519 * k / (NumTicks - 1) + 41). With 9 ticks, k = 0 is at 41, k
            // = 4 at 300 (300.5 rounded half to even) and k = 8 at 560.
            const int x = static_cast<int>(RoundHalfEvenE((W - 81) * static_cast<long double>(k) / (NumTicks - 1) + 41));
            p.fillRect(x - 1, H - 38, 3, 2, Qt::black);
            // Symmetric labels run from -Max/s through 0 at the middle tick to +Max/s;
            // positive-only labels run from 0 to Max/s. Each label has 3 decimals and is padded on
            // the left to 6 characters.
            const long double t = Symmetric ? (k - half) * State.ScaleMax / (half * s)
                                            : k * State.ScaleMax / ((NumTicks - 1) * s);
            std::string label = Fixed(t, 3);
            if (label.size() < 6) label = std::string(6 - label.size(), ' ') + label;
            p.setPen(ColorOfRef(Font.Color));
            DrawNotedText(p, QRect(x - 25, H - 35, 200, 40), QString::fromStdString(label), &DrawnTexts);
        }
        if (n != 0) DrawNotedText(p, QRect(W - 62, H - 19, 200, 40), QString("(x10^%1)").arg(n), &DrawnTexts);
    }
    Image->update();
    // The MRI scale posts its event on every redraw, whether or not Notify asks for it.
    if (Notify || kind_.Anatomy) PostEvent(kind_.Event);
}

void TColorScaleBody::SetScaleMax(float value) {
    // Only a usable maximum: one infinite voxel must not flatten the scale.
    if (!std::isfinite(value) || !(value > 0)) return;
    State.ScaleMax = value;
    ShowMax();
    DrawScaleBar(true);
}

void TColorScaleBody::GlobalMaxButtClick() {
    // Without a PageMaximum callback, or when the callback returns 0 or less, the click does
    // nothing.
    const float pageMax = PageMaximum ? PageMaximum() : 0;
    if (!(pageMax > 0)) return;
    SetScaleMax(pageMax);
    if (FixedMaxChk) {
        FixedMaxChk->setChecked(true);
        FixedMaxChk->setFocus();
    }
}

void TColorScaleBody::MaxUpDownClick(bool up) {
    // Each click scales the maximum by 1.1. For example, 255 becomes 280.5 going up, or about
    // 231.8 going down.
    State.ScaleMax = up ? State.ScaleMax * 1.1L : State.ScaleMax / 1.1L;
    ShowMax();
    DrawScaleBar(true);
}

void TColorScaleBody::MaxTxtKeyDown(int key) {
    if (key != 13) return;
    long double v;
    // Blanks are trimmed first. Unparsable, zero, negative, NaN or infinite input is refused by
    // showing the current maximum again.
    if (!ParseNumber(TrimBlanks(MaxTxt->text().toStdString()), v) || !(v > 0) || !std::isfinite(v)) {
        ShowMax();
        return;
    }
    State.ScaleMax = v;
    ShowMax();
    DrawScaleBar(true);
}

void TColorScaleBody::GammaScrollScroll(int position) {
    // The position maps to an exponent as exp(position * 5 / 10000); for example, 2000 gives e,
    // about 2.72. The new gamma is written to its file after each scroll.
    State.Gamma = std::exp(static_cast<long double>(position) * 5 / kGammaMax);
    GammaTxt->setText(QString::fromStdString(Fixed(State.Gamma, 2)));
    DrawScaleBar(true);
    WriteGamma(GammaFileName, State.Gamma);
}

void TColorScaleBody::GammaTxtKeyDown(int key) {
    if (key != 13) return;
    long double v;
    if (!ParseNumber(TrimBlanks(GammaTxt->text().toStdString()), v)) {
        ShowGamma();
        return;
    }
    // A typed value goes through ClampGamma before it is stored, written and shown. ShowGamma also
    // moves the thumb to match.
    State.Gamma = ClampGamma(v);
    WriteGamma(GammaFileName, State.Gamma);
    ShowGamma();
    DrawScaleBar(true);
}

void TColorScaleBody::ResetGammaClick() {
    State.Gamma = 1;
    ShowGamma();
    DrawScaleBar(true);
    WriteGamma(GammaFileName, State.Gamma);
}

void TColorScaleBody::ResetMaxClick() {
    State.ScaleMax = 255;
    ShowMax();
    DrawScaleBar(true);
}

void TColorScaleBody::SpinEditChange() {
    // The spin box allows 2..9, so NumTicks - 1 in DrawScaleBar is never 0.
    NumTicks = SpinEdit->value();
    DrawScaleBar(true);
}

void TColorScaleBody::OnlyPosClick() {
    Symmetric = !OnlyPos->isChecked();
    DrawScaleBar(true);
}

void TColorScaleBody::PatchyClick() {
    State.Patchy = Patchy->isChecked();
    DrawScaleBar(true);
}

void TColorScaleBody::FontButtClick() {
    TFontChoice f = FontChoiceOf(Font);
    if (!UI().ChooseFont(f)) return;
    Font = ScaleFontOf(f);
    // A cancelled dialog changes nothing. A chosen font is written to the kind's font file at
    // once.
    WriteScaleFontFile(Font, FontFileName);
    DrawScaleBar(true);
}

void TColorScaleBody::SavImgClick() {
    ChooseAndSavePicture(BarBitmap, "", "Bitmaps (*.bmp)|*.bmp", CurrentSessionFiles());
}

void TColorScaleBody::PaletteChanged() {
    // Recounts the current palette's segments, then redraws and posts the event.
    CountSegments(State);
    DrawScaleBar(true);
}

void TColorScaleBody::SavPalClick() {
    // The current palette is written to the scale's own file before the save dialog opens.
    editor_.WritePalette(State.Palette, PaletteFileName);
    TFileChoice c;
    c.Title = "Save color scale";
    c.DefaultExt = "ColScale";
    c.Filter = "Color scale files (*.ColScale)|*.ColScale|All files (*.*)|*.*";
    c.InitialDir = SysDir;
    std::string name, why;
    if (UI().ChooseSaveFile(c, name)) {
        try {
            // A refused target throws, and the refusal or a Stop is shown as a job-end message. A
            // write that fails shows its own reason.
            RefuseOutputReplacingInput(name, CurrentSessionFiles());
            if (!editor_.WritePalette(State.Palette, name, &why)) ShowError(why);
        } catch (const std::exception& e) {  // a refusal, or a Stop read in its commit
            UI().ShowMessageOfKind(JobEndMessageOf(e), JobEndKindOf(e));
        }
    }
    // Redraws even when the dialog was cancelled.
    PaletteChanged();
}

void TColorScaleBody::LodPalClick() {
    TFileChoice c;
    c.Title = "Open color scale";
    c.Filter = "Color scale files (*.ColScale)|*.ColScale|All files (*.*)|*.*";
    c.InitialDir = SysDir;
    std::string name;
    if (UI().ChooseOpenFile(c, name)) {
        const TPaletteRead read = ReadPaletteOrReport(name);
        // Only a damaged file stops here, after its error has been shown. A file that could not be
        // opened is reported and, like a cancelled dialog, still leads to the write-back and
        // redraw.
        if (read == TPaletteRead::Damaged) return;
        if (read == TPaletteRead::NotOpened) ShowError("Can't read " + name);
    }
    editor_.WritePalette(State.Palette, PaletteFileName);
    PaletteChanged();
}

void TColorScaleBody::DefPalClick() {
    // Only a damaged default palette stops the write-back and redraw; a file that cannot be opened
    // passes without a message.
    if (ReadPaletteOrReport(SysDir + kind_.DefaultPalette) == TPaletteRead::Damaged) return;
    editor_.WritePalette(State.Palette, PaletteFileName);
    PaletteChanged();
}

void TColorScaleBody::Default1mClick(int tag) {
    // Tags outside 1..PaletteFiles.size() are ignored.
    if (tag < 1 || tag > static_cast<int>(PaletteFiles.size())) return;
    const std::string name = SysDir + PaletteFiles[static_cast<size_t>(tag - 1)];
    const bool damaged = ReadPaletteOrReport(name) == TPaletteRead::Damaged;
    // The MRI scale's menu marks the item chosen last, not a refused one.
    if (kind_.Anatomy) {
        if (!damaged) checkedPalette_ = tag;
        for (QAction* a : PopupMenu1->actions()) a->setChecked(a->data().toInt() == checkedPalette_);
    }
    if (damaged) return;
    editor_.WritePalette(State.Palette, PaletteFileName);
    PaletteChanged();
}

// There are three outcomes: Read; NotOpened when the editor returns false; and Damaged when it
// throws, after the error is shown.
TColorScaleBody::TPaletteRead TColorScaleBody::ReadPaletteOrReport(const std::string& FileName) {
    try {
        return editor_.ReadPalette(State.Palette, FileName) ? TPaletteRead::Read : TPaletteRead::NotOpened;
    } catch (const StmxError& e) {
        ShowError(e.what());
        return TPaletteRead::Damaged;
    }
}

void TColorScaleBody::NewPalClick() {
    // The editor works on State.Palette and the scale's palette file. Afterwards the segments are
    // recounted and the bar redrawn.
    editor_.EditPalette(State.Palette, PaletteFileName);
    PaletteChanged();
}

void TColorScaleBody::SelfMaxChkClick() {
    // The callback is optional. With none set, the radio buttons change only their own state.
    if (MaxModeClicked) MaxModeClicked();
}
