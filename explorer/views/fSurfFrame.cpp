/*
 * Implements the shared OpenGL surface frame: TSurfFrame owns an optional TSurfCanvas, a
 * QOpenGLWidget whose initializeGL, resizeGL and paintGL call back into the frame. The frame keeps
 * the view state, the frustum half-extents and a packed flag. PaintScene sets the frustum, clears
 * to the background, rebuilds vertex arrays through the subclass's PackMeshes when MeshesChanged
 * marked them stale, applies the view transform and calls DrawScene. Mouse and wheel events reach
 * the frame, not the canvas, and drive TSurfView, while colour setters mark meshes changed and
 * then schedule a repaint. GL errors gathered in a paint are shown from a zero-delay timer
 * afterwards.
 */
#include "fSurfFrame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "ExplorerViews.h"
#include "UserInterface.h"
#include "uScalpStuff.h"
#include "uTOMIRAexplorer.h"

// ---------------------------------------------------------------- scales

TRgb TFormValueScale::Rgb(long double value) const {
    // Dereferences form_ without a check; a scale built without a form reaches the colour code
    // only as OrNull(), which is null then.
    const TRgbFractions c = form_->ValueToRgb(value);
    return {c.R, c.G, c.B};
}
long double TFormValueScale::Max() const { return form_->ScaleMax(); }
long double TFormValueScale::Gamma() const { return form_->Gamma(); }

// Uses the frame's own form first, else the main window's EEG scale; with neither, OrNull() of the
// result is null.
TFormValueScale TSurfFrame::ScalpScale() const {
    const TColorScaleForm* f = ScalpScaleForm;
    if (!f && MainTOMIRAForm) f = MainTOMIRAForm->EEGColorScale;
    return TFormValueScale(f);
}

TFormValueScale TSurfFrame::CortexScale() const {
    const TColorScaleForm* f = CortexScaleForm;
    if (!f && MainTOMIRAForm) f = MainTOMIRAForm->TmxColorScale;
    return TFormValueScale(f);
}

// ---------------------------------------------------------------- frame

namespace {
// Fixed-function calls (glBegin, glMatrixMode) need a compatibility profile; the canvas and the
// probe context both use this same format.
QSurfaceFormat SurfFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    f.setDepthBufferSize(24);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}
// Shared by all frames, so the context-failure message appears at most once per process.
bool contextFailureReported = false;

// Whether this platform gives the frames an OpenGL context. The platforms
// without a window system (offscreen, minimal) cannot show GL widgets at all.
bool ContextsAvailable() {
    // The static lambda runs once, on the first call; the probe context lives only inside it, and
    // its result is cached for every later frame.
    static const bool available = [] {
        const QString p = QGuiApplication::platformName();
        if (p == "offscreen" || p == "minimal") return false;
        QOpenGLContext probe;
        probe.setFormat(SurfFormat());
        return probe.create();
    }();
    return available;
}
}  // namespace

TSurfCanvas::TSurfCanvas(TSurfFrame& frame) : QOpenGLWidget(&frame), frame_(frame) {
    setFormat(SurfFormat());
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the frame handles the mouse
}

void TSurfCanvas::initializeGL() { frame_.InitializeGL(); }
void TSurfCanvas::resizeGL(int w, int h) { frame_.ResizeGLTo(w, h); }
void TSurfCanvas::paintGL() { frame_.PaintScene(); }

TSurfFrame::TSurfFrame(QSize designSize, QWidget* parent) : QWidget(parent) {
    setMinimumSize(1, 1);
    resize(designSize);
    // For example, a 400 x 300 design gives 1.333; a zero height gives 1 instead of dividing by
    // zero.
    InitialAspect = designSize.height() > 0 ? float(designSize.width()) / float(designSize.height()) : 1;
    setFocusPolicy(Qt::StrongFocus);
    setToolTip("LeftMouse: rotate; +Ctrl: zoom; +Alt: pan");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(191, 191, 191));
    setPalette(pal);
    setAutoFillBackground(true);
    // Without contexts Canvas stays null, and the frame only fills itself with its grey (191)
    // window colour.
    if (ContextsAvailable()) {
        Canvas = new TSurfCanvas(*this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Canvas);
    }
}

TSurfFrame::~TSurfFrame() { GLReady = false; }

void TSurfFrame::SetDefaults() {
    View.Reset();
    ScalpAlpha = 1;
    Settings = TSurfaceSettings();
    Distance = 400;
}

