#pragma once
// The shell browser of a program window (a folder tree and a file list) as
// its file lists and fields see it: where drops come from, what is selected,
// the refresh after a job, the window a job disables and the job's progress.
#include <QObject>
#include <string>
#include <vector>

#include "uDropFiles.h"

class QWidget;
class TProgress;

// Where drops come from: the folder tree and the file list, the tree's
// folder and the list's selection.
class TShellSource {
public:
    virtual ~TShellSource() = default;
    virtual QObject* ShellTree() const = 0;
    virtual QObject* ShellList() const = 0;
    virtual std::string TreeFolder() const = 0;
    // The list's selected items in list order.
    virtual std::vector<TShellItem> ListSelection() const = 0;

    TDropSource SourceOf(const QObject* source) const {
        if (source && source == ShellTree()) return TDropSource::Tree;
        if (source && source == ShellList()) return TDropSource::List;
        return TDropSource::Other;
    }
};

// What the pages need of the main window: its shell browser, the refresh
// after a job, the window a job disables, and the progress the jobs show.
class TShellBrowser : public TShellSource {
public:
    virtual void RefreshButtClick() = 0;
    virtual QWidget* JobWindow() = 0;
    virtual TProgress& JobProgress() = 0;
};
