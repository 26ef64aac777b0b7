/*
 * Turns drags from a shell browser's tree and list into lines appended to a memo.
 * HandleShellDragEvent decides on drag-enter and drag-move whether a drag is taken, and passes
 * each drop's source to a callback. AddDroppedFiles and AddDroppedFolders ask the shell, through
 * DropOf, for the tree's folder or the list's selection and append the names built from it.
 */
#include "ShellDrops.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <vector>

#include "MemoLines.h"

bool HandleShellDragEvent(QEvent* event, const TShellSource& shell, bool listOnly,
                          const std::function<void(QObject* source)>& drop) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        const TDropSource src = shell.SourceOf(e->source());
        // With listOnly a drag from the tree is refused as well; otherwise either view is taken. A
        // drag from any other widget, or with a null source, is always refused.
        const bool accept = listOnly ? src == TDropSource::List : src != TDropSource::Other;
        if (accept) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        // True either way: the event was answered here, accepted or ignored.
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // Not judged again: Qt delivers a drop only to a target that accepted the drag, so its
        // source was checked on drag-move.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        drop(e->source());
        return true;
    }
    default:
        return false;
    }
}

namespace {
// What a drop offers: the tree's folder, or the list's selection.
struct TShellDrop {
    TDropSource Source;
    std::string Folder;
    std::vector<TShellItem> Selection;
};

// Reads only what the source offers: the selection for a list drop, the folder for a tree drop,
// neither for any other source.
TShellDrop DropOf(const TShellSource& shell, QObject* source) {
    TShellDrop d{shell.SourceOf(source), {}, {}};
    if (d.Source == TDropSource::List)
        d.Selection = shell.ListSelection();
    else if (d.Source == TDropSource::Tree)
        d.Folder = shell.TreeFolder();
    return d;
}
}  // namespace

void AddDroppedFiles(const TShellSource& shell, QObject* source, QPlainTextEdit* memo, const std::string& maskText,
                     bool includeSubfolders, bool maskListFiles) {
    const TShellDrop d = DropOf(shell, source);
    // A drop from another widget leaves the memo untouched.
    if (d.Source == TDropSource::Other) return;
    AppendMemoLines(memo, DroppedFileNames(d.Source, d.Folder, d.Selection, maskText, includeSubfolders, maskListFiles));
}

void AddDroppedFolders(const TShellSource& shell, QObject* source, QPlainTextEdit* memo) {
    const TShellDrop d = DropOf(shell, source);
    if (d.Source == TDropSource::Other) return;
    AppendMemoLines(memo, DroppedFolderNames(d.Source, d.Folder, d.Selection));
}