// Only schedules through update(); with no canvas nothing happens.
void TSurfFrame::PaintGL() {
    if (Canvas) Canvas->update();
}

void TSurfFrame::ResizeGL() {
    ResizeGLTo(width(), height());
    PaintGL();
}

// Both half-extents become 0.1 until the next resizeGL recomputes them from the widget size.
void TSurfFrame::SetFixedFrustum() {
    halfW_ = halfH_ = 0.1f;
    PaintGL();
}

void TSurfFrame::Preset(TViewPreset p) {
    View.Preset(p.RotY, p.RotX);
    PaintGL();
}

void TSurfFrame::WheelZoom(int32_t delta, bool& handled) {
    handled = true;
    View.Wheel(delta);
    PaintGL();
}

// Marks the meshes changed before loading; if LoadMeshFile throws, Distance keeps its old value.
void TSurfFrame::LoadMesh(const std::string& fileName, TMatrix& V, TIntMatrix& F, float xShift, float distance) {
    MeshesChanged();
    LoadMeshFile(fileName, V, F, xShift);
    Distance = distance;
}

TRgb TSurfFrame::ScalpVertexColor(float value, float curvature) const {
    const TFormValueScale s = ScalpScale();
    return ::ScalpVertexColor(s.OrNull(), Settings.ScalpColor, Settings.ScalpContrast, value, curvature);
}

void TSurfFrame::ColorScalpVertices(TMatrix& Colours) {
    const TFormValueScale scale = ScalpScale();
    const TValueScale* s = scale.OrNull();
    // The scalp has one vertex per curvature entry; Colours is reallocated only when its shape
    // differs from n x 3.
    const int32_t n = ScalpCurvature.Count;
    if (Colours.Rows != n || Colours.Cols != 3) {
        FreeMatrix(Colours);
        AllocMatrix(n, 3, Colours);
    }
    for (int32_t i = 1; i <= n; ++i) {
        const float v = i <= ScalpValues.Count ? ScalpValues.Items[i - 1] : 0;
        // s is null without a scale form; rows are 1-based, Items are 0-based.
        const TRgb c = ::ScalpVertexColor(s, Settings.ScalpColor, Settings.ScalpContrast, v, ScalpCurvature.Items[i - 1]);
        float* r = Colours.Row(i);
        r[0] = c.R, r[1] = c.G, r[2] = c.B;
    }
    // Packed arrays hold copies of the colours, so they must be rebuilt.
    MeshesChanged();
    PaintGL();
}

void TSurfFrame::SetScalpColor(uint32_t color) {
    Settings.ScalpColor = ColorRefToRgb(color);
    ColorScalp();
}

void TSurfFrame::SetBackgroundColor(uint32_t color) {
    Settings.BackgroundColor = ColorRefToRgb(color);
    PaintGL();
}

void TSurfFrame::SetScalpContrast(int32_t position) {
    // For example, position 20 gives contrast 10, and position 100 gives 50.
    Settings.ScalpContrast = static_cast<float>(position) / 2;
    ColorScalp();
}

void TSurfFrame::SetScalpTransparency(int32_t position) {
    // Position 0 gives alpha 1 and 255 gives 0. Alpha is stored per vertex in the packed arrays,
    // hence MeshesChanged.
    ScalpAlpha = 1 - static_cast<float>(position) / 255;
    MeshesChanged();
    PaintGL();
}

void TSurfFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A context Qt could not make leaves the frame not ready.
    QTimer::singleShot(0, this, [this] {
        if (!GLReady && isVisible() && !(Canvas && Canvas->context() && Canvas->context()->isValid()))
            ReportContextFailure();
    });
}

void TSurfFrame::ReportContextFailure() {
    if (contextFailureReported) return;
    contextFailureReported = true;
    ShowError("wglCreateContext failed 0");
}

void TSurfFrame::InitializeGL() {
    // Leaves GLReady false, so PaintScene draws nothing and the deferred showEvent check can
    // report the failure.
    if (!Canvas->context() || !Canvas->context()->isValid()) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.3, 700);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearDepth(1);
    glDepthFunc(GL_LESS);
    // Fragments with alpha 0 are discarded and write no depth, so a fully transparent scalp does
    // not hide meshes behind it.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // A new context means the vertex arrays are laid out again at the first paint.
    packed_ = false;
    GLReady = true;
}

