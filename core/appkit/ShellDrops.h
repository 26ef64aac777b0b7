#pragma once
// Drops from a shell browser (its folder tree and file list) onto a list memo
// or a name field: the drag events such a target takes, and what a drop
// appends to a memo.
#include <functional>
#include <string>

#include "ShellBrowser.h"

class QEvent;
class QPlainTextEdit;

// The drag-enter, drag-move and drop events of a target that takes drags
// only from the shell's views (only from its list when listOnly): a drag
// from elsewhere is refused; a drop is taken as a copy and handed to
// drop(source). False for any other event.
bool HandleShellDragEvent(QEvent* event, const TShellSource& shell, bool listOnly,
                          const std::function<void(QObject* source)>& drop);

// Appends to memo the files a drop from source adds (DroppedFileNames with
// the shell's tree folder or list selection).
void AddDroppedFiles(const TShellSource& shell, QObject* source, QPlainTextEdit* memo, const std::string& maskText,
                     bool includeSubfolders, bool maskListFiles = true);
// Appends to memo the folders a drop from source adds (DroppedFolderNames).
void AddDroppedFolders(const TShellSource& shell, QObject* source, QPlainTextEdit* memo);
