#pragma once
// A temporary system folder whose files link the generated files of the
// generated one, without any settings file a program run left there (new
// files, such as the settings, are written into the temporary folder).
#include <string>

#include "TestFiles.h"

class TLinkedSysDir {
public:
    TLinkedSysDir();
    const std::string& Path() const { return dir_.Path(); }
    bool Ready() const { return ready_; }

private:
    TTempDir dir_;
    bool ready_ = false;
};