void TSurfFrame::ResizeGLTo(int w, int h) {
    // Widens whichever axis exceeds the design proportions. With InitialAspect 1.333, 800 x 300
    // gives a = 2.667, so halfW = 0.2 and halfH = 0.1; 400 x 600 gives a = 0.667, so halfW = 0.1
    // and halfH = 0.2.
    const float a = h > 0 ? float(w) / float(h) : 1;
    if (a > InitialAspect) {
        halfW_ = 0.1f * a / InitialAspect;
        halfH_ = 0.1f;
    } else {
        halfW_ = 0.1f;
        halfH_ = 0.1f * InitialAspect / a;
    }
}

// Vertices undergo these in reverse: scale, X rotation, Y rotation, pan, then a push of Distance
// along -z. The scale is exp(zoom), so zoom 0 gives 1 and zoom ln 2 gives 2.
void TSurfFrame::ApplyViewTransform() {
    glTranslatef(0, 0, -Distance);
    glTranslatef(View.TotalPanX(), View.TotalPanY(), View.TotalPanZ());
    glRotatef(View.TotalRotY(), 0, 1, 0);
    glRotatef(View.TotalRotX(), 1, 0, 0);
    const float s = std::exp(View.TotalZoom());
    glScalef(s, s, s);
}

void TSurfFrame::PaintScene() {
    if (!GLReady) return;
    const qreal dpr = Canvas->devicePixelRatioF();
    // The viewport is in device pixels: a 300-pixel-wide canvas at ratio 2 gives 600.
    glViewport(0, 0, int(std::lround(Canvas->width() * dpr)), int(std::lround(Canvas->height() * dpr)));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-halfW_, halfW_, -halfH_, halfH_, 0.3, 700);
    glMatrixMode(GL_MODELVIEW);
    // The widget's framebuffer is composed with its alpha: keep it opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const TRgb& bg = Settings.BackgroundColor;
    glClearColor(bg.R, bg.G, bg.B, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Alpha writes are off while meshes blend, so mesh alpha never reaches the framebuffer's
    // alpha.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // Packing happens only when vertex arrays are used and something called MeshesChanged since
    // the last pack.
    if (UseVertexArrays && !packed_) {
        PackMeshes();
        packed_ = true;
    }
    glLoadIdentity();
    ApplyViewTransform();
    DrawScene();
    // Restores the full mask for whatever uses the context after this paint.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    std::vector<uint32_t> errors;
    // glGetError returns one error flag per call; the cap of 16 bounds the loop.
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 16; e = glGetError()) errors.push_back(e);
    if (!errors.empty()) {
        LastGLError = errors.front();
        // Shown after the paint: no message box opens inside it.
        QTimer::singleShot(0, this, [this, errors] { ReportPaintErrors(errors); });
    }
    // Called whether or not errors occurred.
    AfterPaint();
}

void TSurfFrame::ReportPaintErrors(std::vector<uint32_t> errors) {
    auto text = [](uint32_t e) {
        // gluErrorString returns null for codes it does not know; those are shown by number.
        const GLubyte* s = gluErrorString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : "GL error " + std::to_string(e);
    };
    // The first error gets the "Error in Paint" heading, and each further one opens its own
    // message.
    ShowError("Error in Paint\r" + text(errors.front()));
    for (size_t i = 1; i < errors.size(); ++i) ShowError(text(errors[i]));
}

void TSurfFrame::DrawMesh(const TMatrix& V, const TMatrix& C, const TIntMatrix& F, float alpha) {
    // Skips meshes with no faces or with fewer colour rows than vertices. Face entries are 1-based
    // rows of V and C.
    if (F.Rows == 0 || C.Rows < V.Rows) return;
    glBegin(GL_TRIANGLES);
    for (int32_t i = 1; i <= F.Rows; ++i) {
        const int32_t* f = F.Row(i);
        // Corners run 3, 2, 1, reversing each face's winding; Pack uses the same order.
        for (int j = 2; j >= 0; --j) {
            const int32_t v = f[j];
            const float* c = C.Row(v);
            const float* p = V.Row(v);
            glColor4f(c[0], c[1], c[2], alpha);
            glVertex3f(p[0], p[1], p[2]);
        }
    }
    glEnd();
}

