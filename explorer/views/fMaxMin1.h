#pragma once
// The supra-threshold voxel table: the voxels of the current source image
// beyond a threshold (positive, negative or both signs), most extreme first,
// with MNI and Talairach coordinates, value and atlas labels; saved as text,
// and a double click moves the slice cursor to a voxel.
#include <QWidget>
#include <vector>

#include "uMaxMinRows.h"

class QGroupBox;
class QListWidget;
class QRadioButton;
class QToolButton;
class TLabeledEdit;
class TMainTOMIRAForm;

class TfMaxMin3 : public QWidget {
    Q_OBJECT
public:
    TfMaxMin3(TMainTOMIRAForm& main, QWidget* parent);

    void GoClick();
    void SaveClick();
    void ClearClick();
    void ListBox1DblClick();

    int32_t RowCount = 0;
    double VoxelThreshold = 0;
    std::vector<TMaxMinRow> TableRows;  // row i at TableRows[i - 1]

    QGroupBox *GroupBox1, *GroupBox2;
    TLabeledEdit* ThreshTxt;
    QRadioButton *MaxMinButt, *MaxButt, *MinButt;
    QToolButton *Go, *Save, *Clear;
    QListWidget* ListBox1;

private:
    TMainTOMIRAForm& main_;
};
