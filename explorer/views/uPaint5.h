#pragma once
// The composite-view windows: a modal dialog showing one picture in a
// scrolled area, with a menu item that saves it ("&Save (Ctrl+S)"). TView5
// holds the five-view composite ("5 orthogonal views").
#include <QDialog>
#include <QImage>

class QAction;
class QMenuBar;
class QScrollArea;
class TPictureBox;

class TViewPictureDialog : public QDialog {
    Q_OBJECT
public:
    TViewPictureDialog(const char* name, const char* caption, QSize size, QSize pictureSize,
                       QWidget* parent = nullptr);
    // The picture (24-bit); the composers draw into it.
    QImage Image;
    QMenuBar* MainMenu1;
    QAction *Save1, *Help1;
    QScrollArea* ScrollBox;
    TPictureBox* PictureBox;
    // Asks for a file name ("Save image file") and saves the picture there
    // as BMP; a failed save gives its message.
    void Save1Click();
    // Shows the picture modally (the composers call it after drawing).
    virtual void ShowModal();
};

class TView5 : public TViewPictureDialog {
    Q_OBJECT
public:
    explicit TView5(QWidget* parent = nullptr);
    QImage& Image5 = Image;
};