void TSurfFrame::Pack(const TMatrix& V, const TMatrix& C, const TIntMatrix& F, float alpha, TPackedMesh& m) {
    // Clearing first means an empty or mismatched mesh leaves Corners empty, which DrawPacked
    // skips.
    m.Xyz.clear();
    m.Rgba.clear();
    m.Corners.clear();
    if (F.Rows == 0 || C.Rows < V.Rows) return;
    m.Xyz.resize(size_t(V.Rows) * 3);
    m.Rgba.resize(size_t(V.Rows) * 4);
    for (int32_t i = 1; i <= V.Rows; ++i) {
        const float* p = V.Row(i);
        const float* c = C.Row(i);
        float* x = &m.Xyz[size_t(i - 1) * 3];
        float* r = &m.Rgba[size_t(i - 1) * 4];
        x[0] = p[0], x[1] = p[1], x[2] = p[2];
        r[0] = c[0], r[1] = c[1], r[2] = c[2], r[3] = alpha;
    }
    m.Corners.resize(size_t(F.Rows) * 3);
    for (int32_t i = 1; i <= F.Rows; ++i) {
        const int32_t* f = F.Row(i);
        uint32_t* k = &m.Corners[size_t(i - 1) * 3];
        // Converts 1-based rows to 0-based indices in reversed order: face (1, 2, 3) becomes 2, 1,
        // 0.
        k[0] = uint32_t(f[2] - 1), k[1] = uint32_t(f[1] - 1), k[2] = uint32_t(f[0] - 1);
    }
}

void TSurfFrame::DrawPacked(const TPackedMesh& m) {
    if (m.Corners.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.Xyz.data());
    glColorPointer(4, GL_FLOAT, 0, m.Rgba.data());
    // The pointers refer into m's vectors, which must not be resized before this call returns.
    glDrawElements(GL_TRIANGLES, GLsizei(m.Corners.size()), GL_UNSIGNED_INT, m.Corners.data());
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

QImage TSurfFrame::CaptureBitmap() {
    QImage picture;
    if (GLReady && Canvas) {
        // grabFramebuffer renders the scene again and returns it at the framebuffer's size.
        picture = Canvas->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    } else {
        // No GL state: the background alone.
        const TRgb& bg = Settings.BackgroundColor;
        // Sized in device pixels to match what a grab would return.
        picture = QImage(size() * devicePixelRatioF(), QImage::Format_RGB888);
        picture.fill(QColor::fromRgbF(bg.R, bg.G, bg.B));
    }
    const int h = picture.height();
    QPainter p(&picture);
    p.setPen(Qt::black);
    // Without a main form the second label is empty.
    const std::string mark = MainTOMIRAForm ? MainTOMIRAForm->Session.MarkLabel : std::string();
    // Both labels sit in a 20-pixel band at the bottom; the mark label starts at x = 60.
    p.drawText(QRect(4, h - 20, picture.width(), 20), Qt::AlignLeft | Qt::AlignTop, "sTOMIRA");
    p.drawText(QRect(60, h - 20, picture.width(), 20), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(mark));
    p.end();
    return picture;
}

// ---------------------------------------------------------------- mouse

void TSurfFrame::mousePressEvent(QMouseEvent* event) {
    View.MouseDown(int32_t(event->position().x()), int32_t(event->position().y()));
}

void TSurfFrame::mouseMoveEvent(QMouseEvent* event) {
    setCursor(Qt::PointingHandCursor);
    const Qt::MouseButtons b = event->buttons();
    const Qt::KeyboardModifiers m = event->modifiers();
    // Meta, like any button other than left, reaches DragKindOf as the "other" flag.
    const bool otherKey = m & (Qt::MetaModifier);
    const TDragKind kind = DragKindOf(b & Qt::LeftButton, (b & ~Qt::MouseButtons(Qt::LeftButton)) || otherKey,
                                      m & Qt::ControlModifier, m & Qt::AltModifier, m & Qt::ShiftModifier);
    // Repaints only when the view reports that the drag changed it.
    if (View.MouseMove(kind, int32_t(event->position().x()), int32_t(event->position().y()))) PaintGL();
}

// Every release ends the drag, whatever the button.
void TSurfFrame::mouseReleaseEvent(QMouseEvent*) { CommitView(); }

void TSurfFrame::wheelEvent(QWheelEvent* event) {
    bool handled = false;
    // Uses the vertical delta, typically 120 per wheel notch in Qt. WheelZoom always sets handled,
    // so the event is accepted.
    WheelZoom(event->angleDelta().y(), handled);
    event->setAccepted(handled);
}
